/*
 * Wraps the argument-less "noop" command: construction hands Command just the name, and create()
 * returns the object in shared ownership.
 */
#pragma once
// The NOOP command.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class NoopCommand : public Command {
 public:
  static constexpr const char* NAME = "noop";
  NoopCommand() : Command(NAME) {}
  static std::shared_ptr<NoopCommand> create() { return std::make_shared<NoopCommand>(); }
};

}  // namespace Mirel::Imap
