#include "mail/engine/smtp/smtp-response-line.h"

#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

ResponseLine ResponseLine::deserialize(const std::string& line) {
  if (line.size() < 3) raise(Error::MALFORMED, Halcyra::format("Line too short: %s", line.c_str()));
  bool continued = false;
  std::optional<std::string> explanation;
  if (line.size() > 3) {
    switch (line[3]) {
      case ' ':
        break;
      case '-':
        continued = true;
        break;
      default:
        raise(Error::MALFORMED, Halcyra::format("Invalid response line separator: %s", line.c_str()));
    }
    explanation = line.substr(4);
  }
  return ResponseLine(ResponseCode(line.substr(0, 3)), std::move(explanation), continued);
}

std::string ResponseLine::serialize() const {
  return code_.serialize() + (continued_ ? '-' : ' ') + explanation_.value_or("");
}

}  // namespace Mirel::Smtp
