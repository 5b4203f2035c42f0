// Listing and fetching from a local folder of stored emails whose UIDs have gaps and some of which are
// marked for removal; then the flag, detach and remove-marker operations and the unread count they keep.
#include <gtest/gtest.h>

#include <climits>

#include "common/printf.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flag.h"
#include "mail/engine/imap/message/message-flags.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;
using LF = Folder::ListFlags;

// A missing list and an empty one both come out as an empty vector, so tests that care about the
// difference check the optional itself. The emails' identifiers must carry a UID, as it is read
// without a check.
std::vector<int64_t> uids_of(const std::optional<Folder::EmailList>& emails) {
  std::vector<int64_t> out;
  if (emails)
    for (const auto& e : *emails)
      out.push_back(std::dynamic_pointer_cast<EmailIdentifier>(e->get_id())->get_uid()->get_value());
  return out;
}

// Both ends are included and the sign of step gives the direction: range(60, 22, -2) is 60, 58 and
// so on down to 22, twenty values. step must not be 0.
std::vector<int64_t> range(int64_t from, int64_t to, int64_t step) {
  std::vector<int64_t> out;
  for (int64_t v = from; step > 0 ? v <= to : v >= to; v += step) out.push_back(v);
  return out;
}

// 30 stored emails under the even UIDs 2..60, the odd-numbered ones unread.
struct StoredFolder : ::testing::Test {
  // Declared before the folder, so it is destroyed after it.
  StoreHarness h;
  std::shared_ptr<Folder> inbox;
  std::map<int64_t, std::shared_ptr<EmailIdentifier>> ids;
  void SetUp() override {
    inbox = h.folder("INBOX");
    // Takes out the pause between chunks, so that listings do not slow the tests down.
    inbox->set_chunk_pause_ms(0);
    std::vector<std::shared_ptr<Email>> emails;
    // Email n gets UID 2n and is unread when n is odd, so UIDs 2, 6, 10, 14 and so on are the 15
    // unread ones. The numbers in later checks rest on this: UID 20 is n = 10, with the subject
    // "message 10".
    for (int n = 1; n <= 30; n++)
      emails.push_back(make_email(2 * n, plain_message(n), n % 2 == 0,
                                  Halcyra::format("01-Dec-2026 10:%02d:00 +0000", n)));
    run(inbox->create_or_merge_email_async(emails));
    // Collected after the emails are stored, because the tests use the message ids in these
    // identifiers to address rows of MessageTable.
    for (const auto& e : emails) {
      auto id = std::dynamic_pointer_cast<EmailIdentifier>(e->get_id());
      ids[id->get_uid()->get_value()] = id;
    }
  }
  // Throws for a UID that was not stored, so a typing error in a test shows at once.
  std::shared_ptr<EmailIdentifier> id(int64_t uid) { return ids.at(uid); }
  // The count as stored in the database. Tests read it next to unread_props, the count the folder
  // object holds, to see that the two move together.
  int unread_row() { return h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"); }
  int unread_props() { return inbox->get_properties()->get_email_unread(); }
};

TEST_F(StoredFolder, ListingByIdInBothDirections) {
  // With no start the listing begins at the newest email, or at the oldest with OLDEST_TO_NEWEST.
  // A given start is itself left out unless INCLUDING_ID is set, so from UID 10 three emails are
  // 8, 6 and 4, or 10, 8 and 6.
  struct Case {
    std::shared_ptr<EmailIdentifier> start;
    int count;
    LF flags;
    std::vector<int64_t> uids;
  } cases[] = {
      {nullptr, 20, LF::NONE, range(60, 22, -2)},
      {nullptr, 20, LF::OLDEST_TO_NEWEST, range(2, 40, 2)},
      {id(10), 3, LF::NONE, {8, 6, 4}},
      {id(10), 3, LF::INCLUDING_ID, {10, 8, 6}},
      {id(10), 2, LF::OLDEST_TO_NEWEST, {12, 14}},
      {id(2), 5, LF::NONE, {}},
      {nullptr, 0, LF::NONE, {}},
      {nullptr, INT_MAX, LF::OLDEST_TO_NEWEST, range(2, 60, 2)},
  };
  for (const auto& c : cases) {
    auto got = run(inbox->list_email_by_id_async(c.start, c.count, EmailField::FLAGS, c.flags));
    EXPECT_EQ(uids_of(got), c.uids) << (c.start ? c.start->to_string() : "none") << " " << c.count;
    // When nothing matches the answer is no list at all, not a list of length 0. Callers may rely
    // on that.
    if (c.uids.empty()) {
      EXPECT_FALSE(got);
    }
  }
}

TEST_F(StoredFolder, RangesSparseSetsAndTheRemoveMarker) {
  // From here on UID 8 is marked for removal, and a listing without INCLUDE_MARKED_FOR_REMOVE
  // passes over it.
  run(inbox->mark_removed_async(Folder::IdList{id(8)}, true));
  EXPECT_EQ(uids_of(run(inbox->list_email_by_range_async(id(4), id(12), EmailField::NONE, LF::NONE))),
            (std::vector<int64_t>{6, 10}));
  EXPECT_EQ(uids_of(run(inbox->list_email_by_range_async(id(4), id(12), EmailField::NONE,
                                                         LF::INCLUDING_ID | LF::INCLUDE_MARKED_FOR_REMOVE))),
            (std::vector<int64_t>{4, 6, 8, 10, 12}));
  // A range given the wrong way round is not turned about; it matches nothing.
  EXPECT_FALSE(run(inbox->list_email_by_range_async(id(12), id(4), EmailField::NONE, LF::INCLUDING_ID)));
  EXPECT_EQ(uids_of(run(inbox->list_email_by_uid_range_async(Imap::UID::create(6), Imap::UID::create(6),
                                                             EmailField::NONE, LF::INCLUDING_ID))),
            std::vector<int64_t>{6});
  // The range 6 to 6 without its ends has nothing inside it.
  EXPECT_FALSE(run(inbox->list_email_by_uid_range_async(Imap::UID::create(6), Imap::UID::create(6),
                                                        EmailField::NONE, LF::NONE)));
  // The ends need not be UIDs of stored emails: between 5 and 11 lie 6, 8 and 10, and 8 is marked.
  EXPECT_EQ(uids_of(run(inbox->list_email_by_uid_range_async(Imap::UID::create(5), Imap::UID::create(11),
                                                             EmailField::NONE, LF::NONE))),
            (std::vector<int64_t>{6, 10}));
  // The ids are given as 30, 8, 2 but come back by rising UID, with the marked one missing.
  EXPECT_EQ(
      uids_of(run(inbox->list_email_by_sparse_id_async({id(30), id(8), id(2)}, EmailField::NONE, LF::NONE))),
      (std::vector<int64_t>{2, 30}));
  EXPECT_FALSE(run(inbox->list_email_by_sparse_id_async({EmailIdentifier::create(999, nullptr)},
                                                        EmailField::NONE, LF::NONE)));
  // To a plain fetch a marked email is as good as absent, and gives the same error as one the
  // folder never had.
  EXPECT_EQ(error_of(inbox->fetch_email_async(id(8), EmailField::FLAGS, LF::NONE)),
            "No message ID " + id(8)->to_string() + " in folder INBOX");
  EXPECT_TRUE(run(inbox->fetch_email_async(id(8), EmailField::FLAGS, LF::INCLUDE_MARKED_FOR_REMOVE)));
  // A bare listing carries only identifiers.
  auto bare = run(inbox->list_email_by_id_async(nullptr, 1, EmailField::NONE, LF::NONE));
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)[0]->get_fields(), EmailField::NONE);
}

