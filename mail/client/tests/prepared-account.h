#pragma once
// An account written into the program's data folder in advance, as an earlier run would have left
// it, over the Dovecot fixture; its password is the keyring's business.
#include <string>
#include <vector>

#include "tests/support/dovecot-fixture.h"
#include "tests/support/smtp-fixture.h"

namespace MailClientTest {

inline constexpr const char* kAccountEmail = "tester@example.com";

// Writes the account's key file; returns the account's settings folder. With `smtp`, mail goes out
// through it in the clear, logging in with its user and password, with a copy in Sent when `save_sent`.
std::string prepare_account(const Halcyra::Test::DovecotFixture& server,
                            const Halcyra::Test::SmtpFixture* smtp = nullptr, bool save_sent = false);

// The steps of drive-dialog.py that fill the first-run login dialog as a person does, for the fixtures'
// servers through STARTTLS with the "Other" provider, and press Add.
std::vector<std::string> login_dialog_steps(const Halcyra::Test::DovecotFixture& server,
                                            const Halcyra::Test::SmtpFixture& smtp);

}  // namespace MailClientTest
