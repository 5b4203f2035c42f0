#include "mail/engine/smtp/smtp-capabilities.h"

namespace Mirel::Smtp {

int Capabilities::add_ehlo_response(const Response& response) {
  int added = 0;
  const auto& lines = response.get_lines();
  for (size_t i = 1; i < lines.size(); ++i)
    if (add_response_line(lines[i])) ++added;
  return added;
}

bool Capabilities::add_response_line(const ResponseLine& line) {
  const auto& text = line.get_explanation();
  if (!text || text->empty()) return false;
  return parse_and_add_capability(*text);
}

}  // namespace Mirel::Smtp
