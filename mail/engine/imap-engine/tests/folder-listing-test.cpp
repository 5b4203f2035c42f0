// Listing and fetching a folder's emails against Dovecot, with the rawlog showing what was asked for.
#include <gtest/gtest.h>

#include <climits>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

struct ListingTest : ServerFolderTest {
  static size_t uids_in(const std::string& line, const std::string& command) {
    auto set = line.substr(command.size() + 1);
    set = set.substr(0, set.find(' '));
    auto parsed = Imap::MessageSet::uid_parse(set);
    return parsed ? parsed->size() : 0;
  }
};

TEST_F(ListingTest, NewestEmailsComeFromTheServerOnceThenFromTheStore) {
  for (int n = 1; n <= 500; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  const auto fields = EmailField::ENVELOPE | EmailField::FLAGS;
  auto listed = run(inbox->list_email_by_id_async(nullptr, 20, fields, FolderListFlags::NONE));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 20u);
  std::set<int64_t> uids;
  for (auto& email : *listed) {
    EXPECT_TRUE(EmailFieldUtil::fulfills(email->get_fields(), fields));
    uids.insert(local_id(email)->get_uid()->get_value());
  }
  EXPECT_EQ(*uids.begin(), 481);
  EXPECT_EQ(*uids.rbegin(), 500);

  // Identities of exactly the 20 newest positions, then their fields by UID in sets of at most 50.
  auto identities = sent("fetch 481:* ");
  ASSERT_EQ(identities.size(), 1u);
  EXPECT_EQ(identities[0], "fetch 481:* uid");
  EXPECT_TRUE(sent("fetch 480").empty());
  auto field_fetches = sent("uid fetch ");
  ASSERT_FALSE(field_fetches.empty());
  for (auto& command : field_fetches) {
    EXPECT_LE(uids_in(command, "uid fetch"), 50u) << command;
    EXPECT_EQ(command.rfind("uid fetch 481:500 ", 0), 0u) << command;
  }

  // Again: the store answers alone.
  auto fetches = sent("uid fetch ").size() + sent("fetch ").size();
  listed = run(inbox->list_email_by_id_async(nullptr, 20, fields, FolderListFlags::NONE));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 20u);
  // Older than the store holds, local only: nothing, and still nothing sent.
  auto oldest = run(inbox->get_local_folder()->get_earliest_id_async());
  EXPECT_FALSE(run(inbox->list_email_by_id_async(oldest, 20, fields, FolderListFlags::LOCAL_ONLY)));
  EXPECT_EQ(sent("uid fetch ").size() + sent("fetch ").size(), fetches);

  // A body asks the server for the body alone.
  auto id = listed->front()->get_id();
  auto uid = local_id(listed->front())->get_uid()->get_value();
  auto email = run(inbox->fetch_email_async(id, fields | EmailField::BODY, FolderListFlags::NONE));
  EXPECT_TRUE(EmailFieldUtil::fulfills(email->get_fields(), EmailField::BODY));
  auto body_asked = sent("uid fetch " + std::to_string(uid) + " ");
  ASSERT_FALSE(body_asked.empty());
  for (auto& command : body_asked) {
    EXPECT_NE(command.find("body"), std::string::npos) << command;
    EXPECT_EQ(command.find("envelope"), std::string::npos) << command;
    EXPECT_EQ(command.find("flags"), std::string::npos) << command;
  }
  close(inbox);
}

// The store holds every message of the folder, some of them without the fields asked for (known by
// their UID and properties alone, as after a folder's open found them on the server): a listing of the
// whole folder fetches what they lack instead of leaving them out.
TEST_F(ListingTest, AWholeFolderListingFetchesTheFieldsTheStoreLacks) {
  for (int n = 1; n <= 3; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  const auto fields = EmailField::DATE | EmailField::SUBJECT;
  ASSERT_TRUE(run(inbox->list_email_by_id_async(nullptr, 1, fields, FolderListFlags::NONE)));
  store_all(inbox);
  ASSERT_EQ(local_count(inbox), 3);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto listed = run(inbox->list_email_by_id_async(nullptr, INT_MAX, fields, FolderListFlags::NONE));
    ASSERT_TRUE(listed);
    std::set<std::string> subjects;
    for (auto& email : *listed) {
      EXPECT_TRUE(EmailFieldUtil::fulfills(email->get_fields(), fields));
      if (email->get_subject()) subjects.insert(email->get_subject()->get_value());
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"Message 1", "Message 2", "Message 3"}));
  }
  // Only the two that lacked them were asked for, once.
  auto asked = sent("uid fetch 1,2 ");
  EXPECT_EQ(asked.size(), 1u) << ::testing::PrintToString(sent("uid fetch "));
  close(inbox);
}

