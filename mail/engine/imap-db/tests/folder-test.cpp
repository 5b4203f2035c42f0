// The local folder's lookups against a real store file whose location rows have gaps in their UIDs
// and a row marked for removal, and what its counts and stored STATUS data say.
#include "mail/engine/imap-db/folder.h"

#include <gtest/gtest.h>

#include "common/printf.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/location-sql.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/response/status-data.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;
using LF = Folder::ListFlags;

// A missing set and an empty one both come out as an empty vector, so tests that must see "no
// result" check the optional itself. The values keep the set's own iteration order, so comparisons
// such as {3, 7, 20} also rely on that order being ascending by UID.
std::vector<int64_t> values(const std::optional<Folder::UIDSet>& set) {
  std::vector<int64_t> out;
  if (set)
    for (const auto& uid : *set) out.push_back(uid->get_value());
  return out;
}

std::shared_ptr<Imap::UID> uid(int64_t v) { return Imap::UID::create(v); }

// INBOX holds messages 1..5 under UIDs 3, 7, 20, 21 (marked for removal) and 40; Archive holds
// message 6 under UID 3. Message n has flags "" (unread) for odd n and "\Seen" for even n.
struct GappedFolder : ::testing::Test {
  // Declared before the folders, so it is built first and destroyed last: the folder pointers are
  // released while the store still exists.
  StoreHarness h;
  std::shared_ptr<Folder> inbox, archive;
  void SetUp() override {
    inbox = h.folder("INBOX");
    archive = h.folder("Archive");
    // The fields value 512 is what the test with 1001 identifiers reads back as EmailField::FLAGS;
    // these rows claim no other group.
    for (int n = 1; n <= 6; n++)
      h.exec(Halcyra::format("INSERT INTO MessageTable (id, fields, flags) VALUES (%d, 512, '%s')", n,
                             n % 2 ? "" : "\\Seen"));
    // Message n takes uids[n - 1], so message 4 gets UID 21, the one row whose remove_marker is 1.
    // The gaps make a position differ from its UID.
    const int uids[] = {3, 7, 20, 21, 40};
    for (int n = 1; n <= 5; n++)
      h.exec(
          Halcyra::format("INSERT INTO MessageLocationTable (message_id, folder_id, ordering, remove_marker) "
                          "VALUES (%d, %lld, %d, %d)",
                          n, (long long)inbox->get_folder_id(), uids[n - 1], uids[n - 1] == 21));
    // Message 6 shares UID 3 with INBOX's message 1, so a lookup that left out the folder would
    // mix the two up. The marker is left to the column's default, which the lookups read as
    // unmarked.
    h.exec(Halcyra::format(
        "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (6, %lld, 3)",
        (long long)archive->get_folder_id()));
  }
};

TEST_F(GappedFolder, PositionsAndExtremesCountMarkedRows) {
  EXPECT_EQ(run(inbox->get_email_count_async(LF::NONE)), 4);
  EXPECT_EQ(run(inbox->get_email_count_async(LF::INCLUDE_MARKED_FOR_REMOVE)), 5);
  const int64_t expected[] = {3, 7, 20, 21, 40};
  // Positions start at 1, follow ascending UIDs and include the marked row: position 4 gives UID
  // 21, although the plain count is 4 and not 5. The message id equals the position because the
  // fixture numbers messages in UID order.
  for (int pos = 1; pos <= 5; pos++) {
    auto id = run(inbox->get_id_at_async(pos));
    ASSERT_TRUE(id) << pos;
    EXPECT_EQ(id->get_uid()->get_value(), expected[pos - 1]);
    EXPECT_EQ(id->get_message_id(), pos);
  }
  // A position past the last row gives an empty result, not an error.
  EXPECT_FALSE(run(inbox->get_id_at_async(6)));
  EXPECT_EQ(run(inbox->get_earliest_id_async())->get_uid()->get_value(), 3);
  auto latest = run(inbox->get_latest_id_async());
  EXPECT_EQ(latest->get_uid()->get_value(), 40);
  EXPECT_EQ(latest->get_message_id(), 5);
}