TEST_F(StoredFolder, IncompleteRowsAreReportedNotEmpty) {
  // All 30 rows are complete at first, so there is nothing to report.
  EXPECT_FALSE(run(inbox->list_email_by_id_async(nullptr, INT_MAX, EmailField::FLAGS, LF::ONLY_INCOMPLETE)));
  // fields is a bit mask of the groups a row holds. Clearing the BODY bit alone makes the row
  // count as incomplete, though its body text is still in the table.
  h.exec(Halcyra::format("UPDATE MessageTable SET fields = %u WHERE id = %lld",
                         unsigned(EmailField::ALL & ~EmailField::BODY), (long long)id(20)->get_message_id()));
  EXPECT_EQ(
      uids_of(run(inbox->list_email_by_id_async(nullptr, INT_MAX, EmailField::FLAGS, LF::ONLY_INCOMPLETE))),
      std::vector<int64_t>{20});
  auto err = error_of(inbox->fetch_email_async(id(20), EmailField::BODY | EmailField::SUBJECT, LF::NONE));
  // The numbers are hexadecimal masks: SUBJECT is 10h and BODY 40h, so both together require 50h
  // while the row offers 10h.
  EXPECT_EQ(err, Halcyra::format("Message %s in folder INBOX only fulfills 10h fields (required: 50h)",
                                 id(20)->to_string().c_str()));
  auto partial =
      run(inbox->fetch_email_async(id(20), EmailField::BODY | EmailField::SUBJECT, LF::PARTIAL_OK));
  // With PARTIAL_OK the email comes with the groups that were both asked for and present, and its
  // fields say which those are.
  EXPECT_EQ(partial->get_fields(), EmailField::SUBJECT);
  EXPECT_EQ(partial->get_subject()->get_value(), "message 10");
  // Inside a listing an incomplete email is dropped, the others come.
  EXPECT_EQ(uids_of(run(inbox->list_email_by_uid_range_async(Imap::UID::create(18), Imap::UID::create(22),
                                                             EmailField::ALL, LF::INCLUDING_ID))),
            (std::vector<int64_t>{18, 22}));
}

