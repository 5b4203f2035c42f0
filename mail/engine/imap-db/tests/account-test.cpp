// The local account store on a real store file: open and close, the duplicate-INBOX clean-up, folder
// rows cloned from server folders, listing and fetching through the folder cache, deleting, STATUS
// results, and unread changes carried to the other folders holding a message.
#include "mail/engine/imap-db/account.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

// The six numbers come back out in different places. In the clone test 7 is stored as
// last_seen_total, 12 as last_seen_status_total, 3 as unread_count, 99 as uid_validity and 50 as
// uid_next. The SELECT and STATUS tests pass -1 for the count that their kind of result does not
// bring.
std::shared_ptr<Imap::Folder> server_folder(const std::string& mailbox, int select_count, int status_count,
                                            int unseen, int64_t validity, int64_t uid_next) {
  auto props = Imap::FolderProperties::create(
      select_count, 0, 1, Imap::UIDValidity::create(validity), Imap::UID::create(uid_next),
      Imap::MailboxAttributes::deserialize(std::string("\\HasNoChildren")));
  props->set_status_message_count(status_count, true);
  props->set_status_unseen(unseen);
  return std::make_shared<Imap::Folder>(path(mailbox), nullptr, props, nullptr);
}

// Sorted by full path, so the comparisons do not depend on the order in which the account lists
// its folders.
std::vector<std::string> names(const Account::FolderList& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders) out.push_back(f->get_path()->to_string());
  std::sort(out.begin(), out.end());
  return out;
}

// The harness hands over an account that is already open, which is why the first step here is a
// second open that must fail.
TEST(LocalAccount, OpenCloseAndReopen) {
  StoreHarness h;
  // The lambda turns the thrown error into a value. If the open went through, it would return an
  // empty Glib::Error, which does not match ALREADY_OPEN, so a missing exception fails the check
  // too.
  EXPECT_TRUE(is_engine_error(
      [&] {
        try {
          Halcyra::Test::run_task(h.account->open_async(Gio::File::create_for_path(h.dir), {}));
        } catch (const Glib::Error& e) {
          return e;
        }
        return Glib::Error();
      }(),
      EngineError::ALREADY_OPEN));
  // Kept past the close, to show below that reopening makes a new database object instead of
  // reviving this one.
  auto first_db = h.account->get_db();
  EXPECT_TRUE(first_db->get_is_open());
  h.close();
  // Between close and open a call on the account ends in an error with this text; it does not
  // answer false for a folder that cannot be looked up.
  EXPECT_EQ(error_of(h.account->folder_exists_async(path("INBOX"))), "Database not open");
  h.open();
  EXPECT_NE(h.account->get_db(), first_db);
  Glib::RefPtr<Gio::File> db_file, attachments;
  // Static, so the locations follow from the account folder alone and no open account is needed.
  // Both results come back through the reference arguments.
  Account::get_imap_db_storage_locations(Gio::File::create_for_path(h.dir), db_file, attachments);
  EXPECT_EQ(db_file->get_path(), h.dir + "/mirel.db");
  EXPECT_EQ(attachments->get_path(), h.dir + "/attachments");
}

