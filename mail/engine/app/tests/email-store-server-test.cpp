// The email store over an account on Dovecot: one message that the server holds in two mailboxes is
// one stored email, changed in one of them only, and what the store cannot do is reported.
#include <algorithm>

#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::AppTest {
namespace {

using App::EmailStore;
using App::FolderSupport;

class EmailStoreServerTest : public ServerAccountFixture<> {
 protected:
  // The stored emails of `mailbox`, newest first.
  Folder::EmailList listed(const std::string& mailbox) {
    auto f = folder(mailbox);
    run(f->open_async(FolderOpenFlags::NO_DELAY));
    auto emails =
        run(f->list_email_by_id_async(nullptr, 100, EmailField::REFERENCES, FolderListFlags::LOCAL_ONLY));
    run(f->close_async());
    run(f->wait_for_close_async());
    return emails.value_or(Folder::EmailList{});
  }
  bool seen(const std::string& mailbox, uint32_t uid) {
    auto flags = server.flags(mailbox, uid);
    return std::find(flags.begin(), flags.end(), "\\Seen") != flags.end();
  }

  std::shared_ptr<EmailStore> store = EmailStore::create(*account);
};

TEST_F(EmailStoreServerTest, EmailInTwoMailboxesIsMarkedOnce) {
  uint32_t in_inbox = server.deliver("INBOX", threaded_message("twice", "", 1));
  // A server-side copy keeps the received date, by which the store knows the two for one message.
  server.doveadm(
      {"copy", "-u", server.user(), "Archive", "mailbox", "INBOX", "uid", std::to_string(in_inbox)});
  ASSERT_EQ(server.uids("Archive").size(), 1u);
  uint32_t in_archive = server.uids("Archive").front();
  uint32_t alone = server.deliver("Archive", threaded_message("alone", "", 2));
  store_locally("INBOX");
  store_locally("Archive");
  auto inbox = listed("INBOX");
  auto archive = listed("Archive");
  ASSERT_EQ(inbox.size(), 1u);
  ASSERT_EQ(archive.size(), 2u);
  // One stored email for both mailboxes' copies.
  auto shared = inbox.front()->get_id();
  auto holders = run(account->get_containing_folders_async({shared}));
  ASSERT_TRUE(holders);
  EXPECT_EQ(holders->count(shared), 2u);

  Folder::IdList ids{shared};
  for (const auto& email : archive)
    if (!EmailIdentifier::Equal{}(email->get_id(), shared)) ids.push_back(email->get_id());
  ASSERT_EQ(ids.size(), 2u);
  auto outcome =
      run(store->mark_email_async(ids, nullptr, EmailFlags::create_with(EmailFlags::get_UNREAD())));
  EXPECT_TRUE(outcome.complete());
  EXPECT_EQ(outcome.done.size(), 2u);
  // Archive holds more of the work, so it takes both; the inbox's copy is left alone.
  EXPECT_TRUE(seen("Archive", in_archive));
  EXPECT_TRUE(seen("Archive", alone));
  EXPECT_FALSE(seen("INBOX", in_inbox));

  // What the folders of these emails can do, each folder asked once.
  auto supported = run(store->get_supported_operations_async(ids));
  ASSERT_TRUE(supported);
  for (const auto& id : ids) {
    auto kinds = supported->at(id);
    for (auto kind : {FolderSupport::COPY, FolderSupport::MARK, FolderSupport::MOVE})
      EXPECT_TRUE(kinds.count(kind)) << int(kind);
  }
}

// Emails the account does not store are reported as not done; the others are copied on the server.
TEST_F(EmailStoreServerTest, CopyReportsWhatWasNotDone) {
  server.deliver("INBOX", threaded_message("kept", "", 1));
  store_locally("INBOX");
  auto inbox = listed("INBOX");
  ASSERT_EQ(inbox.size(), 1u);
  auto stored = inbox.front()->get_id();
  // A row that was stored and is gone again.
  server.deliver("Junk", threaded_message("gone", "", 2));
  store_locally("Junk");
  auto junk = listed("Junk");
  ASSERT_EQ(junk.size(), 1u);
  auto gone = junk.front()->get_id();
  server.expunge("Junk", server.uids("Junk").front());
  store_locally("Junk");

  auto outcome = run(store->copy_email_async({stored, gone}, path("Archive")));
  ASSERT_EQ(outcome.done.size(), 1u);
  EXPECT_TRUE(EmailIdentifier::Equal{}(outcome.done.front(), stored));
  ASSERT_EQ(outcome.not_done.size(), 1u);
  EXPECT_TRUE(EmailIdentifier::Equal{}(outcome.not_done.front(), gone));
  EXPECT_EQ(server.uids("Archive").size(), 1u);
  EXPECT_EQ(server.uids("INBOX").size(), 1u);
}

// Archiving from the inbox of each provider's folder class the store reports as able to, and the
// undo of the committed archive, which puts the message back.
template <class AccountType, Halcyra::Test::DovecotFixture::Options (*Options)()>
class ArchiveServerTest : public ServerAccountFixture<AccountType, Options> {
 protected:
  void archive_and_undo(const std::string& destination) {
    auto& server = this->server;
    server.deliver("INBOX", threaded_message("archived", "", 1));
    uint32_t kept = server.deliver("INBOX", threaded_message("kept", "", 2));
    this->store_locally("INBOX");
    auto inbox = this->folder("INBOX");
    run(inbox->open_async(FolderOpenFlags::NO_DELAY));
    run(inbox->wait_for_open_async());
    auto emails =
        run(inbox->list_email_by_id_async(nullptr, 10, EmailField::REFERENCES, FolderListFlags::NONE));
    ASSERT_TRUE(emails);
    ASSERT_EQ(emails->size(), 2u);
    std::shared_ptr<EmailIdentifier> archived;
    for (const auto& email : *emails)
      if (email->get_message_id()->get_value() == "<archived@example.com>") archived = email->get_id();
    ASSERT_TRUE(archived);

    auto store = EmailStore::create(*this->account);
    auto supported = run(store->get_supported_operations_async({archived}));
    ASSERT_TRUE(supported);
    EXPECT_TRUE(supported->at(archived).count(FolderSupport::ARCHIVE));
    auto* archiver = dynamic_cast<FolderSupportArchive*>(inbox.get());
    ASSERT_TRUE(archiver);
    auto move = run(archiver->archive_email_async({archived}));
    ASSERT_TRUE(move);
    std::shared_ptr<Revokable> undo;
    Halcyra::ScopedConnection committed{
        move->signal_committed().connect([&](const std::shared_ptr<Revokable>& r) { undo = r; })};
    run(move->commit_async());
    ASSERT_TRUE(undo);
    EXPECT_EQ(server.uids(destination).size(), 1u);
    EXPECT_EQ(server.uids("INBOX"), std::vector<uint32_t>{kept});

    run(undo->revoke_async());
    EXPECT_TRUE(server.uids(destination).empty());
    EXPECT_EQ(server.uids("INBOX").size(), 2u);
    run(inbox->close_async());
    run(inbox->wait_for_close_async());
  }
};

Halcyra::Test::DovecotFixture::Options all_mail() { return ImapEngine::Test::with_all_mail_mailbox(); }
using OtherArchiveServerTest = ArchiveServerTest<ImapEngine::OtherAccount, default_options>;
using GmailArchiveServerTest = ArchiveServerTest<ImapEngine::GmailAccount, all_mail>;

TEST_F(OtherArchiveServerTest, ArchiveToTheArchiveFolderIsUndone) { archive_and_undo("Archive"); }
TEST_F(GmailArchiveServerTest, ArchiveToAllMailIsUndone) { archive_and_undo("All Mail"); }

}  // namespace
}  // namespace Mirel::AppTest
