#include "mail/client/tests/secret-service.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <stdexcept>

namespace MailClientTest {

SecretService::SecretService(bool pkcs11) {
  try {
    keyring_ = std::make_unique<Keyring>(pkcs11);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
}

SecretService::~SecretService() {
  keyring_.reset();
  // The library keeps its proxy and open session for the process: the next case's daemon would be
  // asked on a session this one's daemon made.
  secret_service_disconnect();
}

void SecretService::store(const std::string& user, const std::string& password) { Keyring::store(user, password); }

std::string SecretService::lookup(const std::string& user) { return Keyring::lookup(user); }

}  // namespace MailClientTest
