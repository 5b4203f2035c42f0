#include "mail/engine/smtp/smtp-response-code.h"

#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

const char* to_string(ResponseCodeStatus status) {
  switch (status) {
    case ResponseCodeStatus::POSITIVE_PRELIMINARY:
      return "positive-preliminary";
    case ResponseCodeStatus::POSITIVE_COMPLETION:
      return "positive-completion";
    case ResponseCodeStatus::POSITIVE_INTERMEDIATE:
      return "positive-intermediate";
    case ResponseCodeStatus::TRANSIENT_NEGATIVE:
      return "transient-negative";
    case ResponseCodeStatus::PERMANENT_FAILURE:
      return "permanent-failure";
    case ResponseCodeStatus::UNKNOWN:
      break;
  }
  return "unknown";
}

const char* to_string(ResponseCodeCondition condition) {
  switch (condition) {
    case ResponseCodeCondition::SYNTAX:
      return "syntax";
    case ResponseCodeCondition::ADDITIONAL_INFO:
      return "additional-info";
    case ResponseCodeCondition::COMM_CHANNEL:
      return "comm-channel";
    case ResponseCodeCondition::MAIL_SYSTEM:
      return "mail-system";
    case ResponseCodeCondition::UNKNOWN:
      break;
  }
  return "unknown";
}

ResponseCode::ResponseCode(const std::string& str) {
  if (str.size() != 3)
    raise(Error::MALFORMED,
          Halcyra::format("Reply code wrong length: %s (%d)", str.c_str(), int(str.size())));
  int value = 0;
  for (char ch : str) {
    if (ch < '0' || ch > '9') break;
    value = value * 10 + (ch - '0');
  }
  // A partial number reads as the digits before the first non-digit, so "12x" is 12: out of range.
  if (value < 100 || value > 599 || !(str[1] >= '0' && str[1] <= '9') || !(str[2] >= '0' && str[2] <= '9'))
    raise(Error::MALFORMED, Halcyra::format("Reply code out of range: %s", str.c_str()));
  str_ = str;
}

ResponseCodeStatus ResponseCode::get_status() const {
  int digit = str_[0] - '0';
  return digit >= 1 && digit <= 5 ? static_cast<ResponseCodeStatus>(digit) : ResponseCodeStatus::UNKNOWN;
}

ResponseCodeCondition ResponseCode::get_condition() const {
  switch (str_[1]) {
    case '0':
      return ResponseCodeCondition::SYNTAX;
    case '1':
      return ResponseCodeCondition::ADDITIONAL_INFO;
    case '2':
      return ResponseCodeCondition::COMM_CHANNEL;
    case '5':
      return ResponseCodeCondition::MAIL_SYSTEM;
    default:
      return ResponseCodeCondition::UNKNOWN;
  }
}

bool ResponseCode::is_success_intermediate() const {
  auto s = get_status();
  return s == ResponseCodeStatus::POSITIVE_PRELIMINARY || s == ResponseCodeStatus::POSITIVE_INTERMEDIATE;
}

bool ResponseCode::is_failure() const {
  auto s = get_status();
  return s == ResponseCodeStatus::TRANSIENT_NEGATIVE || s == ResponseCodeStatus::PERMANENT_FAILURE;
}

bool ResponseCode::is_syntax_error() const {
  return get_status() == ResponseCodeStatus::PERMANENT_FAILURE &&
         get_condition() == ResponseCodeCondition::SYNTAX;
}

}  // namespace Mirel::Smtp
