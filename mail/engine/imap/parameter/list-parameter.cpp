/*
 * Keeps a list's children in one of two states: as tokens of a received line, or as a vector of
 * parameters. While `tokens_` is set, the size comes from the token; the first call that needs
 * real children turns one level into parameters and lets the tokens go, so methods call children()
 * before they use `list_`. The line's arena is counted by hand, one reference for a list that
 * still has tokens. Methods that change the list also update the parent links of sub-lists they
 * take in or let go. The get_if accessors answer null for an absent or mistyped child, while
 * get_as_string and its like throw.
 */
#include "mail/engine/imap/parameter/list-parameter.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/imap/parameter/detail/parameter-tokens.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/parameter-arena.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap {

namespace {

[[noreturn]] void throw_no_parameter(int index) {
  throw_error(Error::TYPE_ERROR, Halcyra::format("No parameter at index %d", index));
}

}  // namespace

// `parent_` is a bare pointer, so a sub-list that outlives this list would otherwise be left
// pointing at freed memory.
ListParameter::~ListParameter() {
  drop_tokens();
  // A child held only here goes with this list; only one held elsewhere needs its parent link cut.
  for (auto& child : list_)
    if (child.use_count() > 1) release_child(child, this);
}

std::shared_ptr<ListParameter> ListParameter::create() { return std::make_shared<ListParameter>(); }

// Takes a reference on the arena that drop_tokens gives back. Only the child count is copied out
// here; the tokens themselves are read later, in place.
void ListParameter::set_tokens(const Detail::TokenLine* line, uint32_t index) {
  clear();
  line->arena->ref();
  tokens_ = line;
  token_index_ = index;
  token_children_ = line->tokens[index].size;
}

// Does nothing without tokens, so it can be called twice. The arena pointer is read out first and
// unref comes last, because the line lives in that arena and may be freed with it.
void ListParameter::drop_tokens() noexcept {
  if (!tokens_) return;
  ParameterArena* arena = tokens_->arena;
  tokens_ = nullptr;
  token_children_ = 0;
  arena->unref();
}

namespace {

// allocate_shared puts the object and its reference count into one block taken from the arena,
// where make_shared would go to the heap.
template <class T, class... Args>
std::shared_ptr<T> make_in(ParameterArena* arena, Args&&... args) {
  return std::allocate_shared<T>(ArenaAllocator<T>(arena), std::forward<Args>(args)...);
}

}  // namespace

// Builds one level only: a nested list gets its own position in the token array and waits until it
// is asked in turn. The method is const because plain reads trigger it, hence the mutable members
// and the const_cast for the parent link and the final drop.
void ListParameter::make_children() const {
  // The children come from the arena of the line, which holds the tokens too.
  const Detail::TokenLine* line = tokens_;
  ParameterArena* arena = line->arena;
  const Detail::Token& self = line->tokens[token_index_];
  auto* me = const_cast<ListParameter*>(this);
  list_.reserve(self.size);
  // Steps from child to child by `end`, which skips whatever is nested. For `(a (b c) d)` with the
  // list at token 0, the children sit at 1, 2 and 5: the inner list at 2 ends at 5, so b and c at
  // 3 and 4 are passed over, and the walk stops at 6.
  for (uint32_t at = Detail::TokenLine::first_child(token_index_); at < self.end; at = line->tokens[at].end) {
    const Detail::Token& token = line->tokens[at];
    switch (token.kind) {
      case Detail::TokenKind::UNQUOTED:
        // The text is copied into a string of its own, so the parameter does not point into the
        // line's text block.
        list_.push_back(make_in<UnquotedStringParameter>(arena, std::string(line->text_of(token))));
        break;
      case Detail::TokenKind::NUMBER:
        list_.push_back(make_in<NumberParameter>(arena, std::string(line->text_of(token))));
        break;
      case Detail::TokenKind::QUOTED:
        list_.push_back(make_in<QuotedStringParameter>(arena, std::string(line->text_of(token))));
        break;
      case Detail::TokenKind::LITERAL:
        list_.push_back(make_in<LiteralParameter>(arena, line->literals[token.offset]));
        break;
      case Detail::TokenKind::LIST:
      case Detail::TokenKind::CODE: {
        std::shared_ptr<ListParameter> list;
        if (token.kind == Detail::TokenKind::CODE)
          list = make_in<ResponseCode>(arena);
        else
          list = make_in<ListParameter>(arena);
        // The sub-list takes its own arena reference here, so its tokens stay valid after this
        // list drops its reference below.
        list->set_tokens(line, at);
        list->parent_ = me;
        list_.push_back(std::move(list));
        break;
      }
    }
  }
  // Must stay last: `line`, `self` and the tokens read in the loop may be gone after it. From here
  // on children() is a no-op and get_size counts the vector.
  me->drop_tokens();
}

