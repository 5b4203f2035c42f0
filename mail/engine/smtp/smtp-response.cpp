#include "mail/engine/smtp/smtp-response.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

Response::Response(std::vector<ResponseLine> lines) : lines_(std::move(lines)) {
  if (lines_.empty()) HLOG_FATAL("lines.size > 0");
}

std::string Response::to_string() const {
  std::string out;
  for (const auto& line : lines_) out += line.serialize() + "\n";
  return out;
}

void Response::throw_error(const std::string& message, Error code) const {
  raise(code, Halcyra::format("%s: %s", message.c_str(), get_first_line().serialize().c_str()));
}

}  // namespace Mirel::Smtp
