#pragma once
// A real secret service on the case's private bus: the desktop's keyring daemon with its login
// collection made and unlocked at start, keeping its files in the case's own data folder.
#include <memory>
#include <string>

#include "mail/client/tests/keyring.h"

namespace MailClientTest {

class SecretService {
 public:
  // `pkcs11`: the daemon's certificate trust store too.
  explicit SecretService(bool pkcs11 = false);

  ~SecretService();

  // The command-line client against the same service: stores `password` under the "user" attribute,
  // in the form libsecret's network-password schema gives its items.
  static void store(const std::string& user, const std::string& password);
  // The password found under that "user", or empty when none.
  static std::string lookup(const std::string& user);

 private:
  std::unique_ptr<Keyring> keyring_;
};

}  // namespace MailClientTest
