#include "mail/client/tests/secret-service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace MailClientTest {

SecretService::SecretService(bool pkcs11) {
  try {
    keyring_ = std::make_unique<Keyring>(pkcs11);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
}

SecretService::~SecretService() = default;

void SecretService::store(const std::string& user, const std::string& password) { Keyring::store(user, password); }

std::string SecretService::lookup(const std::string& user) { return Keyring::lookup(user); }

}  // namespace MailClientTest