// Two accounts of the process over one store file (two account folders linked to one): the second
// open is refused, naming the account that holds the file, until that one closes.
TEST(LocalAccount, StoreFileHeldByAnotherAccountIsRefused) {
  StoreHarness h;
  const std::string link = Halcyra::Test::temp_dir() + "/linked-account";
  // The link gives the second account a different path text for the same file, so the refusal
  // cannot rest on comparing the two paths as they were passed in.
  std::filesystem::create_directory_symlink(h.dir, link);
  auto info = AccountInformation::create();
  info->set_email(std::string("second@example.org"));
  info->set_imap_credentials(Credentials::create(std::string("second"), std::string("secret")));
  auto second = Account::create(info);
  // Called twice, before and after the first account closes. An empty error stands for an open
  // that succeeded.
  auto open_second = [&] {
    try {
      Halcyra::Test::run_task(
          second->open_async(Gio::File::create_for_path(link), Gio::File::create_for_path(link + "/schema")));
    } catch (const Glib::Error& e) {
      return e;
    }
    return Glib::Error();
  };
  // Glib::Error converts to false when it holds nothing. The ASSERT that follows ends the test in
  // that case, before the code and text of an absent error are read.
  auto refused = open_second();
  ASSERT_TRUE(refused) << "opened";
  EXPECT_TRUE(is_engine_error(refused, EngineError::ALREADY_OPEN)) << refused.what();
  EXPECT_NE(refused.what().raw().find("already open for account " + std::string(OWNER)), std::string::npos)
      << refused.what();
  // A refused open must leave the second account closed and must not disturb the one that holds
  // the file.
  EXPECT_FALSE(second->is_open());
  EXPECT_TRUE(h.account->is_open());

  h.close();
  // The same Account object is used again: a refused open leaves nothing behind that would block a
  // later attempt.
  EXPECT_FALSE(open_second());
  EXPECT_TRUE(second->is_open());
  Halcyra::Test::run_task(second->close_async());
}

TEST(LocalAccount, OpenRemovesInexactInboxRows) {
  StoreHarness h;
  // Rows 2 and 3 are top-level spellings of INBOX in other case, and row 5 has such a name below
  // Work. Message 1 lies in rows 1, 2 and 3, so the clean-up also has location rows to deal with.
  h.exec(
      "INSERT INTO FolderTable (id, name) VALUES (1, 'INBOX'), (2, 'Inbox'), (3, 'inbox'), (4, 'Work');"
      "INSERT INTO FolderTable (id, name, parent_id) VALUES (5, 'Inbox', 4);"
      "INSERT INTO MessageTable (id, fields) VALUES (1, 0);"
      "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (1, 1, 1), (1, 2, 1), (1, "
      "3, 2)");
  // The clean-up runs while opening, so rows written into an open store are looked at only after a
  // close and reopen.
  h.close();
  h.open();
  // Rows 2 and 3 go. Row 5 stays, because the special treatment of the name applies at the top
  // level and not to a child of another folder.
  EXPECT_EQ(h.rows("SELECT id, name FROM FolderTable ORDER BY id"),
            (std::vector<std::string>{"1|INBOX", "4|Work", "5|Inbox"}));
  // The locations in the removed folders go with them: three rows for message 1 become one, in
  // folder 1.
  EXPECT_EQ(h.rows("SELECT folder_id FROM MessageLocationTable"), std::vector<std::string>{"1"});
  // One added later is never listed.
  h.exec("INSERT INTO FolderTable (name) VALUES ('iNbOx')");
  // The 'iNbOx' row is still in the table here, since no open has run after it was added; the
  // listing itself has to skip it. Below Work the name 'Inbox' is an ordinary one and is listed.
  EXPECT_EQ(names(run(h.account->list_folders_async(nullptr))), (std::vector<std::string>{"INBOX", "Work"}));
  EXPECT_EQ(names(run(h.account->list_folders_async(path("Work")))), std::vector<std::string>{"Work/Inbox"});
}

