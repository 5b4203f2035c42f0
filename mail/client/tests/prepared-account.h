#pragma once
// An account written into the program's data folder in advance, as an earlier run would have left
// it, over the Dovecot fixture; its password is the keyring's business.
#include <string>

#include "tests/support/dovecot-fixture.h"

namespace MailClientTest {

inline constexpr const char* kAccountEmail = "tester@example.com";

// Writes the account's key file; returns the account's settings folder.
std::string prepare_account(const Halcyra::Test::DovecotFixture& server);

}  // namespace MailClientTest