// Takes a sub-list out of its former holder and points it here; strings and literals have no
// parent link and pass through untouched. The caller must hold its own reference to `param`, as
// the erase may drop the one in the old vector.
void ListParameter::take_child(const std::shared_ptr<Parameter>& param) {
  auto* list = param->as_list_parameter();
  if (!list) return;
  if (list->parent_) {
    list->parent_->children();
    auto& siblings = list->parent_->list_;
    auto it = std::find(siblings.begin(), siblings.end(), param);
    if (it != siblings.end()) siblings.erase(it);
  }
  list->parent_ = this;
}

// Cuts the link only if it still names `holder`, so a list that has meanwhile moved to another
// parent keeps its new link.
void ListParameter::release_child(const std::shared_ptr<Parameter>& param, const ListParameter* holder) {
  auto* list = param->as_list_parameter();
  if (list && list->parent_ == holder) list->parent_ = nullptr;
}

// Adding a sub-list that is already here moves it to the end: with children A and B, adding A
// leaves B, A. Children are made first, since get_size would go on counting tokens and miss the
// new item.
bool ListParameter::add(std::shared_ptr<Parameter> param) {
  children();
  // Keep the child alive while it leaves its former place, which may be this list.
  take_child(param);
  // Most lists of a server line hold a handful of items.
  if (list_.capacity() == 0) list_.reserve(4);
  list_.push_back(std::move(param));
  return true;
}

int ListParameter::add_all(const std::vector<std::shared_ptr<Parameter>>& params) {
  int added = 0;
  for (const auto& param : params)
    if (add(param)) ++added;
  return added;
}

// Sets the parent links directly instead of going through take_child, because `other` has already
// been emptied and there is nothing to erase. Appending a list to itself changes nothing and
// returns 0.
int ListParameter::append(ListParameter& other) {
  if (&other == this) return 0;
  children();
  other.children();
  auto moved = std::move(other.list_);
  other.list_.clear();
  for (auto& param : moved) {
    if (auto* list = param->as_list_parameter()) list->parent_ = this;
    list_.push_back(std::move(param));
  }
  // Still the full count: the loop moved the pointers out of the elements but left the vector its
  // size.
  return static_cast<int>(moved.size());
}

// With tokens, the arena reference changes hands along with the pointer, so there is neither a ref
// nor an unref; clearing `source.tokens_` keeps it from being given back twice. Otherwise the made
// children are appended to the emptied list.
void ListParameter::adopt_children(ListParameter& source) {
  if (&source == this) return;
  clear();
  if (source.tokens_) {
    // Still tokens: they move as they are.
    tokens_ = source.tokens_;
    token_index_ = source.token_index_;
    token_children_ = source.token_children_;
    source.tokens_ = nullptr;
    source.token_children_ = 0;
    return;
  }
  append(source);
}

// Returns the former child, which the caller may keep; its parent link is cut if it was a sub-list
// of this one.
std::shared_ptr<Parameter> ListParameter::replace(int index, std::shared_ptr<Parameter> param) {
  if (index < 0 || index >= get_size()) throw_no_parameter(index);
  children();
  auto old = list_[static_cast<size_t>(index)];
  // Putting a child back in its own place must stop here, or release_child below would cut the
  // link of a list that is still held.
  if (old == param) return old;
  auto* list = dynamic_cast<ListParameter*>(param.get());
  if (list && list->parent_ && list->parent_ != this) {
    list->parent_->children();
    auto& siblings = list->parent_->list_;
    auto it = std::find(siblings.begin(), siblings.end(), param);
    if (it != siblings.end()) siblings.erase(it);
  }
  list_[static_cast<size_t>(index)] = param;
  if (list) list->parent_ = this;
  release_child(old, this);
  return old;
}

