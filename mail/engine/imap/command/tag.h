#pragma once
// The tag of a command or response line. Three values are fixed and shared: "*" (untagged), "+"
// (continuation) and "----" (not yet assigned, what every new command carries).
#include <functional>
#include <memory>
#include <string>

#include "mail/engine/imap/parameter/atom-parameter.h"

namespace Mirel::Imap {

class Tag : public AtomParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapTag";
  static constexpr const char* UNTAGGED_VALUE = "*";
  static constexpr const char* CONTINUATION_VALUE = "+";
  static constexpr const char* UNASSIGNED_VALUE = "----";

  explicit Tag(std::string ascii) : AtomParameter(std::move(ascii)) {}
  static std::shared_ptr<Tag> create(std::string ascii);
  static std::shared_ptr<Tag> create_from_parameter(const StringParameter& param);
  // The same, of a string's text.
  static std::shared_ptr<Tag> create_from_text(std::string_view text);

  static std::shared_ptr<Tag> get_untagged();
  static std::shared_ptr<Tag> get_continuation();
  static std::shared_ptr<Tag> get_unassigned();
  // Makes the three shared tags; called once by the layer's start-up, harmless when repeated.
  static void init();

  // Whether a parameter read from a response line can be a tag.
  static bool is_tag(const StringParameter& param);
  // is_tag of a string's text and whether it was quoted.
  static bool is_tag_text(std::string_view text, bool quoted);

  // None of "*", "+", "----".
  bool is_tagged() const;
  bool is_continuation() const;
  // Neither "----" nor "+" ("*" counts as assigned).
  bool is_assigned() const;

  bool equal_to(const Tag& other) const { return this == &other || get_ascii() == other.get_ascii(); }
  uint32_t hash() const;
  bool operator==(const Tag& other) const { return equal_to(other); }

  const char* get_type_name() const override { return TYPE_NAME; }
  const Tag* as_tag() const override { return this; }
};

}  // namespace Mirel::Imap

template <>
struct std::hash<Mirel::Imap::Tag> {
  size_t operator()(const Mirel::Imap::Tag& tag) const { return tag.hash(); }
};
