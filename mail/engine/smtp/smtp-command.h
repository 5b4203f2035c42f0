#pragma once
// SMTP command words; the nick is the word put on the wire, in lower case.
#include <string>
#include <string_view>

namespace Mirel::Smtp {

enum class Command {
  HELO = 0,
  EHLO = 1,
  QUIT = 2,
  HELP = 3,
  NOOP = 4,
  RSET = 5,
  AUTH = 6,
  MAIL = 7,
  RCPT = 8,
  DATA = 9,
  STARTTLS = 10,
};

std::string serialize(Command cmd);
// Ignores ASCII case; raises MALFORMED "Unknown command" for any other word.
Command deserialize_command(std::string_view word);

}  // namespace Mirel::Smtp
