#pragma once
// The desktop session of an ordinary user, as the program meets it on a person's machine rather than
// in the tests' root environment: a session bus of that user's own, the keyring daemon on it with its
// secrets component (and its PKCS#11 trust store when asked), and home and XDG folders that the user
// owns. Tests run as root take "nobody" for that user, and every command of the session runs under
// that uid; run as anyone else, the session is that user's.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace MailClientTest {

class UserSession {
 public:
  struct Options {
    // The keyring's certificate trust store (its PKCS#11 component) beside its secrets.
    bool trust_store = true;
  };

  // Throws std::runtime_error when the bus or the keyring does not come up.
  explicit UserSession(Options options);
  ~UserSession();
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;

  // `argv` as a command of the session: under the user's uid, in the session's environment (with the
  // accessibility bridge a screen reader reads programs through).
  std::vector<std::string> command(const std::vector<std::string>& argv) const;
  Halcyra::Test::CommandResult run(const std::vector<std::string>& argv, const std::string& input = {}) const;
  // The user's data folder ($XDG_DATA_HOME).
  std::string data_dir() const;
  // Activates a window action of the running program, as the desktop's shell does; the call's result.
  Halcyra::Test::CommandResult activate_action(const std::string& name) const;

 private:
  uid_t uid_;
  gid_t gid_;
  std::string root_, runtime_, bus_address_;
  std::unique_ptr<Halcyra::Test::ChildProcess> bus_;
  std::unique_ptr<Halcyra::Test::ChildProcess> keyring_;
};

}  // namespace MailClientTest
