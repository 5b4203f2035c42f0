// What each provider's folders offer (archive, create, remove, empty) and what those do on the
// server: Gmail's archive to All Mail and its true remove through Trash, the other accounts' archive
// to their archive folder; against Dovecot with the rawlog showing what was sent.
#include <gtest/gtest.h>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-empty.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"
#include "mail/engine/imap-engine/gmail/gmail-search-folder.h"
#include "mail/engine/imap-engine/outlook/outlook-account.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/imap-engine/yahoo/yahoo-account.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

// The fixture's special-use mailboxes and an "All Mail" marked \All, as Gmail has.
Halcyra::Test::DovecotFixture::Options with_all_mail() { return with_all_mail_mailbox(rawlog_options()); }

std::string capabilities(const std::shared_ptr<Folder>& f) {
  std::string caps;
  auto add = [&](bool has, const char* name) {
    if (has) caps += (caps.empty() ? "" : " ") + std::string(name);
  };
  add(dynamic_cast<FolderSupportArchive*>(f.get()), "archive");
  add(dynamic_cast<FolderSupportCreate*>(f.get()), "create");
  add(dynamic_cast<FolderSupportRemove*>(f.get()), "remove");
  add(dynamic_cast<FolderSupportEmpty*>(f.get()), "empty");
  return caps.empty() ? "-" : caps;
}

struct ProviderCapabilitiesTest : ::testing::Test {
  Halcyra::Test::DovecotFixture server{with_all_mail()};
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  void SetUp() override { Halcyra::Test::LogCapture::install(true); }
};

TEST_F(ProviderCapabilitiesTest, EachProvidersFoldersOfferWhatTheProviderAllows) {
  using Row = std::pair<const char*, const char*>;  // mailbox, capabilities
  auto check = [&](const std::shared_ptr<GenericAccount>& account, std::vector<Row> rows) {
    open_and_refresh(*account);
    for (auto& [mailbox, caps] : rows) {
      SCOPED_TRACE(mailbox);
      EXPECT_EQ(capabilities(run(account->fetch_folder_async(path(mailbox)))), caps);
    }
    run(account->close_async());
  };
  {
    SCOPED_TRACE("gmail");
    check(make_account<GmailAccount>(info), {{"INBOX", "archive create remove"},
                                             {"Sent", "archive create remove"},
                                             {"Drafts", "create remove"},
                                             {"All Mail", "remove"},
                                             {"Junk", "remove empty"},
                                             {"Trash", "remove empty"}});
  }
  {
    SCOPED_TRACE("outlook");
    check(make_account<OutlookAccount>(info),
          {{"INBOX", "create remove empty"}, {"Drafts", "-"}, {"Trash", "create remove empty"}});
  }
  {
    SCOPED_TRACE("yahoo");
    check(make_account<YahooAccount>(info),
          {{"INBOX", "create remove empty"}, {"Drafts", "create remove empty"}});
  }
  {
    SCOPED_TRACE("other");
    check(make_account<OtherAccount>(info),
          {{"INBOX", "archive create remove empty"}, {"Drafts", "archive create remove empty"}});
  }
}

template <Halcyra::Test::DovecotFixture::Options (*Options)()>
struct GmailTestOf : ServerFolderTestOf<Options, GmailAccount> {
  std::shared_ptr<MinimalFolder> inbox;
  std::vector<std::shared_ptr<Email>> emails;
  std::vector<uint32_t> uids;

  void deliver_and_open(int count) {
    for (int n = 1; n <= count; ++n) uids.push_back(this->server.deliver("INBOX", message_text(n)));
    inbox = this->open("INBOX");
    emails = this->store_all(inbox);
    this->events.clear();
  }
  Folder::IdList first(size_t n) const {
    Folder::IdList ids;
    for (size_t i = 0; i < n; ++i) ids.push_back(emails[i]->get_id());
    return ids;
  }
  FolderSupportArchive& archiver() { return dynamic_cast<FolderSupportArchive&>(*inbox); }
  FolderSupportRemove& remover() { return dynamic_cast<FolderSupportRemove&>(*inbox); }
};
using GmailTest = GmailTestOf<with_all_mail>;
using GmailWithoutAllMailTest = GmailTestOf<rawlog_options>;

