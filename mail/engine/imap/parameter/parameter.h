#pragma once
// Everything the IMAP layer sends or receives is a tree of parameters. Each knows its wire form,
// which it writes through the serializer, and a text form for logs (never sent, not parseable).
#include <memory>
#include <string>
#include <string_view>

namespace Mirel::Imap {

class ListParameter;
class Serializer;
class StringParameter;
class Tag;

// Parameters are made by the million by the reader: no shared-from-this link, whose weak count would
// cost two atomic operations each.
class Parameter {
 public:
  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;
  virtual ~Parameter() = default;

  // Writes the wire form. `tag` is the command being written; a literal hands it to the serializer so
  // the connection knows which command waits for the server's go-ahead. Raises the serializer's errors.
  virtual void serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) = 0;
  virtual std::string to_string() const = 0;

  // The class name that error messages show ("MirelImapListParameter").
  virtual const char* get_type_name() const = 0;

  // Kind tests that cost one call, for the reader and the classifier, which ask them per token.
  virtual const StringParameter* as_string_parameter() const { return nullptr; }
  virtual const ListParameter* as_list_parameter() const { return nullptr; }
  virtual ListParameter* as_list_parameter() { return nullptr; }
  virtual const Tag* as_tag() const { return nullptr; }

  // The best string parameter for `value`, or a literal over a copy of its bytes when it cannot be
  // an atom or a quoted string. Never fails.
  static std::shared_ptr<Parameter> get_for_string(std::string_view value);
};

}  // namespace Mirel::Imap