// A listing long enough for its chunks to run side by side (a body makes chunks of ten): the emails
// come in the locations' order either way, an incomplete one in the middle is dropped alone, and a
// cancelled listing fails instead of answering part of the folder.
TEST(LocalFolderListing, ChunksSideBySideKeepTheOrder) {
  StoreHarness h;
  auto inbox = h.folder("INBOX");
  inbox->set_chunk_pause_ms(0);
  std::vector<std::shared_ptr<Email>> emails;
  // UIDs 3, 6 and so on up to 285. With ten emails to a chunk, 95 make ten chunks, the last
  // holding five.
  for (int n = 1; n <= 95; n++) emails.push_back(make_email(3 * n, plain_message(n)));
  run(inbox->create_or_merge_email_async(emails));
  // A location's ordering is the email's UID, so this takes the body bit from UID 150, the 50th of
  // the 95, well inside the listing.
  h.exec(
      Halcyra::format("UPDATE MessageTable SET fields = %u WHERE id = (SELECT message_id FROM "
                      "MessageLocationTable WHERE ordering = 150)",
                      unsigned(EmailField::ALL & ~EmailField::BODY)));
  std::vector<int64_t> newest_first;
  // The order expected is the full descending one with UID 150 cut out, which leaves 94 emails;
  // chunks finishing out of turn would show as a difference.
  for (int64_t uid = 285; uid >= 3; uid -= 3)
    if (uid != 150) newest_first.push_back(uid);
  const auto fields = EmailField::BODY | EmailField::DATE;
  EXPECT_EQ(uids_of(run(inbox->list_email_by_id_async(nullptr, INT_MAX, fields, LF::NONE))), newest_first);
  std::vector<int64_t> oldest_first(newest_first.rbegin(), newest_first.rend());
  EXPECT_EQ(uids_of(run(inbox->list_email_by_id_async(nullptr, INT_MAX, fields, LF::OLDEST_TO_NEWEST))),
            oldest_first);
  // Cancelled before the listing starts, so the outcome does not depend on timing. An empty error
  // text would mean that the listing had answered.
  auto cancelled = Gio::Cancellable::create();
  cancelled->cancel();
  EXPECT_NE(error_of(inbox->list_email_by_id_async(nullptr, INT_MAX, fields, LF::NONE, cancelled)), "");
}

// A row that lacks a group still lists, with PARTIAL_OK, every group stored after it with its own
// values; its neighbours in the chunk keep theirs.
TEST_F(StoredFolder, APartialRowListsTheGroupsItHas) {
  // One group at a time is taken from UID 20 while its neighbours 18 and 22 stay whole. If reading
  // a row lost its place at a missing group, the values after it would be wrong.
  for (EmailField missing : {EmailField::DATE, EmailField::ORIGINATORS, EmailField::RECEIVERS,
                             EmailField::REFERENCES, EmailField::SUBJECT}) {
    SCOPED_TRACE(unsigned(missing));
    h.exec(Halcyra::format("UPDATE MessageTable SET fields = %u WHERE id = %lld", unsigned(EmailField::ALL & ~missing),
                           (long long)id(20)->get_message_id()));
    auto got = run(inbox->list_email_by_uid_range_async(Imap::UID::create(18), Imap::UID::create(22), EmailField::ALL,
                                                        LF::INCLUDING_ID | LF::PARTIAL_OK));
    ASSERT_EQ(uids_of(got), (std::vector<int64_t>{18, 20, 22}));
    for (int i = 0; i < 3; i++) {
      const auto& email = (*got)[i];
      // UIDs 18, 20 and 22 were made as emails 9, 10 and 11, whose numbers appear in their texts.
      const int n = 9 + i;
      EXPECT_EQ(email->get_fields(), i == 1 ? EmailField::ALL & ~missing : EmailField::ALL);
      // Left out for all three emails in the round that takes the subject away, as the middle one
      // then has none to read. The sender check below works likewise.
      if (missing != EmailField::SUBJECT) {
        EXPECT_EQ(email->get_subject()->get_value(), Halcyra::format("message %d", n));
      }
      if (missing != EmailField::ORIGINATORS) {
        EXPECT_EQ(email->get_from()->get(0)->get_address(), Halcyra::format("sender%d@example.org", n));
      }
      // Flags and body are in no round the missing group, so they must be there each time.
      ASSERT_TRUE(email->get_email_flags());
      EXPECT_EQ(email->get_email_flags()->is_unread(), n % 2 == 1);
      EXPECT_NE(email->get_body()->get_buffer()->to_string().find(Halcyra::format("body %d text", n)), std::string::npos);
    }
    h.exec(Halcyra::format("UPDATE MessageTable SET fields = %u WHERE id = %lld", unsigned(EmailField::ALL),
                           (long long)id(20)->get_message_id()));
  }
}

