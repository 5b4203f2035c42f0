#pragma once
// The name of a response code ("UIDNEXT", "COPYUID"), compared without regard to ASCII case.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Mirel::Imap {

class AtomParameter;
class StringParameter;

class ResponseCodeType {
 public:
  static constexpr const char* UIDNEXT = "uidnext";
  static constexpr const char* UIDVALIDITY = "uidvalidity";
  static constexpr const char* UNSEEN = "unseen";
  static constexpr const char* PERMANENTFLAGS = "permanentflags";
  static constexpr const char* READONLY = "read-only";
  static constexpr const char* READWRITE = "read-write";
  static constexpr const char* CAPABILITY = "capability";
  static constexpr const char* COPYUID = "copyuid";
  static constexpr const char* APPENDUID = "appenduid";

  // INVALID "\"%s\" cannot be represented as a ResponseCodeType" unless the name could be a bare atom.
  static std::shared_ptr<ResponseCodeType> create(std::string_view value);
  static std::shared_ptr<ResponseCodeType> create_from_parameter(const StringParameter& stringp);

  const std::string& get_original() const { return original_; }
  const std::string& get_value() const { return value_; }
  bool is_value(std::string_view name) const;
  std::string to_string() const { return value_; }
  std::shared_ptr<AtomParameter> to_parameter() const;

  uint32_t hash() const;
  bool equal_to(const ResponseCodeType& other) const;

  ResponseCodeType(std::string original, std::string value)
      : original_(std::move(original)), value_(std::move(value)) {}

 private:
  std::string original_;
  std::string value_;
};

}  // namespace Mirel::Imap
