/*
 * Wraps the argument-less "logout" command: construction hands Command just the name, and create()
 * returns the object in shared ownership.
 */
#pragma once
// The LOGOUT command.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class LogoutCommand : public Command {
 public:
  static constexpr const char* NAME = "logout";
  LogoutCommand() : Command(NAME) {}
  static std::shared_ptr<LogoutCommand> create() { return std::make_shared<LogoutCommand>(); }
};

}  // namespace Mirel::Imap