TEST(LocalAccount, CloneCreatesAncestorsAndStoresTheServerValues) {
  StoreHarness h;
  run(h.account->clone_folder_async(server_folder("A/B/C", 7, 12, 3, 99, 50)));
  // The LEFT JOIN keeps A in the result although it has no parent. Ordering by id also shows that
  // ancestors are inserted before their children. A and B carry just a name and a parent, with
  // NULL totals and 0 unread; the server's values go to C alone.
  EXPECT_EQ(h.rows("SELECT f.name, p.name, f.last_seen_total, f.last_seen_status_total, f.uid_validity, "
                   "f.uid_next, f.attributes, f.unread_count FROM FolderTable f LEFT JOIN FolderTable p ON "
                   "f.parent_id = p.id ORDER BY f.id"),
            (std::vector<std::string>{"A|NULL|NULL|NULL|NULL|NULL|NULL|0", "B|A|NULL|NULL|NULL|NULL|NULL|0",
                                      "C|B|7|12|99|50|\\HasNoChildren|3"}));
  // Read back through the account, the email total is the SELECT count 7 and not the STATUS count
  // 12, which stays available separately.
  auto c = run(h.account->fetch_folder_async(path("A/B/C")));
  EXPECT_EQ(c->get_properties()->get_email_total(), 7);
  EXPECT_EQ(c->get_properties()->get_status_messages(), 12);
  EXPECT_EQ(c->get_properties()->get_uid_validity()->get_value(), 99);
  EXPECT_TRUE(run(h.account->folder_exists_async(path("A/B"))));
  EXPECT_FALSE(run(h.account->folder_exists_async(path("A/X"))));

  // A path that has its row keeps it, with its values.
  run(h.account->clone_folder_async(server_folder("A/B/C", 1, 1, 1, 99, 51)));
  // B has a row merely because it was an ancestor of C. That is enough for it to be kept as it is,
  // so its unread count stays 0 and does not become 1.
  run(h.account->clone_folder_async(server_folder("A/B", 1, 1, 1, 99, 51)));
  EXPECT_EQ(h.rows("SELECT name, unread_count FROM FolderTable ORDER BY id"),
            (std::vector<std::string>{"A|0", "B|0", "C|3"}));
}

TEST(LocalAccount, ListingTakesTheTotalFromTheCountsItHas) {
  StoreHarness h;
  // A level without folders is reported as an error, not as an empty list, so callers have to
  // expect a throw from a fresh store.
  EXPECT_EQ(error_of(h.account->list_folders_async(nullptr)), "No local folders in root");
  h.exec(
      "INSERT INTO FolderTable (name, last_seen_total, last_seen_status_total) VALUES ('Zero', 0, 12), "
      "('Both', 7, 12), ('Null', NULL, NULL)");
  std::map<std::string, std::pair<int, int>> got;
  for (const auto& f : run(h.account->list_folders_async(nullptr)))
    got[f->get_path()->to_string()] = {f->get_properties()->get_email_total(),
                                       f->get_properties()->get_status_messages()};
  // A SELECT total above 0 wins, so Both gives 7. Zero has a SELECT total of 0 and falls back to
  // its STATUS total, 12. With both columns NULL the two counts read as 0.
  EXPECT_EQ(got, (std::map<std::string, std::pair<int, int>>{
                     {"Zero", {12, 12}}, {"Both", {7, 12}}, {"Null", {0, 0}}}));
  // The message names the folder whose children were asked for, and says "root" when no parent was
  // given.
  EXPECT_EQ(error_of(h.account->list_folders_async(path("Both"))), "No local folders in Both");
  EXPECT_EQ(error_of(h.account->fetch_folder_async(path("Missing"))), "Missing not found in local database");
}

TEST(LocalAccount, FetchedFolderIsCachedAndTakesTheServersPath) {
  StoreHarness h;
  auto first = h.folder("Work");
  auto again = run(h.account->fetch_folder_async(path("Work")));
  // This compares pointers: both calls must hand out the same Folder object, so that its users
  // share one set of properties. The listing below goes through the same cache.
  EXPECT_EQ(first, again);
  auto listed = run(h.account->list_folders_async(nullptr));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], first);
  // A path without a separator (rebuilt from rows) does not replace one that has it.
  auto bare = Imap::FolderRoot::create("Work", std::nullopt);
  // Paths with and without a separator count as the same key, so the lookup finds the cached
  // folder.
  EXPECT_EQ(run(h.account->fetch_folder_async(bare)), first);
  // The separator is optional in a path; it being set shows that the folder kept its first path
  // after the lookup with the bare one.
  EXPECT_TRUE(first->get_path()->get_root()->get_default_separator());
}

