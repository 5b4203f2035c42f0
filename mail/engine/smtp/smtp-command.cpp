#include "mail/engine/smtp/smtp-command.h"

#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Smtp {

namespace {
constexpr const char* kWords[] = {"helo", "ehlo", "quit", "help", "noop",    "rset",
                                  "auth", "mail", "rcpt", "data", "starttls"};
}

std::string serialize(Command cmd) { return kWords[static_cast<int>(cmd)]; }

Command deserialize_command(std::string_view word) {
  const std::string down = Ascii::strdown(word);
  for (int i = 0; i < int(std::size(kWords)); ++i)
    if (down == kWords[i]) return static_cast<Command>(i);
  raise(Error::MALFORMED, Halcyra::format("Unknown command \"%s\"", std::string(word).c_str()));
}

}  // namespace Mirel::Smtp
