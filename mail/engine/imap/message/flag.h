#pragma once
// A flag word: a message flag or keyword, or a mailbox attribute. Its text is kept as given; flags
// compare and hash without regard to ASCII case (\Seen equals \seen). A system flag starts with a
// backslash.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Mirel::Imap {

class StringParameter;

class Flag {
 public:
  virtual ~Flag() = default;
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  const std::string& get_value() const { return value_; }
  bool is_system() const { return !value_.empty() && value_.front() == '\\'; }
  bool equals_string(std::string_view value) const;
  // A bare atom for a well-formed flag (RFC 3501: an atom, or a backslash and an atom), as servers
  // accept nothing else in flag lists; else number, atom or quoted string, and NOT_SUPPORTED when only
  // a literal could carry the text.
  std::shared_ptr<StringParameter> to_parameter() const;
  // An atom, optionally after one backslash.
  static bool is_wire_flag(std::string_view value);
  std::string to_string() const { return value_; }

  uint32_t hash() const;
  bool equal_to(const Flag& other) const;

 protected:
  explicit Flag(std::string value) : value_(std::move(value)) {}

 private:
  std::string value_;
};

}  // namespace Mirel::Imap