// The closed database is gone for good: after a reopen the folder handed out works on the new one.
TEST(LocalAccount, AfterAReopenFoldersWorkOnTheNewDatabase) {
  StoreHarness h;
  auto before = h.folder("Work");
  // A query through the folder before the close, so that it has really worked on the first
  // database.
  EXPECT_EQ(run(before->get_email_count_async(Folder::ListFlags::NONE)), 0);
  h.close();
  h.open();
  auto after = run(h.account->fetch_folder_async(path("Work")));
  // A folder still bound to the closed database would fail this check, and the count query after
  // it as well.
  EXPECT_EQ(after->get_db(), h.account->get_db());
  EXPECT_EQ(run(after->get_email_count_async(Folder::ListFlags::NONE)), 0);
  auto listed = run(h.account->list_folders_async(nullptr));
  ASSERT_EQ(listed.size(), 1u);
  // Listing and fetching share the cache after a reopen too, so both give the same object.
  EXPECT_EQ(listed[0], after);
}

TEST(LocalAccount, DeleteLeavesParentsAndForgetsTheDeletedFolder) {
  StoreHarness h;
  auto child = h.folder("Parent/Child");
  // Created after Child, so at the later delete Child does not have the highest row id. SQLite
  // normally gives a new row one more than the highest id, so the old id does not come back and
  // the comparison of ids below holds.
  h.folder("Parent/Sibling");
  // Parent still has children and is left alone. Deleting a path that has no row is not an error
  // either.
  run(h.account->delete_folder_async(path("Parent")));
  run(h.account->delete_folder_async(path("Nowhere")));
  // Parent, Child and Sibling; Parent got its row as the ancestor of the other two.
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM FolderTable"), 3);

  // The folder comes back under the same name with a new row: the store hands out a folder of that
  // row, and storing into it works.
  run(h.account->delete_folder_async(path("Parent/Child")));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM FolderTable"), 2);
  auto back = h.folder("Parent/Child");
  // The test still holds the old Child, so the object is alive and the account has to forget it on
  // delete. Otherwise the cache could hand it out again with the id of a deleted row.
  EXPECT_NE(back, child);
  EXPECT_NE(back->get_folder_id(), child->get_folder_id());
  auto created = run(back->create_or_merge_email_async({make_email(1, plain_message(1))}));
  EXPECT_EQ(created.size(), 1u);
  // The location has to carry the new folder id, not the one that went with the deleted row.
  EXPECT_EQ(h.count(Halcyra::format("SELECT COUNT(*) FROM MessageLocationTable WHERE folder_id=%lld",
                                    (long long)back->get_folder_id())),
            1);
}

TEST(LocalAccount, StatusResultsDiscountMessagesBeingRemoved) {
  for (bool discount : {true, false}) {
    StoreHarness h;
    auto folder = h.folder("INBOX");
    // Three messages, all marked for removal. Messages 1 and 2 are unread and message 3 is seen,
    // so the two discounts differ.
    for (int n = 1; n <= 3; n++) {
      h.exec(Halcyra::format("INSERT INTO MessageTable (id, fields, flags) VALUES (%d, 512, '%s')", n,
                             n == 3 ? "\\Seen" : ""));
      h.exec(
          Halcyra::format("INSERT INTO MessageLocationTable (message_id, folder_id, ordering, remove_marker) "
                          "VALUES (%d, %lld, %d, 1)",
                          n, (long long)folder->get_folder_id(), n));
    }
    run(h.account->update_folder_status_async(server_folder("INBOX", -1, 10, 5, 4, 11), true, discount));
    // The row takes the server's numbers unchanged in both rounds; the discount shows in the
    // folder's properties alone.
    EXPECT_EQ(h.rows("SELECT last_seen_status_total, unread_count, uid_validity, uid_next FROM FolderTable"),
              std::vector<std::string>{"10|5|4|11"});
    // With the discount the total is 10 - 3 = 7 and the unread count 5 - 2 = 3, since message 3
    // was already read. Without it the server's 10 and 5 stand.
    EXPECT_EQ(folder->get_properties()->get_email_total(), discount ? 7 : 10);
    EXPECT_EQ(folder->get_properties()->get_email_unread(), discount ? 3 : 5);
  }
}

