/*
 * Builds a CAPABILITY line, which takes no arguments, so the class only supplies the name and
 * Command does the rest.
 */
#pragma once
// The CAPABILITY command.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class CapabilityCommand : public Command {
 public:
  static constexpr const char* NAME = "capability";
  CapabilityCommand() : Command(NAME) {}
  static std::shared_ptr<CapabilityCommand> create() { return std::make_shared<CapabilityCommand>(); }
};

}  // namespace Mirel::Imap
