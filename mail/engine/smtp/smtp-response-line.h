#pragma once
// One line of an SMTP reply, without its line break: code, separator, explanation.
#include <optional>
#include <string>

#include "mail/engine/smtp/smtp-response-code.h"

namespace Mirel::Smtp {

class ResponseLine {
 public:
  ResponseLine(ResponseCode code, std::optional<std::string> explanation, bool continued)
      : code_(std::move(code)), explanation_(std::move(explanation)), continued_(continued) {}

  // Raises MALFORMED for a line too short, a bad separator or a bad code.
  static ResponseLine deserialize(const std::string& line);

  const ResponseCode& get_code() const { return code_; }
  // None when the line was the code alone.
  const std::optional<std::string>& get_explanation() const { return explanation_; }
  bool get_continued() const { return continued_; }

  // A line received as the bare code comes back with a trailing space.
  std::string serialize() const;
  std::string to_string() const { return serialize(); }

 private:
  ResponseCode code_;
  std::optional<std::string> explanation_;
  bool continued_;
};

}  // namespace Mirel::Smtp