TEST_F(GappedFolder, RangesAndLookupsHonourTheRemoveMarker) {
  // The bounds come in descending order and still cover 3 to 21, both ends included. UID 21 is
  // then missing only because it is marked, as the next call with true shows.
  EXPECT_EQ(values(run(inbox->list_uids_by_range_async(uid(21), uid(3), false))),
            (std::vector<int64_t>{3, 7, 20}));
  EXPECT_EQ(values(run(inbox->list_uids_by_range_async(uid(3), uid(21), true))),
            (std::vector<int64_t>{3, 7, 20, 21}));
  // No row lies between 21 and 40. The answer is then no set at all, which values() could not tell
  // from an empty one.
  EXPECT_FALSE(run(inbox->list_uids_by_range_async(uid(22), uid(39), true)));

  EXPECT_FALSE(run(inbox->get_id_async(uid(21), LF::NONE)));
  EXPECT_EQ(run(inbox->get_id_async(uid(21), LF::INCLUDE_MARKED_FOR_REMOVE))->get_message_id(), 4);
  // These identifiers carry no UID, so the row is found by message id: 4 is the marked message, 2
  // lies under UID 7.
  EXPECT_FALSE(run(inbox->get_uid_async(EmailIdentifier::create(4, nullptr), LF::NONE)));
  EXPECT_EQ(run(inbox->get_uid_async(EmailIdentifier::create(2, nullptr), LF::NONE))->get_value(), 7);

  // Identifiers of another folder's message give nothing here.
  Folder::IdList ids{EmailIdentifier::create(1, nullptr), EmailIdentifier::create(6, nullptr),
                     EmailIdentifier::create(4, nullptr)};
  // Of messages 1, 6 and 4, only 1 counts: 6 is in Archive and 4 is marked. Identifiers that match
  // nothing are dropped without failing the call.
  EXPECT_EQ(values(run(inbox->get_uids_async(ids, LF::NONE))), (std::vector<int64_t>{3}));
  EXPECT_EQ(values(run(inbox->get_uids_async(ids, LF::INCLUDE_MARKED_FOR_REMOVE))),
            (std::vector<int64_t>{3, 21}));
  EXPECT_FALSE(run(inbox->get_uids_async({EmailIdentifier::create(6, nullptr)}, LF::NONE)));
  // The same list asked of Archive also gives UID 3, but this time it belongs to message 6.
  EXPECT_EQ(values(run(archive->get_uids_async(ids, LF::NONE))), (std::vector<int64_t>{3}));

  // UID 41 has no row and is left out, while the other two are still returned.
  auto found = run(inbox->get_ids_async({uid(7), uid(40), uid(41)}, LF::NONE));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
  // The key has no UID, so the match rests on message id 5, the one under UID 40.
  EXPECT_TRUE(found->count(EmailIdentifier::create(5, nullptr)));
}

TEST_F(GappedFolder, StatusDataAndCounts) {
  // The stored unread count of 2 differs on purpose from the rows: the unmarked messages 1, 3 and
  // 5 are unread, which would make 3. The unseen value checked below therefore has to come from
  // the column, while the message total is counted from the locations.
  h.exec(
      Halcyra::format("UPDATE FolderTable SET uid_next=41, uid_validity=NULL, unread_count=2 WHERE id=%lld",
                      (long long)inbox->get_folder_id()));
  auto status = run(inbox->fetch_status_data(LF::NONE));
  EXPECT_EQ(status->get_messages(), 4);
  EXPECT_EQ(status->get_unseen(), 2);
  EXPECT_EQ(status->get_uid_next()->get_value(), 41);
  // A NULL column reads back as a null pointer, not as a UID validity of 0.
  EXPECT_FALSE(status->get_uid_validity());
  EXPECT_EQ(run(inbox->fetch_status_data(LF::INCLUDE_MARKED_FOR_REMOVE))->get_messages(), 5);

  // After a count of -1 the column holds 0, so a negative total does not reach the store.
  run(inbox->update_remote_status_message_count(-1));
  EXPECT_EQ(h.count(Halcyra::format("SELECT last_seen_status_total FROM FolderTable WHERE id=%lld",
                                    (long long)inbox->get_folder_id())),
            0);
  // The STATUS total and the selected total have a column each, so 9 and 8 stand side by side. The
  // folder's properties end up with the selected total, 8.
  run(inbox->update_remote_status_message_count(9));
  run(inbox->update_remote_selected_message_count(8));
  EXPECT_EQ(
      h.rows(Halcyra::format("SELECT last_seen_status_total, last_seen_total FROM FolderTable WHERE id=%lld",
                             (long long)inbox->get_folder_id())),
      std::vector<std::string>{"9|8"});
  EXPECT_EQ(inbox->get_properties()->get_email_total(), 8);

  // The unread count never falls below 0.
  h.account->get_db()->exec_transaction(Db::TransactionType::RW, [&](Db::Connection& cx, const auto& c) {
    // The column still holds 2 here, so adding -5 would give -3 without the lower limit.
    inbox->do_add_to_unread_count(cx, -5, c);
    return Db::TransactionOutcome::COMMIT;
  });
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), 0);

  // The folder object keeps its id after its row is gone. The call must then fail with the
  // folder's name in the message, not answer with zero counts.
  h.exec(Halcyra::format("DELETE FROM MessageLocationTable; DELETE FROM FolderTable WHERE id=%lld",
                         (long long)inbox->get_folder_id()));
  EXPECT_EQ(error_of(inbox->fetch_status_data(LF::NONE)), "INBOX STATUS not found in database");
}