TEST_F(StoredFolder, MarkingKeepsTheUnreadCount) {
  // The 15 emails with odd n.
  ASSERT_EQ(unread_row(), 15);
  std::vector<Folder::UnreadMap> signals;
  inbox->signal_unread_updated().connect([&](const Folder::UnreadMap& m) { signals.push_back(m); });
  auto unread = EmailFlags::create_with(EmailFlags::get_UNREAD());
  // UIDs 2, 6, 10 are unread; 4 is read. An email the folder does not hold is neither read nor written.
  auto stranger = ImapDB::EmailIdentifier::create(999999, Imap::UID::create(999));
  // The second argument is the flags to add, the third the flags to remove. Taking UNREAD away
  // marks the emails read, which brings the count from 15 to 12.
  auto marked = run(inbox->mark_email_async({id(2), id(6), id(10), stranger}, nullptr, unread));
  ASSERT_EQ(marked.before.size(), 3u);
  ASSERT_EQ(marked.after.size(), 3u);
  for (const auto& [key, before] : marked.before) {
    EXPECT_TRUE(before->is_unread()) << key->to_string();
    EXPECT_FALSE(marked.after.at(key)->is_unread()) << key->to_string();
  }
  EXPECT_FALSE(marked.before.count(stranger));
  EXPECT_EQ(unread_row(), 12);
  EXPECT_EQ(unread_props(), 12);
  // One signal covers the whole call, with an entry for each email; the value tells whether it is
  // unread now.
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].size(), 3u);
  for (const auto& [key, now_unread] : signals[0]) EXPECT_FALSE(now_unread);
  auto stored = h.rows(
      Halcyra::format("SELECT flags FROM MessageTable WHERE id=%lld", (long long)id(2)->get_message_id()));
  // What is stored are IMAP flags, which have no unread flag: read is the presence of Seen, so
  // removing UNREAD must add it.
  EXPECT_TRUE(Imap::MessageFlags::deserialize(stored.at(0))->contains(*Imap::MessageFlag::get_SEEN()))
      << stored[0];

  run(inbox->mark_email_async({id(14)}, unread, nullptr));  // already unread
  EXPECT_EQ(signals.size(), 1u);
  // The same flag is both added and removed. The removal has the last word, so the email ends read
  // and the count stays at 12.
  marked = run(inbox->mark_email_async({id(4)}, unread, unread));  // read: ends read
  EXPECT_FALSE(marked.before.at(id(4))->is_unread());
  EXPECT_FALSE(marked.after.at(id(4))->is_unread());
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_FALSE(signals[1].begin()->second);
  EXPECT_EQ(unread_row(), 12);

  // Setting flags: one read email turns unread and one unread turns read.
  auto seen = Imap::MessageFlags::create();
  seen->add(Imap::MessageFlag::get_SEEN());
  // Replaces the flags outright. Without Seen UID 4 becomes unread, with it UID 14 becomes read:
  // 12 + 1 - 1 = 12. This call sends no unread signal, so there are still two.
  run(inbox->set_email_flags_async({{id(4), Imap::EmailFlags::create(Imap::MessageFlags::create())},
                                    {id(14), Imap::EmailFlags::create(seen)}}));
  EXPECT_EQ(unread_row(), 12);
  EXPECT_EQ(signals.size(), 2u);
  // An id the folder does not hold is missing from the answer rather than causing an error.
  auto flags = run(inbox->get_email_flags_async({id(4), id(14), EmailIdentifier::create(999, nullptr)}));
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->size(), 2u);
  EXPECT_TRUE(flags->at(id(4))->is_unread());
  EXPECT_FALSE(flags->at(id(14))->is_unread());
}

