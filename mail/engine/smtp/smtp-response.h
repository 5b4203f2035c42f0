#pragma once
// One complete SMTP reply: every line in the order received, never none.
#include <string>
#include <vector>

#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/smtp/smtp-response-line.h"

namespace Mirel::Smtp {

class Response {
 public:
  // An empty list is a programming error and ends the process.
  explicit Response(std::vector<ResponseLine> lines);
  virtual ~Response() = default;

  const ResponseCode& get_code() const { return lines_.front().get_code(); }
  const ResponseLine& get_first_line() const { return lines_.front(); }
  const std::vector<ResponseLine>& get_lines() const { return lines_; }

  // Every serialized line followed by "\n".
  std::string to_string() const;
  // Always raises `code` (SERVER_REFUSED unless given) "<message>: <first line>".
  [[noreturn]] void throw_error(const std::string& message, Error code = Error::SERVER_REFUSED) const;

 private:
  std::vector<ResponseLine> lines_;
};

}  // namespace Mirel::Smtp
