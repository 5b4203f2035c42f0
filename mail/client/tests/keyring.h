#pragma once
// The desktop's keyring daemon on this process's session bus, with its login collection made and
// unlocked at start and its files under $XDG_DATA_HOME: the secret service of the program tests and
// of the start-up benchmark. No test framework, so benchmarks link it too.
#include <chrono>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace MailClientTest {

class Keyring {
 public:
  // `pkcs11`: the daemon's certificate trust store too. Throws std::runtime_error when the daemon has
  // not taken the service's bus name within `timeout`.
  explicit Keyring(bool pkcs11 = false, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~Keyring();

  // The command-line client against the same service: stores `password` under the "user" attribute,
  // in the form libsecret's network-password schema gives its items.
  static void store(const std::string& user, const std::string& password);
  // The password found under that "user", or empty when none.
  static std::string lookup(const std::string& user);

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> daemon_;
};

}  // namespace MailClientTest
