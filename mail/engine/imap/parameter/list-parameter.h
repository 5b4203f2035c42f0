#pragma once
// A parenthesized list of parameters, and the typed accessors every response reader takes a line
// apart with. A list is the child of at most one list; its parent link is an observer pointer that
// the holder clears when it lets go.
//
// A list the reader made holds its line's tokens instead of children until one is asked for: every
// accessor, walk and change first makes its children (strings and literals as parameters, sub-lists
// again holding tokens), so none of this shows to its users. Making them changes the list, so one
// line's parameters are used by one thread at a time, as every response is (on the main loop).
#include <memory>
#include <string>
#include <vector>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/parameter.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {

namespace Detail {
struct TokenLine;
}

class StringParameter;
class NumberParameter;
class LiteralParameter;

class ListParameter : public Parameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapListParameter";
  // Literals up to this size may be read as strings (get_as_string and the accessors on it).
  static constexpr uint64_t MAX_STRING_LITERAL_LENGTH = 4096;

  ListParameter() = default;
  ~ListParameter() override;
  static std::shared_ptr<ListParameter> create();

  int get_size() const {
    return tokens_ ? static_cast<int>(token_children_) : static_cast<int>(list_.size());
  }
  ListParameter* get_parent() const { return parent_; }
  const std::vector<std::shared_ptr<Parameter>>& get_all() const {
    children();
    return list_;
  }

  // For the reader: this (empty) list stands for the list token at `index` of `line`, and keeps the
  // line's arena alive until its children are made.
  void set_tokens(const Detail::TokenLine* line, uint32_t index);
  // The tokens this list still stands for, or null once its children were made (or it never had
  // tokens). Readers that go by tokens use them; the list stays as it is.
  const Detail::TokenLine* get_tokens(uint32_t& index) const {
    index = token_index_;
    return tokens_;
  }

  // Appends; a list that sits in another list moves here.
  bool add(std::shared_ptr<Parameter> param);
  int add_all(const std::vector<std::shared_ptr<Parameter>>& params);
  // Moves all of `other`'s children to the end of this list.
  int append(ListParameter& other);
  // Clears this list, then takes over `source`'s children.
  void adopt_children(ListParameter& source);
  // TYPE_ERROR "No parameter at index %d" outside 0..size-1.
  std::shared_ptr<Parameter> replace(int index, std::shared_ptr<Parameter> param);
  void clear();

  std::string stringize_list() const;
  void serialize_list(Serializer& ser, const std::shared_ptr<Tag>& tag);

  void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) override;
  std::string to_string() const override;
  const char* get_type_name() const override { return TYPE_NAME; }
  const ListParameter* as_list_parameter() const override { return this; }
  ListParameter* as_list_parameter() override { return this; }

  // Accessors; every absent index is one below 0 or not below the size.
  std::shared_ptr<Parameter> get(int index) const;
  std::shared_ptr<Parameter> get_required(int index) const;

  template <class T>
  std::shared_ptr<T> get_as(int index) const {
    auto param = get_required(index);
    auto typed = std::dynamic_pointer_cast<T>(param);
    if (!typed) throw_wrong_type(index, T::TYPE_NAME, *param);
    return typed;
  }
  template <class T>
  std::shared_ptr<T> get_as_nullable(int index) const {
    auto param = get_required(index);
    if (is_nil_param(*param)) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(param);
    if (!typed) throw_wrong_type(index, T::TYPE_NAME, *param);
    return typed;
  }
  template <class T>
  std::shared_ptr<T> get_if(int index) const {
    return std::dynamic_pointer_cast<T>(get(index));
  }

  std::shared_ptr<StringParameter> get_if_string(int index) const;
  // What get_if_string(index) would give, as its text and whether it is quoted, without making the
  // children of a read list (the classifier asks this of every line). False when it gives null.
  bool get_string_text(int index, std::string_view& text, bool* quoted = nullptr) const;
  std::shared_ptr<NumberParameter> get_if_number(int index) const;
  std::shared_ptr<ListParameter> get_if_list(int index) const;
  std::shared_ptr<LiteralParameter> get_if_literal(int index) const;

  std::shared_ptr<StringParameter> get_as_string(int index) const;
  std::shared_ptr<StringParameter> get_as_nullable_string(int index) const;
  std::shared_ptr<StringParameter> get_as_empty_string(int index) const;
  std::shared_ptr<NumberParameter> get_as_number(int index) const;
  std::shared_ptr<ListParameter> get_as_list(int index) const;
  std::shared_ptr<ListParameter> get_as_nullable_list(int index) const;
  std::shared_ptr<ListParameter> get_as_empty_list(int index) const;
  std::shared_ptr<LiteralParameter> get_as_literal(int index) const;
  std::shared_ptr<LiteralParameter> get_as_nullable_literal(int index) const;
  std::shared_ptr<LiteralParameter> get_as_empty_literal(int index) const;
  std::shared_ptr<const Memory::Buffer> get_as_nullable_buffer(int index) const;
  std::shared_ptr<const Memory::Buffer> get_as_empty_buffer(int index) const;

 protected:
  // The bytes around the children on the wire and in the text form.
  virtual const char* open_text() const { return "("; }
  virtual const char* close_text() const { return ")"; }

 private:
  static bool is_nil_param(const Parameter& param);
  // Makes the children from the tokens, once.
  void children() const {
    if (tokens_) make_children();
  }
  void make_children() const;
  void drop_tokens() noexcept;
  // The child at `index` in place; TYPE_ERROR "No parameter at index %d" outside 0..size-1.
  const std::shared_ptr<Parameter>& required(int index) const;
  [[noreturn]] static void throw_wrong_type(int index, const char* wanted, const Parameter& found);
  void take_child(const std::shared_ptr<Parameter>& param);
  static void release_child(const std::shared_ptr<Parameter>& param, const ListParameter* holder);

  mutable std::vector<std::shared_ptr<Parameter>> list_;
  ListParameter* parent_ = nullptr;
  mutable const Detail::TokenLine* tokens_ = nullptr;
  mutable uint32_t token_index_ = 0;
  mutable uint32_t token_children_ = 0;
};

}  // namespace Mirel::Imap