TEST_F(ListingTest, SinceSearchFindsTheEarliestHitAndDiscoversTheSpanUpToTheStore) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 6; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto inbox = open("INBOX");
  // The store holds the two newest.
  auto listed = run(inbox->list_email_by_id_async(nullptr, 2, EmailField::PROPERTIES, FolderListFlags::NONE));
  ASSERT_TRUE(listed);
  EXPECT_EQ(local_count(inbox), 2);
  auto yesterday = Glib::DateTime::create_now_utc().add_days(-1);
  auto earliest = run(inbox->find_earliest_email_async(yesterday, nullptr));
  auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(earliest);
  ASSERT_TRUE(local && local->get_uid());
  EXPECT_EQ(local->get_uid()->get_value(), uids[0]);
  EXPECT_EQ(local_count(inbox), 6);
  ASSERT_EQ(sent("uid search").size(), 1u);
  EXPECT_NE(sent("uid search")[0].find("since"), std::string::npos);

  // Nothing received since tomorrow.
  EXPECT_FALSE(run(inbox->find_earliest_email_async(Glib::DateTime::create_now_utc().add_days(1), nullptr)));
  close(inbox);
}

TEST_F(ListingTest, ChecksComeBeforeAnythingIsScheduled) {
  auto inbox = open("INBOX");
  auto err = error_of(inbox->list_email_by_id_async(
      nullptr, 10, EmailField::NONE, FolderListFlags::LOCAL_ONLY | FolderListFlags::FORCE_UPDATE));
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::INVALID_ARGUMENT));
  EXPECT_NE(std::string(err->what()).find("LOCAL_ONLY and FORCE_UPDATE are mutually exclusive"),
            std::string::npos);
  EXPECT_FALSE(run(inbox->list_email_by_id_async(nullptr, 0, EmailField::NONE, FolderListFlags::NONE)));
  EXPECT_FALSE(run(inbox->list_email_by_sparse_id_async({}, EmailField::NONE, FolderListFlags::NONE)));
  close(inbox);
}

TEST_F(ListingTest, BoundariesAreThoseOfTheGivenEmailsThatTheFolderHolds) {
  for (int n = 1; n <= 4; ++n) server.deliver("INBOX", message_text(n));
  server.deliver("Archive", message_text(10));
  auto archive = open("Archive");
  auto elsewhere = store_all(archive)[0]->get_id();
  close(archive);
  auto inbox = open("INBOX");
  auto emails = store_all(inbox);
  ASSERT_EQ(emails.size(), 4u);
  // Hidden by a move not yet committed: no longer in the folder.
  auto move = run(inbox->move_email_async({emails[3]->get_id()}, path("Archive")));
  ASSERT_TRUE(move);
  auto boundaries = run(inbox->find_boundaries_async(
      {emails[2]->get_id(), elsewhere, emails[1]->get_id(), emails[3]->get_id()}));
  ASSERT_TRUE(boundaries.lowest && boundaries.highest);
  EXPECT_TRUE(boundaries.lowest->equal_to(*emails[1]->get_id()));
  EXPECT_TRUE(boundaries.highest->equal_to(*emails[2]->get_id()));
  run(move->revoke_async());
  close(inbox);

  // Also while the folder is closed.
  boundaries = run(inbox->find_boundaries_async({emails[0]->get_id(), emails[3]->get_id()}));
  ASSERT_TRUE(boundaries.lowest && boundaries.highest);
  EXPECT_TRUE(boundaries.lowest->equal_to(*emails[0]->get_id()));
  EXPECT_TRUE(boundaries.highest->equal_to(*emails[3]->get_id()));
  boundaries = run(inbox->find_boundaries_async({elsewhere}));
  EXPECT_FALSE(boundaries.lowest);
  EXPECT_FALSE(boundaries.highest);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
