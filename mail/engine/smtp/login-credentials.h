#pragma once
// The user name and password an authenticator logs in with; either may be missing. Stands for the
// engine's credentials type until that is available here.
#include <optional>
#include <string>

namespace Mirel::Smtp {

struct LoginCredentials {
  std::optional<std::string> user;
  std::optional<std::string> pass;

  // Both present; an empty string counts as present.
  bool is_complete() const { return user && pass; }
};

}  // namespace Mirel::Smtp