void ListParameter::clear() {
  drop_tokens();
  for (auto& child : list_) release_child(child, this);
  list_.clear();
}

std::string ListParameter::stringize_list() const {
  children();
  std::string out;
  for (size_t i = 0; i < list_.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += list_[i]->to_string();
  }
  return out;
}

// Writes the children without the surrounding brackets, one space between two of them and none at
// either end.
void ListParameter::serialize_list(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  children();
  for (size_t i = 0; i < list_.size(); ++i) {
    if (i > 0) ser.push_space();
    list_[i]->serialize(ser, tag);
  }
}

// The brackets come from virtual methods, so a derived list can change them and reuse the rest.
void ListParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  ser.push_unquoted_string(open_text());
  serialize_list(ser, tag);
  ser.push_unquoted_string(close_text());
}

std::string ListParameter::to_string() const {
  std::string out(open_text());
  out += stringize_list();
  out += close_text();
  return out;
}

// A string is judged by NilParameter::is_nil, a list is never nil even when empty, and anything
// else counts only if it is a NilParameter object. A literal is therefore not nil, whatever its
// bytes.
bool ListParameter::is_nil_param(const Parameter& param) {
  if (auto* str = param.as_string_parameter()) return NilParameter::is_nil(*str);
  if (param.as_list_parameter()) return false;
  return dynamic_cast<const NilParameter*>(&param) != nullptr;
}

void ListParameter::throw_wrong_type(int index, const char* wanted, const Parameter& found) {
  throw_error(Error::TYPE_ERROR, Halcyra::format("Parameter %d is not of type %s (is %s)", index, wanted,
                                                 found.get_type_name()));
}

std::shared_ptr<Parameter> ListParameter::get(int index) const {
  if (index < 0 || index >= get_size()) return nullptr;
  children();
  return list_[static_cast<size_t>(index)];
}

// The typed accessors below read the child in place and copy its pointer once, for the caller: each
// copy of a shared pointer is an atomic operation, and a decoder asks dozens per line.
const std::shared_ptr<Parameter>& ListParameter::required(int index) const {
  if (index < 0 || index >= get_size()) throw_no_parameter(index);
  children();
  return list_[static_cast<size_t>(index)];
}

// Hands out a copy of the pointer, whereas required() returns a reference into `list_` that holds
// only until the vector changes.
std::shared_ptr<Parameter> ListParameter::get_required(int index) const { return required(index); }

std::shared_ptr<StringParameter> ListParameter::get_if_string(int index) const {
  if (index < 0 || index >= get_size()) return nullptr;
  children();
  const auto& param = list_[static_cast<size_t>(index)];
  if (!param->as_string_parameter()) return nullptr;
  return std::static_pointer_cast<StringParameter>(param);
}

// While the list has tokens, `text` is a view into the line's text block, not a copy, so it must
// not be used after that block is freed. Lists and literals give false and leave `text` and
// `quoted` as they were.
bool ListParameter::get_string_text(int index, std::string_view& text, bool* quoted) const {
  if (index < 0 || index >= get_size()) return false;
  if (tokens_) {
    uint32_t at = Detail::TokenLine::first_child(token_index_);
    // Child `index` has no fixed place, as nested lists take up tokens too. In `(a (b c) d)`, with
    // the list at token 0, index 2 goes from 1 to 2 to 5.
    for (int i = 0; i < index; ++i) at = tokens_->tokens[at].end;
    const Detail::Token& token = tokens_->tokens[at];
    if (!token.is_string()) return false;
    text = tokens_->text_of(token);
    if (quoted) *quoted = token.kind == Detail::TokenKind::QUOTED;
    return true;
  }
  const auto* str = list_[static_cast<size_t>(index)]->as_string_parameter();
  if (!str) return false;
  text = str->get_ascii();
  if (quoted) *quoted = str->is_quoted();
  return true;
}

std::shared_ptr<NumberParameter> ListParameter::get_if_number(int index) const {
  return get_if<NumberParameter>(index);
}

std::shared_ptr<ListParameter> ListParameter::get_if_list(int index) const {
  if (index < 0 || index >= get_size()) return nullptr;
  children();
  const auto& param = list_[static_cast<size_t>(index)];
  if (!param->as_list_parameter()) return nullptr;
  return std::static_pointer_cast<ListParameter>(param);
}