TEST_F(StoredFolder, DetachingAndRemoveMarkers) {
  ASSERT_EQ(unread_row(), 15);
  // Marking two unread emails takes them out of the count; only changed markers are reported.
  auto marked = run(inbox->mark_removed_async(Folder::IdList{id(2), id(6), id(4)}, true));
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->size(), 3u);
  // UID 4 was already read, so marking the three lowers the count by two: 15 - 2 = 13.
  EXPECT_EQ(unread_row(), 13);
  EXPECT_EQ(unread_props(), 13);
  // UID 2 already has the marker. Nothing changes, so there is no answer.
  EXPECT_FALSE(run(inbox->mark_removed_async(Folder::IdList{id(2)}, true)));
  EXPECT_EQ(run(inbox->get_marked_for_remove_count_async()), 3);
  EXPECT_EQ(run(inbox->get_marked_ids_async())->size(), 3u);
  // A removal-marked email has no flags here to read.
  auto flags = run(inbox->get_email_flags_async({id(2), id(8)}));
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->size(), 1u);
  EXPECT_TRUE(flags->count(id(8)));

  // Undoing brings them back.
  run(inbox->mark_removed_async(Folder::IdList{id(2)}, false));
  EXPECT_EQ(unread_row(), 14);
  // The ids passed are the ones whose markers stay. Of the marked UIDs 4 and 6, UID 6 is freed and
  // raises the count from 14 to 15, while 4 remains marked.
  run(inbox->clear_remove_markers_async(Folder::IdList{id(4)}));
  EXPECT_EQ(unread_row(), 15);
  EXPECT_EQ(unread_props(), 15);
  auto still = run(inbox->get_marked_ids_async());
  ASSERT_TRUE(still);
  EXPECT_EQ(still->size(), 1u);
  EXPECT_TRUE(still->count(id(4)));

  // Detaching: a marked unread email leaves the count alone; unread unmarked ones lower it.
  run(inbox->mark_removed_async(Folder::IdList{id(10)}, true));
  EXPECT_EQ(unread_row(), 14);
  // UID 10 left the count when it was marked, 15 to 14, and must not be taken off a second time
  // when it is detached.
  EXPECT_TRUE(run(inbox->detach_single_email_async(id(10))));
  EXPECT_EQ(unread_row(), 14);
  EXPECT_EQ(error_of(inbox->detach_single_email_async(id(10))),
            "Message " + id(10)->to_string() + " cannot be removed from INBOX: not found");
  run(inbox->mark_removed_async(Folder::IdList{id(14)}, true));
  // UIDs 18 and 22 are unread and unmarked and lower the count by two. UID 14 was already taken
  // off by its marker, so the count goes 14, 13, 11.
  run(inbox->detach_multiple_emails_async({id(18), id(22), id(14)}));
  EXPECT_EQ(unread_row(), 11);
  // Four of the 30 are detached by now: 10, 14, 18 and 22.
  EXPECT_EQ(run(inbox->get_email_count_async(LF::INCLUDE_MARKED_FOR_REMOVE)), 26);
  run(inbox->detach_all_emails_async());
  EXPECT_EQ(run(inbox->get_email_count_async(LF::INCLUDE_MARKED_FOR_REMOVE)), 0);
  // Detaching takes emails out of the folder but leaves the message rows themselves in place.
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), 30);
  // No list of ids stands for the whole folder, which is empty now, so no marker changes.
  EXPECT_FALSE(run(inbox->mark_removed_async(std::nullopt, true)));
}

TEST_F(StoredFolder, MarkingReachesEveryFolderHoldingTheMessage) {
  auto archive = h.folder("Archive");
  // The same content and date as email 2 of the inbox, there under UID 4. The store must recognise
  // it and keep one message with two locations, which the next check confirms.
  auto copy = make_email(500, plain_message(2), true, "01-Dec-2026 10:02:00 +0000");
  run(archive->create_or_merge_email_async({copy}));
  ASSERT_EQ(std::dynamic_pointer_cast<EmailIdentifier>(copy->get_id())->get_message_id(),
            id(4)->get_message_id());
  ASSERT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='Archive'"), 0);
  // Marked unread through the inbox alone, although the flags belong to the message that both
  // folders share.
  run(inbox->mark_email_async({id(4)}, EmailFlags::create_with(EmailFlags::get_UNREAD()), nullptr));
  // The counts of other folders are brought up to date after the call itself, so they can be
  // checked only once those updates are done.
  run(h.account->wait_for_unread_updates());
  EXPECT_EQ(unread_row(), 16);
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='Archive'"), 1);
  // The open Archive folder object must follow as well, not just its row in the database.
  EXPECT_EQ(archive->get_properties()->get_email_unread(), 1);
}

}  // namespace
}  // namespace Mirel::ImapDB