TEST_F(GappedFolder, FieldsOfManyIdentifiersAcrossChunks) {
  // 1001 identifiers: three read transactions; only this folder's unmarked messages answer.
  Folder::IdList ids;
  // Messages 1, 2, 3 and 5 answer, which makes the 4 entries expected below. Message 4 is marked,
  // 6 belongs to Archive, and 7 to 1001 have no row.
  for (int n = 1; n <= 1001; n++) ids.push_back(EmailIdentifier::create(n, nullptr));
  auto map = run(inbox->list_email_fields_by_id_async(ids, LF::NONE));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 4u);
  EXPECT_EQ(map->at(EmailIdentifier::create(5, nullptr)), EmailField::FLAGS);
  // An empty list of identifiers gives no map, not an empty one.
  EXPECT_FALSE(run(inbox->list_email_fields_by_id_async({}, LF::NONE)));
}

// Each lookup of a message's locations goes through the index on message_id, never through the
// folder's (folder_id, ordering) index that reads every location row of the folder.
TEST(LocalFolder, LocationLookupsByMessageUseTheMessageIndex) {
  StoreHarness h;
  h.folder("INBOX");
  const std::string queries[] = {LocationSql::FOR_ID, LocationSql::FOR_IDS, LocationSql::FOLDERS_FOR_IDS,
                                 LocationSql::DUPLICATE_CANDIDATES};
  for (const auto& sql : queries) {
    SCOPED_TRACE(sql);
    bool by_message = false;
    // EXPLAIN QUERY PLAN returns the steps SQLite would take without running the query. A query
    // can have several steps, so the two bans apply to each row, while the message index needs to
    // show up in just one of them.
    for (const auto& row : h.rows("EXPLAIN QUERY PLAN " + sql)) {
      EXPECT_EQ(row.find("MessageLocationTableFolderIDOrderingIndex"), std::string::npos) << row;
      // SQLite writes SCAN for a step that walks a whole table or index, and SEARCH for a keyed
      // lookup.
      EXPECT_EQ(row.find("SCAN MessageLocationTable"), std::string::npos) << row;
      by_message |= row.find("MessageLocationTableMessageIDIndex") != std::string::npos;
    }
    EXPECT_TRUE(by_message);
  }
}

TEST(LocalFolder, EmptyFolderAnswersNone) {
  StoreHarness h;
  auto folder = h.folder("Empty");
  EXPECT_EQ(run(folder->get_email_count_async(LF::NONE)), 0);
  EXPECT_FALSE(run(folder->get_id_at_async(1)));
  EXPECT_FALSE(run(folder->get_earliest_id_async()));
  EXPECT_FALSE(run(folder->get_latest_id_async()));
  EXPECT_FALSE(run(folder->list_uids_by_range_async(uid(1), uid(100), true)));
  EXPECT_FALSE(run(folder->get_ids_async({uid(1)}, LF::NONE)));
  // The folder's own row exists, so status data comes back with 0 messages. This differs from the
  // deleted folder above, where the call fails.
  EXPECT_EQ(run(folder->fetch_status_data(LF::NONE))->get_messages(), 0);
}

}  // namespace
}  // namespace Mirel::ImapDB

namespace Mirel::ImapDB {
namespace {

TEST(LocalFolder, ListFlagsFromTheEnginesOptions) {
  using F = FolderListFlags;
  // LOCAL_ONLY and FORCE_UPDATE have no counterpart among the list flags and drop out, so this
  // pair leaves nothing. The next case keeps its two list flags and loses only LOCAL_ONLY.
  EXPECT_EQ(Folder::from_folder_flags(F::LOCAL_ONLY | F::FORCE_UPDATE), Folder::ListFlags::NONE);
  EXPECT_EQ(Folder::from_folder_flags(F::INCLUDING_ID | F::OLDEST_TO_NEWEST | F::LOCAL_ONLY),
            Folder::ListFlags::INCLUDING_ID | Folder::ListFlags::OLDEST_TO_NEWEST);
}

}  // namespace
}  // namespace Mirel::ImapDB