TEST_F(GmailTest, ArchiveMovesToAllMailWithAnUndo) {
  deliver_and_open(3);
  auto move = run(archiver().archive_email_async(first(2)));
  ASSERT_TRUE(move);
  EXPECT_EQ(kinds(), "removed count");
  // Already hidden: nothing to archive, no undo.
  EXPECT_FALSE(run(archiver().archive_email_async(first(1))));
  run(move->commit_async());
  EXPECT_EQ(server.uids("All Mail").size(), 2u);
  EXPECT_EQ(server.uids("INBOX"), std::vector<uint32_t>{uids[2]});
  close(inbox);
}

TEST_F(GmailWithoutAllMailTest, ArchiveWithoutAllMailExpungesAndOffersNoUndo) {
  deliver_and_open(2);
  EXPECT_FALSE(run(archiver().archive_email_async(first(1))));
  EXPECT_EQ(server.uids("INBOX"), std::vector<uint32_t>{uids[1]});
  ASSERT_EQ(sent("uid expunge").size(), 1u);
  EXPECT_TRUE(sent("uid copy").empty());
  close(inbox);
}

// Dovecot keeps no labels, so the inbox keeps its messages; what matters is what reaches Trash.
TEST_F(GmailTest, TrueRemoveCopiesToTrashAndDeletesTheCopiesThere) {
  deliver_and_open(3);
  run(remover().remove_email_async(first(2)));
  auto copies = sent("uid copy");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], "uid copy 1,2 Trash");
  EXPECT_TRUE(server.uids("Trash").empty());
  ASSERT_EQ(sent("uid expunge").size(), 1u);
  // Nothing is sent or changed for the folder's own messages.
  EXPECT_EQ(server.uids("INBOX"), uids);
  EXPECT_EQ(local_count(inbox, false), 3);
  EXPECT_TRUE(events.empty()) << kinds();
  close(inbox);
}

// The server names no UIDs when it copies nothing, here because the message went away on the server
// (and the session was told) before the copy reached it, while the folder still held the expunge back;
// the remove reports that it could not delete, not success.
TEST_F(GmailTest, TrueRemoveWithoutCopyUidsReportsThatNothingWasDeleted) {
  deliver_and_open(2);
  inbox->get_replay_queue()->set_notification_hold_ms(600000);
  bool told = false;
  connections += inbox->get_remote_folder()->signal_removed().connect(
      [&](const std::shared_ptr<Imap::SequenceNumber>&, int) { told = true; });
  server.expunge("INBOX", uids[0]);
  ASSERT_TRUE(run_until([&] { return told; }));
  auto err = error_of(remover().remove_email_async(first(1)));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::UNSUPPORTED)) << err->what();
  EXPECT_NE(std::string(err->what()).find("no COPYUIDs returned"), std::string::npos) << err->what();
  EXPECT_EQ(sent("uid copy").size(), 1u);
  EXPECT_TRUE(sent("uid expunge").empty());
  EXPECT_TRUE(server.uids("Trash").empty());
  close(inbox);
}

// Gmail drops a message's labels when it goes to Trash: removing from the search results copies there.
TEST_F(GmailTest, SearchFolderRemovesByCopyingToTrash) {
  deliver_and_open(2);
  auto search = std::dynamic_pointer_cast<GmailSearchFolder>(account->get_search_folder());
  ASSERT_TRUE(search);
  run(search->remove_email_async(first(1)));
  ASSERT_EQ(server.uids("Trash").size(), 1u);
  EXPECT_EQ(sent("uid copy"), std::vector<std::string>{"uid copy 1 Trash"});
  EXPECT_EQ(server.uids("INBOX"), uids);
  close(inbox);
}

struct OtherArchiveTest : ServerFolderTest {};

TEST_F(OtherArchiveTest, ArchiveMovesToTheArchiveFolder) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 2; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  Folder::IdList ids{emails[0]->get_id()};
  auto move = run(dynamic_cast<FolderSupportArchive&>(*inbox).archive_email_async(ids));
  ASSERT_TRUE(move);
  run(move->commit_async());
  EXPECT_EQ(server.uids("Archive").size(), 1u);
  EXPECT_EQ(server.uids("INBOX"), std::vector<uint32_t>{uids[1]});
  close(inbox);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
