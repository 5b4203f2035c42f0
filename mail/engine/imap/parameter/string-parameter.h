#pragma once
// The common base of text parameters. The text is bytes as the server sent them (8-bit included);
// "ascii" is its historical name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/engine/imap/parameter/parameter.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {

class NumberParameter;

class StringParameter : public Parameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapStringParameter";

  const std::string& get_ascii() const { return ascii_; }
  std::optional<std::string> get_nullable_ascii() const;
  bool is_empty() const { return ascii_.empty(); }

  bool equals_cs(std::string_view value) const { return ascii_ == value; }
  bool equals_ci(std::string_view value) const;
  std::string as_lower() const;
  std::string as_upper() const;
  std::shared_ptr<Memory::Buffer> as_buffer() const;

  // The number the text spells, clamped to [clamp_min, clamp_max]. Raises INVALID when the text is
  // not numeric.
  int32_t as_int32(int32_t clamp_min = INT32_MIN, int32_t clamp_max = INT32_MAX) const;
  int64_t as_int64(int64_t clamp_min = INT64_MIN, int64_t clamp_max = INT64_MAX) const;
  // as_int64 of a text that is no parameter (yet).
  static int64_t text_as_int64(std::string_view text, int64_t clamp_min = INT64_MIN,
                               int64_t clamp_max = INT64_MAX);

  // `param` when it is a number, a new number over a numeric text, else null.
  static std::shared_ptr<NumberParameter> coerce_to_number_parameter(
      const std::shared_ptr<StringParameter>& param);

  // Number, unquoted or quoted string by the text's bytes; NOT_SUPPORTED "String must be a literal
  // parameter" when only a literal can carry it.
  static std::shared_ptr<StringParameter> get_best_for(std::string_view value);
  static std::shared_ptr<StringParameter> try_get_best_for(std::string_view value);
  // For constant protocol words; a value that would need a literal is a programming error.
  static std::shared_ptr<StringParameter> get_best_for_unchecked(std::string_view value);

  // Writes the text unquoted or quoted as its bytes demand; for texts encoded so they never need a
  // literal. Anything else is a programming error.
  void serialize_string(Serializer& ser);

  const char* get_type_name() const override { return TYPE_NAME; }
  const StringParameter* as_string_parameter() const override { return this; }
  virtual bool is_quoted() const { return false; }

 protected:
  explicit StringParameter(std::string ascii) : ascii_(std::move(ascii)) {}

 private:
  std::string ascii_;
};

}  // namespace Mirel::Imap