std::shared_ptr<LiteralParameter> ListParameter::get_if_literal(int index) const {
  return get_if<LiteralParameter>(index);
}

// A literal of 4096 bytes is still converted, one of 4097 throws TYPE_ERROR. The conversion makes
// a new string parameter; the list keeps its literal.
std::shared_ptr<StringParameter> ListParameter::get_as_string(int index) const {
  const auto& param = required(index);
  if (param->as_string_parameter()) return std::static_pointer_cast<StringParameter>(param);
  if (auto literal = std::dynamic_pointer_cast<LiteralParameter>(param)) {
    if (literal->get_size() <= MAX_STRING_LITERAL_LENGTH) return literal->coerce_to_string_parameter();
  }
  throw_error(Error::TYPE_ERROR, Halcyra::format("Parameter %d not of type string or literal (is %s)", index,
                                                 param->get_type_name()));
}

std::shared_ptr<StringParameter> ListParameter::get_as_nullable_string(int index) const {
  if (is_nil_param(*required(index))) return nullptr;
  return get_as_string(index);
}

std::shared_ptr<StringParameter> ListParameter::get_as_empty_string(int index) const {
  if (is_nil_param(*required(index))) return QuotedStringParameter::create("");
  return get_as_string(index);
}

// A string of digits is accepted too and gives a new number parameter, while the child in the list
// stays a string.
std::shared_ptr<NumberParameter> ListParameter::get_as_number(int index) const {
  auto param = get_required(index);
  if (auto number = std::dynamic_pointer_cast<NumberParameter>(param)) return number;
  if (auto str = std::dynamic_pointer_cast<StringParameter>(param)) {
    if (NumberParameter::is_ascii_numeric(str->get_ascii()))
      return NumberParameter::create_from_ascii(str->get_ascii());
  }
  throw_error(Error::TYPE_ERROR, Halcyra::format("Parameter %d not of type number or string (is %s)", index,
                                                 param->get_type_name()));
}

// Tests through as_list_parameter, so derived lists such as a response code pass as well.
std::shared_ptr<ListParameter> ListParameter::get_as_list(int index) const {
  const auto& param = required(index);
  if (!param->as_list_parameter()) throw_wrong_type(index, ListParameter::TYPE_NAME, *param);
  return std::static_pointer_cast<ListParameter>(param);
}

std::shared_ptr<ListParameter> ListParameter::get_as_nullable_list(int index) const {
  if (is_nil_param(*required(index))) return nullptr;
  return get_as_list(index);
}

// The list returned for nil is new and has no parent, so adding to it does not change this list.
std::shared_ptr<ListParameter> ListParameter::get_as_empty_list(int index) const {
  if (is_nil_param(*required(index))) return ListParameter::create();
  return get_as_list(index);
}

std::shared_ptr<LiteralParameter> ListParameter::get_as_literal(int index) const {
  return get_as<LiteralParameter>(index);
}

std::shared_ptr<LiteralParameter> ListParameter::get_as_nullable_literal(int index) const {
  return get_as_nullable<LiteralParameter>(index);
}

// Only nil is turned into an empty literal; another string throws TYPE_ERROR, as get_as does not
// convert.
std::shared_ptr<LiteralParameter> ListParameter::get_as_empty_literal(int index) const {
  if (is_nil_param(*get_required(index)))
    return LiteralParameter::create(Memory::EmptyBuffer::get_instance());
  return get_as<LiteralParameter>(index);
}

// Does not throw for an absent index or a list, but returns null for both. A literal hands out the
// buffer it holds, with no size limit as in get_as_string.
std::shared_ptr<const Memory::Buffer> ListParameter::get_as_nullable_buffer(int index) const {
  auto param = get(index);
  if (!param) return nullptr;
  if (auto literal = std::dynamic_pointer_cast<LiteralParameter>(param)) return literal->get_buffer();
  if (auto str = std::dynamic_pointer_cast<StringParameter>(param)) return str->as_buffer();
  return nullptr;
}

std::shared_ptr<const Memory::Buffer> ListParameter::get_as_empty_buffer(int index) const {
  auto buffer = get_as_nullable_buffer(index);
  if (!buffer) return Memory::EmptyBuffer::get_instance();
  return buffer;
}

}  // namespace Mirel::Imap
