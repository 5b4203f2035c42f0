#pragma once
// A three-digit SMTP reply code, 100 to 599, and what its digits say.
#include <string>

namespace Mirel::Smtp {

enum class ResponseCodeStatus {
  POSITIVE_PRELIMINARY = 1,
  POSITIVE_COMPLETION = 2,
  POSITIVE_INTERMEDIATE = 3,
  TRANSIENT_NEGATIVE = 4,
  PERMANENT_FAILURE = 5,
  UNKNOWN = -1,
};

enum class ResponseCodeCondition {
  SYNTAX = 0,
  ADDITIONAL_INFO = 1,
  COMM_CHANNEL = 2,
  MAIL_SYSTEM = 5,
  UNKNOWN = -1,
};

const char* to_string(ResponseCodeStatus status);
const char* to_string(ResponseCodeCondition condition);

class ResponseCode {
 public:
  // Raises MALFORMED unless `str` is exactly three digits from 100 to 599.
  explicit ResponseCode(const std::string& str);

  ResponseCodeStatus get_status() const;
  ResponseCodeCondition get_condition() const;

  bool is_success_completed() const { return get_status() == ResponseCodeStatus::POSITIVE_COMPLETION; }
  bool is_success_intermediate() const;
  bool is_failure() const;
  bool is_start_data() const { return str_ == "354"; }
  bool is_starttls_ready() const { return str_ == "220"; }
  bool is_denied() const { return str_ == "550"; }
  bool is_syntax_error() const;

  const std::string& serialize() const { return str_; }
  const std::string& to_string() const { return str_; }
  bool operator==(const ResponseCode&) const = default;

 private:
  std::string str_;
};

}  // namespace Mirel::Smtp
