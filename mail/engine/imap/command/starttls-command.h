/*
 * Gives the argument-free STARTTLS command its name, with a factory that hands it out as a shared
 * pointer.
 */
#pragma once
// The STARTTLS command.
#include <memory>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class StarttlsCommand : public Command {
 public:
  static constexpr const char* NAME = "starttls";
  StarttlsCommand() : Command(NAME) {}
  static std::shared_ptr<StarttlsCommand> create() { return std::make_shared<StarttlsCommand>(); }
};

}  // namespace Mirel::Imap
