/*
 * Chooses how a text travels and reads numbers back out of texts. try_get_best_for makes the
 * choice, and its two companions differ only in what they do with its null: one raises, the other
 * logs a fatal message. The choice is not final, as serialize_string and the quoted form ask
 * DataFormat about the bytes again when they write. On the number side, is_ascii_numeric must pass
 * before parse_saturating runs.
 */
#include "mail/engine/imap/parameter/string-parameter.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

// The decimal value of a numeric text, saturating at the ends of the 64-bit range.
int64_t parse_saturating(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  uint64_t magnitude = 0;
  // The negative side reaches one further: the limit is 9223372036854775808 after a "-" and
  // 9223372036854775807 without one.
  const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    uint64_t digit = static_cast<uint64_t>(ch - '0');
    // Asked before multiplying, so the product cannot wrap. For 9223372036854775808 the magnitude
    // is 922337203685477580 when the last digit 8 comes up, and (limit - 8) / 10 is
    // 922337203685477579, so the result is the limit. With a last digit of 7 the quotient is
    // 922337203685477580 and the value fits exactly.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 has no positive int64_t that could be negated, so the lowest value is
  // returned directly.
  if (negative) return magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<std::string> StringParameter::get_nullable_ascii() const {
  // Only an empty text counts as null here; the text NIL comes back as it stands.
  if (ascii_.empty()) return std::nullopt;
  return ascii_;
}

bool StringParameter::equals_ci(std::string_view value) const { return Ascii::stri_equal(ascii_, value); }

std::string StringParameter::as_lower() const { return Ascii::strdown(ascii_); }

std::string StringParameter::as_upper() const { return Ascii::strup(ascii_); }

std::shared_ptr<Memory::Buffer> StringParameter::as_buffer() const {
  return Memory::StringBuffer::create(ascii_);
}

int32_t StringParameter::as_int32(int32_t clamp_min, int32_t clamp_max) const {
  if (!NumberParameter::is_ascii_numeric(ascii_))
    throw_error(Error::INVALID,
                Halcyra::format("Cannot convert \"%s\" to int32: not numeric", ascii_.c_str()));
  // Parsed in 64 bits and then clamped, so a number past the int32 range is no error: with the
  // default bounds "4294967296" gives 2147483647, not the 0 that plain narrowing would give.
  int64_t value = parse_saturating(ascii_);
  if (value > clamp_max) return clamp_max;
  if (value < clamp_min) return clamp_min;
  return static_cast<int32_t>(value);
}

int64_t StringParameter::as_int64(int64_t clamp_min, int64_t clamp_max) const {
  return text_as_int64(ascii_, clamp_min, clamp_max);
}

int64_t StringParameter::text_as_int64(std::string_view text, int64_t clamp_min, int64_t clamp_max) {
  if (!NumberParameter::is_ascii_numeric(text))
    throw_error(Error::INVALID,
                Halcyra::format("Cannot convert \"%s\" to int64: not numeric", std::string(text).c_str()));
  int64_t value = parse_saturating(text);
  if (value > clamp_max) return clamp_max;
  if (value < clamp_min) return clamp_min;
  return value;
}

std::shared_ptr<NumberParameter> StringParameter::coerce_to_number_parameter(
    const std::shared_ptr<StringParameter>& param) {
  // A number comes back as the same object. `param` is dereferenced right after this and must not
  // be null.
  if (auto number = std::dynamic_pointer_cast<NumberParameter>(param)) return number;
  if (NumberParameter::is_ascii_numeric(param->ascii_))
    return NumberParameter::create_from_ascii(param->ascii_);
  return nullptr;
}

std::shared_ptr<StringParameter> StringParameter::try_get_best_for(std::string_view value) {
  // Digits are tested before quoting, so "42" becomes a number, and "007" keeps its zeros because
  // the text is stored and not its value. An empty text is not numeric and goes on to DataFormat.
  if (NumberParameter::is_ascii_numeric(value)) return NumberParameter::create_from_ascii(std::string(value));
  switch (DataFormat::is_quoting_required(value)) {
    case DataFormat::Quoting::OPTIONAL:
      return UnquotedStringParameter::create(std::string(value));
    case DataFormat::Quoting::REQUIRED:
      return QuotedStringParameter::create(std::string(value));
    case DataFormat::Quoting::UNALLOWED:
      break;
  }
  return nullptr;
}

std::shared_ptr<StringParameter> StringParameter::get_best_for(std::string_view value) {
  auto param = try_get_best_for(value);
  if (!param) throw_error(Error::NOT_SUPPORTED, "String must be a literal parameter");
  return param;
}

std::shared_ptr<StringParameter> StringParameter::get_best_for_unchecked(std::string_view value) {
  auto param = try_get_best_for(value);
  if (!param) {
    std::string text(value);
    HLOG_FATAL("Unable to create StringParameter for \"%s\": %s", text.c_str(),
               "String must be a literal parameter");
  }
  return param;
}

// A literal needs the command's tag, which this method is not given. A caller whose text may need
// one tests for UNALLOWED first, as MailboxParameter does.
void StringParameter::serialize_string(Serializer& ser) {
  switch (DataFormat::is_quoting_required(ascii_)) {
    case DataFormat::Quoting::OPTIONAL:
      ser.push_unquoted_string(ascii_);
      return;
    case DataFormat::Quoting::REQUIRED:
      ser.push_quoted_string(ascii_);
      return;
    case DataFormat::Quoting::UNALLOWED:
      break;
  }
  HLOG_FATAL("Unable to serialize literal data");
}

std::shared_ptr<QuotedStringParameter> QuotedStringParameter::create(std::string ascii) {
  return std::make_shared<QuotedStringParameter>(std::move(ascii));
}

void QuotedStringParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  // Text no quoted string can carry (a line end, 8-bit bytes from a server) would otherwise vanish
  // from the command.
  if (DataFormat::is_quoting_required(get_ascii()) == DataFormat::Quoting::UNALLOWED) {
    // The literal lives just for this write and is given the tag, which the quoted form has no use
    // for.
    LiteralParameter(Memory::StringBuffer::create(get_ascii())).serialize(ser, tag);
    return;
  }
  ser.push_quoted_string(get_ascii());
}

