/*
 * Renders a login as its tag, its name and fixed placeholders, so neither argument reaches the
 * returned text.
 */
#include "mail/engine/imap/command/login-command.h"

#include "common/printf.h"
#include "mail/engine/imap/command/tag.h"

namespace Mirel::Imap {

std::string LoginCommand::to_string() const {
  return Halcyra::format("%s %s <user> <pass>", get_tag()->to_string().c_str(), get_name().c_str());
}

}  // namespace Mirel::Imap
