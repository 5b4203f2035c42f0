/*
 * Builds a CLOSE line; it names no mailbox, as the command acts on the selected one.
 */
#pragma once
// The CLOSE command.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class CloseCommand : public Command {
 public:
  static constexpr const char* NAME = "close";
  CloseCommand() : Command(NAME) {}
  static std::shared_ptr<CloseCommand> create() { return std::make_shared<CloseCommand>(); }
};

}  // namespace Mirel::Imap
