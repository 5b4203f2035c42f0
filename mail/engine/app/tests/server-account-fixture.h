#pragma once
// An account of the engine over the Dovecot fixture, opened with its folders built, and helpers to
// write threaded mail into the server and to bring a mailbox's mail into the local store.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "tests/support/log-capture.h"

namespace Mirel::AppTest {

using ImapEngine::Test::path;
using ImapEngine::Test::run;

// A message with Message-ID <id@example.com>, answering <parent@example.com> when given one. `minute`
// orders the dates; the body's length makes each size its own, so the store never folds two into one.
inline std::string threaded_message(const std::string& id, const std::string& parent = {}, int minute = 0) {
  std::string text = Halcyra::format(
      "From: Sender <sender@example.com>\r\nTo: tester@example.com\r\nSubject: %s\r\n"
      "Date: Mon, 7 Dec 2026 10:%02d:00 +0000\r\nMessage-ID: <%s@example.com>\r\n",
      parent.empty() ? "Topic" : "Re: Topic", minute % 60, id.c_str());
  if (!parent.empty())
    text += Halcyra::format("In-Reply-To: <%s@example.com>\r\nReferences: <%s@example.com>\r\n",
                            parent.c_str(), parent.c_str());
  return text + "\r\n" + std::string(id.size() * 7 + size_t(minute), 'x') + "\r\n";
}

inline Halcyra::Test::DovecotFixture::Options default_options() { return {}; }

template <class AccountType = ImapEngine::OtherAccount,
          Halcyra::Test::DovecotFixture::Options (*Options)() = default_options>
class ServerAccountFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    ImapEngine::Test::open_and_refresh(*account);
  }
  void TearDown() override {
    if (account->is_open()) run(account->close_async());
  }

  std::shared_ptr<ImapEngine::MinimalFolder> folder(const std::string& mailbox) {
    auto found =
        std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(run(account->fetch_folder_async(path(mailbox))));
    EXPECT_TRUE(found) << mailbox;
    return found;
  }
  // Lists every message of `mailbox` from the server, which stores them locally with `fields`, as the
  // account's background work would.
  void store_locally(const std::string& mailbox, EmailField fields = EmailField::ALL) {
    auto f = folder(mailbox);
    run(f->open_async(FolderOpenFlags::NO_DELAY));
    run(f->wait_for_open_async());
    run(f->list_email_by_id_async(nullptr, INT_MAX, fields, FolderListFlags::NONE));
    run(f->close_async());
    run(f->wait_for_close_async());
  }

  Halcyra::Test::DovecotFixture server{Options()};
  std::shared_ptr<AccountInformation> info =
      ImapEngine::Test::account_information(server.imap_port(), server.user(), server.password());
  std::shared_ptr<AccountType> account = ImapEngine::Test::make_account<AccountType>(info);
};

}  // namespace Mirel::AppTest