std::string QuotedStringParameter::to_string() const { return "\"" + get_ascii() + "\""; }

std::shared_ptr<UnquotedStringParameter> UnquotedStringParameter::create(std::string ascii) {
  return std::make_shared<UnquotedStringParameter>(std::move(ascii));
}

void UnquotedStringParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>&) {
  // The bytes are not tested here: the text must already be one that can go without quotes, which
  // try_get_best_for checks before it picks this class.
  ser.push_unquoted_string(get_ascii());
}

std::shared_ptr<AtomParameter> AtomParameter::create(std::string ascii) {
  return std::make_shared<AtomParameter>(std::move(ascii));
}

std::shared_ptr<NumberParameter> NumberParameter::create_int32(int32_t value) {
  return std::make_shared<NumberParameter>(std::to_string(value));
}

std::shared_ptr<NumberParameter> NumberParameter::create_uint32(uint32_t value) {
  return std::make_shared<NumberParameter>(std::to_string(value));
}

std::shared_ptr<NumberParameter> NumberParameter::create_int64(int64_t value) {
  return std::make_shared<NumberParameter>(std::to_string(value));
}

std::shared_ptr<NumberParameter> NumberParameter::create_uint64(uint64_t value) {
  // Values above INT64_MAX keep all their digits in the text, though as_int64 reads them back as
  // INT64_MAX.
  return std::make_shared<NumberParameter>(std::to_string(value));
}

std::shared_ptr<NumberParameter> NumberParameter::create_from_ascii(std::string ascii) {
  return std::make_shared<NumberParameter>(std::move(ascii));
}

bool NumberParameter::is_ascii_numeric(std::string_view ascii, bool* is_negative) {
  if (is_negative) *is_negative = false;
  if (ascii.empty()) return false;
  bool negative = ascii.front() == '-';
  if (negative) {
    ascii.remove_prefix(1);
    if (is_negative) *is_negative = true;
    if (ascii.empty()) return false;
  }
  // Tells "-0" and "-00", which are numeric but not negative, from "-5", which is both.
  bool nonzero = false;
  for (char ch : ascii) {
    if (ch < '0' || ch > '9') return false;
    if (ch != '0') nonzero = true;
  }
  if (is_negative) *is_negative = negative && nonzero;
  return true;
}

}  // namespace Mirel::Imap
