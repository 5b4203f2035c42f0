#pragma once
// The LOGIN command. Its text form, which is what logs show, never carries the credentials.
#include <memory>
#include <string>

#include "mail/engine/imap/command/command.h"

namespace Mirel::Imap {

class LoginCommand : public Command {
 public:
  static constexpr const char* NAME = "login";
  LoginCommand(std::string user, std::string pass) : Command(NAME, {std::move(user), std::move(pass)}) {}
  static std::shared_ptr<LoginCommand> create(std::string user, std::string pass) {
    return std::make_shared<LoginCommand>(std::move(user), std::move(pass));
  }
  // "%s %s <user> <pass>" with the tag and the name.
  std::string to_string() const override;
};

}  // namespace Mirel::Imap
