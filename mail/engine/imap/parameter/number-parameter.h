#pragma once
// A number in plain decimal.
#include <cstdint>

#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap {

class NumberParameter : public UnquotedStringParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapNumberParameter";

  static std::shared_ptr<NumberParameter> create_int32(int32_t value);
  static std::shared_ptr<NumberParameter> create_uint32(uint32_t value);
  static std::shared_ptr<NumberParameter> create_uint(unsigned int value) { return create_uint32(value); }
  static std::shared_ptr<NumberParameter> create_int64(int64_t value);
  static std::shared_ptr<NumberParameter> create_uint64(uint64_t value);
  // The caller guarantees `ascii` passes is_ascii_numeric.
  static std::shared_ptr<NumberParameter> create_from_ascii(std::string ascii);

  // An optional "-" and then one or more ASCII digits, nothing else (no white space: the text is what
  // goes on the wire). `is_negative` is set for a "-" followed by some digit other than 0.
  static bool is_ascii_numeric(std::string_view ascii, bool* is_negative = nullptr);

  explicit NumberParameter(std::string ascii) : UnquotedStringParameter(std::move(ascii)) {}
  const char* get_type_name() const override { return TYPE_NAME; }
};

}  // namespace Mirel::Imap
