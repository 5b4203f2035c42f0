// The folder's copy and create operations and the replay of what another client does, against
// Dovecot, with the rawlog showing what was sent.
#include <gtest/gtest.h>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

struct FolderOperationsTest : ServerFolderTest {};

// An identifier of another kind of store.
struct ForeignId : EmailIdentifier {
  ForeignId() : EmailIdentifier("foreign") {}
};

TEST_F(FolderOperationsTest, CopySendsUidSetsOfAtMostFiftyOneAfterAnother) {
  for (int n = 1; n <= 120; ++n) server.deliver("INBOX", message_text(n));
  server.create_mailbox("Archive");
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  ASSERT_EQ(emails.size(), 120u);
  Folder::IdList ids;
  for (auto& e : emails) ids.push_back(e->get_id());

  // To its own mailbox: nothing to do.
  EXPECT_FALSE(run(inbox->copy_email_uids_async(ids, inbox->get_path())));
  EXPECT_TRUE(sent("uid copy").empty());

  auto uids = run(inbox->copy_email_uids_async(ids, path("Archive")));
  ASSERT_TRUE(uids);
  EXPECT_EQ(uids->size(), 120u);
  auto copies = sent("uid copy");
  ASSERT_EQ(copies.size(), 3u);
  std::vector<size_t> sizes;
  for (auto& line : copies) {
    auto set = line.substr(std::string("uid copy ").size());
    set = set.substr(0, set.find(' '));
    sizes.push_back(Imap::MessageSet::uid_parse(set)->size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20}));
  EXPECT_EQ(server.uids("Archive").size(), 120u);
  EXPECT_EQ(server.uids("INBOX").size(), 120u);
  close(inbox);
}

TEST_F(FolderOperationsTest, AnotherClientsAppendReachesTheStore) {
  server.deliver("INBOX", message_text(1));
  server.deliver("INBOX", message_text(2));
  auto inbox = open("INBOX");
  store_all(inbox);
  events.clear();
  size_t fetches_before = sent("fetch").size() + sent("uid fetch").size();
  auto start = std::chrono::steady_clock::now();
  server.deliver("INBOX", message_text(3));
  ASSERT_TRUE(
      run_until([&] { return local_count(inbox) == 3 && !events.empty() && events.back().kind == "count"; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(kinds(), "appended locally-appended count");
  EXPECT_EQ(events.back().count, 3);
  EXPECT_EQ(events.back().reason, unsigned(FolderCountChangeReason::APPENDED));
  // Only the new message was fetched, by its position.
  EXPECT_EQ(sent("fetch").size() + sent("uid fetch").size(), fetches_before + sent("fetch 3 ").size());
  EXPECT_FALSE(sent("fetch 3 ").empty());
  close(inbox);
}

TEST_F(FolderOperationsTest, CreateAppendsOnceAndStoresTheNewEmail) {
  auto drafts = open("Drafts");
  auto message = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(message_text(7)));
  auto id = run(drafts->create_email_async(message, nullptr, std::nullopt, nullptr));
  auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
  ASSERT_TRUE(local);
  EXPECT_GT(local->get_message_id(), 0);
  ASSERT_TRUE(local->get_uid());
  EXPECT_EQ(server.uids("Drafts"), (std::vector<uint32_t>{uint32_t(local->get_uid()->get_value())}));
  EXPECT_EQ(sent("append").size(), 1u);
  EXPECT_EQ(local_count(drafts), 1);

  // Cancelled before it ran: nothing is appended.
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  auto err = error_of(drafts->create_email_async(message, nullptr, std::nullopt, nullptr, cancellable));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code(), Gio::Error::CANCELLED);
  EXPECT_EQ(sent("append").size(), 1u);
  close(drafts);
}

TEST_F(FolderOperationsTest, OperationsOfAClosedFolderOrForeignIdsAreRefused) {
  auto inbox = folder("INBOX");
  auto err = error_of(inbox->copy_email_uids_async({}, path("Archive")));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::NOT_OPEN));
  EXPECT_EQ(std::string(err->what()).rfind("copy_email_uids_async failed: folder ", 0), 0u) << err->what();
  run(inbox->open_async(FolderOpenFlags::NONE));
  Folder::IdList foreign{std::make_shared<ForeignId>()};
  err = error_of(inbox->copy_email_uids_async(foreign, path("Archive")));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::INVALID_ARGUMENT));
  close(inbox);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
