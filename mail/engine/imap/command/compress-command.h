#pragma once
// The COMPRESS command (RFC 4978); the session asks for "deflate".
#include <memory>
#include <string>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class CompressCommand : public Command {
 public:
  static constexpr const char* NAME = "compress";
  static constexpr const char* ALGORITHM_DEFLATE = "deflate";
  explicit CompressCommand(std::string algorithm) : Command(NAME, {std::move(algorithm)}) {}
  static std::shared_ptr<CompressCommand> create(std::string algorithm) {
    return std::make_shared<CompressCommand>(std::move(algorithm));
  }
};

}  // namespace Mirel::Imap
