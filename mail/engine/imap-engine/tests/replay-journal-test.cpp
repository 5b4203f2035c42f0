// The replay journal's file: what one run records the next run reads back in order, and a record that
// cannot be read is set aside without a crash.
#include "mail/engine/imap-engine/replay-journal.h"

#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Kind = ReplayJournal::Kind;

TEST(ReplayJournalTest, EntriesSurviveAReopenInOrderAndOnlyTheLeftOnesAreInherited) {
  auto path = Halcyra::Test::make_temp_subdir("journal") + "/replay-journal";
  auto journal = ReplayJournal::open(path);
  EXPECT_TRUE(journal->get_entries().empty());
  ReplayJournal::Entry mark;
  mark.kind = Kind::MARK;
  mark.folder = {"", "Lists;odd [name]", "sub"};
  mark.uid_validity = 4294967295;
  mark.uids = {1, 7, 4294967295};
  mark.flags_to_add = {"FLAGGED"};
  mark.flags_to_remove = {"UNREAD", "$label;1"};
  auto first = journal->add(mark);
  ReplayJournal::Entry move;
  move.kind = Kind::MOVE;
  move.folder = {"", "INBOX"};
  move.destination = {"", "Archive"};
  move.uid_validity = 9;
  move.uids = {3};
  move.copied = {2};
  auto second = journal->add(move);
  ReplayJournal::Entry remove;
  remove.kind = Kind::REMOVE;
  remove.folder = {"", "INBOX"};
  remove.uid_validity = 9;
  remove.uids = {5};
  auto third = journal->add(remove);
  // The operation of this run is still running: only entries of an earlier run or released ones are
  // the replay's.
  EXPECT_TRUE(journal->get_inherited().empty());
  journal->release(third);
  ASSERT_EQ(journal->get_inherited().size(), 1u);
  journal->remove(second);

  auto again = ReplayJournal::open(path);
  auto entries = again->get_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, first);
  EXPECT_EQ(entries[0].kind, Kind::MARK);
  EXPECT_EQ(entries[0].folder, mark.folder);
  EXPECT_EQ(entries[0].uid_validity, mark.uid_validity);
  EXPECT_EQ(entries[0].uids, mark.uids);
  EXPECT_EQ(entries[0].flags_to_add, mark.flags_to_add);
  EXPECT_EQ(entries[0].flags_to_remove, mark.flags_to_remove);
  EXPECT_EQ(entries[1].id, third);
  EXPECT_EQ(entries[1].kind, Kind::REMOVE);
  EXPECT_EQ(again->get_inherited().size(), 2u);
  // New ids never reuse one still recorded.
  EXPECT_GT(again->add(remove), third);

  // Emptied, the file goes.
  auto left = again->get_entries();
  for (auto& entry : left) again->remove(entry.id);
  EXPECT_FALSE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
}

TEST(ReplayJournalTest, AnUnreadableRecordIsSetAsideAndTheJournalStartsEmpty) {
  Halcyra::Test::LogCapture::install(true);
  const char* records[] = {
      "not a key file",
      "[1]\nkind=explode\nfolder=;INBOX;\nuidvalidity=1\nuids=1\n",
      "[1]\nkind=mark\nfolder=;INBOX;\nuidvalidity=1\nuids=1,-2\n",
      "[1]\nkind=move\nfolder=;INBOX;\nuidvalidity=1\nuids=1\n",
      "[x]\nkind=mark\nfolder=;INBOX;\nuidvalidity=1\nuids=1\n",
  };
  for (auto* record : records) {
    auto path = Halcyra::Test::make_temp_subdir("journal") + "/replay-journal";
    Glib::file_set_contents(path, record);
    auto journal = ReplayJournal::open(path);
    EXPECT_TRUE(journal->get_entries().empty()) << record;
    EXPECT_TRUE(Glib::file_test(path + ".broken", Glib::FILE_TEST_EXISTS)) << record;
    EXPECT_FALSE(Glib::file_test(path, Glib::FILE_TEST_EXISTS)) << record;
  }
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