TEST(LocalAccount, SelectResultsStoreCountsAndUidValues) {
  StoreHarness h;
  auto folder = h.folder("INBOX");
  run(h.account->update_folder_select_examine_async(server_folder("INBOX", 6, -1, 2, 8, 30)));
  // The result carries 2 unseen, yet unread_count stays 0: this update stores the total and the
  // UID values but not the unread count.
  EXPECT_EQ(h.rows("SELECT last_seen_total, uid_validity, uid_next, unread_count FROM FolderTable"),
            std::vector<std::string>{"6|8|30|0"});
  EXPECT_EQ(folder->get_properties()->get_email_total(), 6);
  EXPECT_EQ(folder->get_properties()->get_uid_next()->get_value(), 30);
}

TEST(LocalAccount, UnreadChangesReachTheOtherCachedFolders) {
  StoreHarness h;
  auto x = h.folder("X");
  auto y = h.folder("Y");
  auto z = h.folder("Z");
  h.folder("W");
  // Message 1 lies in X, Y, Z (marked for removal there) and in a folder never handed out; W does not
  // hold it.
  h.exec("INSERT INTO FolderTable (id, name) VALUES (100, 'Uncached')");
  h.exec("INSERT INTO MessageTable (id, fields) VALUES (1, 0)");
  h.exec(Halcyra::format(
      "INSERT INTO MessageLocationTable (message_id, folder_id, ordering, remove_marker) VALUES "
      "(1, %lld, 1, 0), (1, %lld, 1, 0), (1, %lld, 1, 1), (1, 100, 1, 0)",
      (long long)x->get_folder_id(), (long long)y->get_folder_id(), (long long)z->get_folder_id()));
  // Written straight to the table, past the folder objects, so the properties of Y and Z are set
  // to the same 2 by hand below.
  h.exec("UPDATE FolderTable SET unread_count = 2");
  y->get_properties()->set_status_unseen(2);
  z->get_properties()->set_status_unseen(2);

  Folder::UnreadMap unread{{EmailIdentifier::create(1, nullptr), true}};
  // X reports the change for the others to follow. Its own count is not touched by this, which is
  // why X stays at 2.
  x->signal_unread_updated().emit(unread);
  // The work started by the signal finishes later, so the rows may be read only after this wait.
  run(h.account->wait_for_unread_updates());
  // Y and Z hold the message and go from 2 to 3, Z in spite of its removal marker. W does not hold
  // it, and Uncached holds it but was never handed out, so both stay at 2.
  EXPECT_EQ(h.rows("SELECT name, unread_count FROM FolderTable ORDER BY name"),
            (std::vector<std::string>{"Uncached|2", "W|2", "X|2", "Y|3", "Z|3"}));
  EXPECT_EQ(y->get_properties()->get_email_unread(), 3);
  EXPECT_EQ(z->get_properties()->get_email_unread(), 3);

  // Read again, twice: the count stops at 0.
  h.exec("UPDATE FolderTable SET unread_count = 0 WHERE name = 'Y'");
  Folder::UnreadMap read{{EmailIdentifier::create(1, nullptr), false}};
  // The value false lowers the counts of the other folders. Y starts at 0 here, so plain
  // subtraction would store -1.
  x->signal_unread_updated().emit(read);
  run(h.account->wait_for_unread_updates());
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='Y'"), 0);
}

TEST(LocalAccount, ParentLoopsEndTheWalk) {
  StoreHarness h;
  Halcyra::Test::LogCapture::install(true);
  // Two shapes of loop: row 1 is its own parent, and rows 2 and 3 are each other's parent. A walk
  // up to the root would never reach a row without a parent from any of them.
  h.exec("INSERT INTO FolderTable (id, name, parent_id) VALUES (1, 'Self', 1), (2, 'A', 3), (3, 'B', 2)");
  h.account->get_db()->exec_transaction(Db::TransactionType::RO, [&](Db::Connection& cx, const auto& c) {
    // The result is an empty path, not a partial one made of the names met before the loop was
    // noticed.
    EXPECT_FALSE(Account::do_find_folder_path(cx, 1, c));
    EXPECT_FALSE(Account::do_find_folder_path(cx, 2, c));
    return Db::TransactionOutcome::DONE;
  });
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Loop found in database", G_LOG_LEVEL_WARNING));
}

}  // namespace
}  // namespace Mirel::ImapDB
