#pragma once
// The IDLE command (RFC 2177). Only the connection builds it; it also writes the "DONE" that ends it.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class IdleCommand : public Command {
 public:
  static constexpr const char* NAME = "idle";
  IdleCommand() : Command(NAME) {}
  static std::shared_ptr<IdleCommand> create() { return std::make_shared<IdleCommand>(); }
};

}  // namespace Mirel::Imap
