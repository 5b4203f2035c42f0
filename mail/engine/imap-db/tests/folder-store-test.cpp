// Storing fetched emails into a real store file: new rows and merges, duplicates by UID and by
// internal date and size (with the Message-ID as a second check), unread counts, completion reports,
// chunking, and attachment files, including names that cannot be file names and writes that fail.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/attachment.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/tests/nested-messages.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

int64_t row_of(const std::shared_ptr<Email>& email) {
  return std::dynamic_pointer_cast<EmailIdentifier>(email->get_id())->get_message_id();
}

// A message with a text body and one attachment per name, each holding `size` bytes of a letter.
std::string with_attachments(int n, const std::vector<std::string>& names, size_t size = 100) {
  std::string body = Halcyra::format(
      "From: Sender <sender@example.org>\r\nTo: owner@example.com\r\nSubject: files %d\r\n"
      "Message-ID: <files%d@example.org>\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\ntext "
      "%d\r\n",
      n, n, n);
  for (size_t i = 0; i < names.size(); i++)
    body += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
            names[i] + "\"\r\n\r\n" + std::string(size, char('a' + i)) + "\r\n";
  return body + "--b--\r\n";
}

struct StoreCase : ::testing::Test {
  StoreCase() { Halcyra::set_time_scale(0.0); }
  ~StoreCase() override { Halcyra::set_time_scale(1.0); }
  StoreHarness h;
};

TEST_F(StoreCase, SecondStoreFindsTheMessageByUidAndWritesOnlyFlags) {
  auto inbox = h.folder("INBOX");
  std::vector<Folder::IdList> complete;
  inbox->signal_email_complete().connect([&](const Folder::IdList& ids) { complete.push_back(ids); });
  auto first = make_email(7, plain_message(1));
  auto created = run(inbox->create_or_merge_email_async({first}));
  EXPECT_TRUE(created.at(first));
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), 1);
  EXPECT_EQ(inbox->get_properties()->get_email_unread(), 1);
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0][0]->get_message_id(), row_of(first));
  h.flush_index();
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageSearchTable"), 1);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM ContactTable"), 3);

  auto again = make_email(7, plain_message(1));
  EXPECT_FALSE(run(inbox->create_or_merge_email_async({again})).at(again));
  EXPECT_EQ(row_of(again), row_of(first));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), 1);
  EXPECT_EQ(complete.size(), 1u) << "a message already complete is not reported again";
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), 1);

  // Flags alone: equal flags change nothing; read and unread move the count.
  struct Step {
    bool seen;
    int unread;
  } steps[] = {{false, 1}, {true, 0}, {true, 0}, {false, 1}};
  for (const auto& step : steps) {
    run(inbox->create_or_merge_email_async({flags_email(7, step.seen)}));
    EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), step.unread) << step.seen;
    EXPECT_EQ(inbox->get_properties()->get_email_unread(), step.unread);
  }
  EXPECT_EQ(h.rows("SELECT flags FROM MessageTable"), std::vector<std::string>{""});
}

// \Recent tells one session what arrived since the last; kept, every later session would see it.
TEST_F(StoreCase, RecentIsNotStored) {
  auto inbox = h.folder("INBOX");
  auto email = make_email(4, plain_message(4));
  email->set_flags(Imap::EmailFlags::create(
      Imap::MessageFlags::create({Imap::MessageFlag::get_RECENT(), Imap::MessageFlag::get_FLAGGED()})));
  run(inbox->create_or_merge_email_async({email}));
  // The flags' spelling is the server's business; only whether \Recent is there counts here.
  EXPECT_EQ(h.rows("SELECT lower(flags) FROM MessageTable"), std::vector<std::string>{"\\flagged"});
  auto flags = flags_email(4, true);
  std::dynamic_pointer_cast<Imap::EmailFlags>(flags->get_email_flags())
      ->get_message_flags()
      ->add(Imap::MessageFlag::get_RECENT());
  run(inbox->create_or_merge_email_async({flags}));
  EXPECT_EQ(h.rows("SELECT lower(flags) FROM MessageTable"), std::vector<std::string>{"\\seen"});
}

TEST_F(StoreCase, SameMessageInAnotherFolderIsMergedByDateAndSize) {
  auto inbox = h.folder("INBOX");
  auto archive = h.folder("Archive");
  run(inbox->create_or_merge_email_async({make_email(3, plain_message(1), true)}));
  auto copy = make_email(90, plain_message(1), true);
  EXPECT_FALSE(run(archive->create_or_merge_email_async({copy})).at(copy));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), 1);
  EXPECT_EQ(
      h.rows("SELECT f.name, l.ordering FROM MessageLocationTable l JOIN FolderTable f ON f.id = l.folder_id "
             "ORDER BY f.name"),
      (std::vector<std::string>{"Archive|90", "INBOX|3"}));
}

TEST_F(StoreCase, DifferentMessagesWithTheSameDateAndSizeStayApart) {
  auto inbox = h.folder("INBOX");
  auto archive = h.folder("Archive");
  // Messages 1 and 2 have texts of equal length and the same internal date, but their own Message-IDs.
  auto one = make_email(1, plain_message(1));
  auto two = make_email(1, plain_message(2));
  ASSERT_EQ(
      std::dynamic_pointer_cast<Imap::EmailProperties>(one->get_properties())->get_rfc822_size()->get_value(),
      std::dynamic_pointer_cast<Imap::EmailProperties>(two->get_properties())
          ->get_rfc822_size()
          ->get_value());
  run(inbox->create_or_merge_email_async({one}));
  EXPECT_TRUE(run(archive->create_or_merge_email_async({two})).at(two));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), 2);

  // Without a Message-ID on one side, date and size still decide (stored files rely on that rule).
  auto bare = Email::create(EmailIdentifier::create_no_message_id(Imap::UID::create(5)));
  bare->set_email_properties(one->get_properties());
  bare->set_message_subject(RFC822::Subject::create("message 1"));
  EXPECT_FALSE(run(h.folder("Other")->create_or_merge_email_async({bare})).at(bare));
  EXPECT_EQ(row_of(bare), row_of(one));

  // But a folder that holds the match under another UID holds two messages: a listing without
  // Message-IDs must not fold a second mail of the same second and size into the first.
  auto second = Email::create(EmailIdentifier::create_no_message_id(Imap::UID::create(6)));
  second->set_email_properties(one->get_properties());
  second->set_message_subject(RFC822::Subject::create("message 2"));
  run(h.folder("Other")->create_or_merge_email_async({second}));
  EXPECT_NE(row_of(second), row_of(one));
  EXPECT_EQ(h.count("SELECT COUNT(DISTINCT message_id) FROM MessageLocationTable WHERE folder_id=" +
                    std::to_string(h.folder("Other")->get_folder_id())),
            2);
}

TEST_F(StoreCase, AttachmentsGoUnderTheAccountFolderWithSafeNames) {
  auto inbox = h.folder("INBOX");
  std::string long_name = std::string(300, 'x') + ".pdf";
  auto email = make_email(1, with_attachments(1, {"report.pdf", ".", "..", "a/b", long_name}, 100));
  run(inbox->create_or_merge_email_async({email}));
  auto rows =
      h.rows("SELECT id, filename, filesize, mime_type, disposition FROM MessageAttachmentTable ORDER BY id");
  ASSERT_EQ(rows.size(), 5u);
  std::vector<std::string> expected_names = {"report.pdf", "none", "none", "a_b",
                                             std::string(251, 'x') + ".pdf"};
  int64_t message = row_of(email);
  auto data_dir = Gio::File::create_for_path(h.dir);
  for (size_t i = 0; i < rows.size(); i++) {
    auto id = std::stoll(rows[i]);
    EXPECT_EQ(rows[i],
              Halcyra::format("%lld|%s|100|application/octet-stream|0", id, expected_names[i].c_str()));
    auto file = Attachment::generate_file(data_dir, message, id, expected_names[i]);
    EXPECT_EQ(file->get_path(), Halcyra::format("%s/attachments/%lld/%lld/%s", h.dir.c_str(),
                                                (long long)message, id, expected_names[i].c_str()));
    std::string content = Glib::file_get_contents(file->get_path());
    EXPECT_EQ(content, std::string(100, char('a' + i)));
  }
  // The record carries its stored attachments, and their names are searchable.
  EXPECT_EQ(email->get_attachments().size(), 5u);
  h.flush_index();
  EXPECT_NE(h.rows("SELECT attachment FROM MessageSearchTable")[0].find("report.pdf"), std::string::npos);
}

// Messages attached inside attached messages are stored once, inside the outermost one.
TEST_F(StoreCase, NestedAttachedMessagesCostAboutTheirOwnSize) {
  auto inbox = h.folder("INBOX");
  const std::string raw = RFC822::Test::nested_messages(200, 1000);
  auto email = make_email(1, raw);
  run(inbox->create_or_merge_email_async({email}));
  const std::string dir = h.dir + Halcyra::format("/attachments/%lld", (long long)row_of(email));
  int64_t stored = 0;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    stored += int64_t(entry.file_size());
    ++files;
  }
  EXPECT_EQ(files, 201);
  EXPECT_LE(stored, int64_t(2 * raw.size()));
  EXPECT_EQ(h.rows("SELECT filename FROM MessageAttachmentTable ORDER BY id LIMIT 2"),
            (std::vector<std::string>{"note-0.txt", "level 1.eml"}));
}

TEST_F(StoreCase, FailedAttachmentWriteCostsOnlyThatFile) {
  Halcyra::Test::LogCapture::install(true);
  auto inbox = h.folder("INBOX");
  bool fail = true;
  inbox->set_attachment_file_writer([&](const Glib::RefPtr<Gio::File>& file, const std::string& bytes) {
    if (fail && file->get_basename() == "broken.bin") {
      // A partial file, then the failure a full disk gives.
      Glib::file_set_contents(file->get_path(), bytes.substr(0, 10));
      throw Gio::Error(Gio::Error::NO_SPACE, "No space left on device");
    }
    Glib::file_set_contents(file->get_path(), bytes);
  });
  auto before = make_email(1, plain_message(1));
  auto broken = make_email(2, with_attachments(2, {"fine.txt", "broken.bin"}));
  auto after = make_email(3, with_attachments(3, {"later.txt"}));
  auto created = run(inbox->create_or_merge_email_async({before, broken, after}));
  EXPECT_EQ(created.size(), 3u);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageLocationTable"), 3);
  EXPECT_EQ(h.rows("SELECT filename FROM MessageAttachmentTable ORDER BY id"),
            (std::vector<std::string>{"fine.txt", "later.txt"}));
  EXPECT_FALSE(Glib::file_test(
      h.dir + Halcyra::format("/attachments/%lld", (long long)row_of(broken)) + "/2/broken.bin",
      Glib::FILE_TEST_EXISTS));
  // The message lacks its body group, so the next body fetch stores it again.
  EXPECT_EQ(
      h.count(Halcyra::format("SELECT fields FROM MessageTable WHERE id=%lld", (long long)row_of(broken))),
      int(EmailField::ALL & ~EmailField::BODY));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Failed to save attachment", G_LOG_LEVEL_WARNING));

  fail = false;
  std::vector<Folder::IdList> complete;
  inbox->signal_email_complete().connect([&](const Folder::IdList& ids) { complete.push_back(ids); });
  auto refetch = make_email(2, with_attachments(2, {"fine.txt", "broken.bin"}));
  EXPECT_FALSE(run(inbox->create_or_merge_email_async({refetch})).at(refetch));
  auto names =
      h.rows(Halcyra::format("SELECT filename FROM MessageAttachmentTable WHERE message_id=%lld ORDER BY id",
                             (long long)row_of(broken)));
  EXPECT_EQ(names, (std::vector<std::string>{"fine.txt", "broken.bin"}));
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0][0]->get_message_id(), row_of(broken));
}

TEST_F(StoreCase, UnstorableEmailIsLeftOutAndTheRestStored) {
  Halcyra::Test::LogCapture::install(true);
  auto inbox = h.folder("INBOX");
  auto no_uid = make_email(1, plain_message(1));
  no_uid->replace_id(EmailIdentifier::create_no_message_id(nullptr));
  auto good = make_email(2, plain_message(2));
  auto created = run(inbox->create_or_merge_email_async({no_uid, good}));
  EXPECT_EQ(created.size(), 1u);
  EXPECT_TRUE(created.at(good));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), 1);
}

// A part of an email (its flags) stored over the whole one comes back whole with the writing, as a
// read afterwards gives it; a whole email and one left out are not read back.
TEST_F(StoreCase, PartsStoredAreReadBackWholeWithTheWriting) {
  Halcyra::Test::LogCapture::install(true);
  auto inbox = h.folder("INBOX");
  run(inbox->create_or_merge_email_async({make_email(7, plain_message(7))}));
  auto part = flags_email(7, true);
  auto whole = make_email(8, plain_message(8));
  auto no_uid = make_email(9, plain_message(9));
  no_uid->replace_id(EmailIdentifier::create_no_message_id(nullptr));
  auto stored = run(inbox->create_or_merge_and_load_async({part, whole, no_uid}, EmailField::ALL));
  EXPECT_EQ(stored.created.size(), 2u);
  ASSERT_EQ(stored.loaded.size(), 1u);
  auto loaded = stored.loaded.at(part);
  EXPECT_EQ(loaded->get_fields(), EmailField::ALL);
  EXPECT_TRUE(loaded->get_email_flags() && !loaded->get_email_flags()->is_unread());
  auto read = run(inbox->fetch_emails_async({std::dynamic_pointer_cast<EmailIdentifier>(part->get_id())},
                                            EmailField::ALL, Folder::ListFlags::NONE));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(loaded->get_id()->equal_to(*read[0]->get_id()));
  EXPECT_EQ(loaded->get_subject()->get_value(), read[0]->get_subject()->get_value());
  EXPECT_EQ(loaded->get_message()->get_plain_body(false), read[0]->get_message()->get_plain_body(false));

  // Looked up by UID, the ones stored are found with their fields, the others left out.
  auto fields = run(inbox->list_email_fields_by_uid_async(
      {Imap::UID::create(7), Imap::UID::create(8), Imap::UID::create(99)}, Folder::ListFlags::NONE));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->size(), 2u);
  for (auto& [id, present] : *fields) EXPECT_EQ(present, EmailField::ALL) << id->to_string();
}

TEST_F(StoreCase, SixtyEmailsInThreeChunks) {
  auto inbox = h.folder("INBOX");
  std::vector<size_t> reports;
  inbox->signal_email_complete().connect([&](const Folder::IdList& ids) { reports.push_back(ids.size()); });
  std::vector<std::shared_ptr<Email>> emails;
  for (int n = 1; n <= 60; n++)
    emails.push_back(
        make_email(n, plain_message(n), n % 2 == 0, Halcyra::format("01-Dec-2026 10:%02d:00 +0000", n - 1)));
  auto created = run(inbox->create_or_merge_email_async(emails));
  EXPECT_EQ(created.size(), 60u);
  EXPECT_EQ(reports, (std::vector<size_t>{25, 25, 10}));
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), 30);
  EXPECT_EQ(inbox->get_properties()->get_email_unread(), 30);
  EXPECT_EQ(run(inbox->get_email_count_async(Folder::ListFlags::NONE)), 60);
}

}  // namespace
}  // namespace Mirel::ImapDB

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

TEST(StoredAttachments, NamesFromRowsNeverReachOutsideTheAttachmentsFolder) {
  StoreHarness h;
  auto data_dir = Gio::File::create_for_path(h.dir);
  Glib::file_set_contents(h.dir + "/keep.txt", "not an attachment");
  h.exec(
      "INSERT INTO MessageTable (id, fields) VALUES (1, 0);"
      "INSERT INTO MessageAttachmentTable (id, message_id, filename, mime_type, filesize, disposition) "
      "VALUES "
      "(1, 1, '../../../keep.txt', 'text/plain', 17, 0), (2, 1, '..', 'text/plain', 0, 0)");
  h.account->get_db()->exec_transaction(Db::TransactionType::RW, [&](Db::Connection& cx, const auto&) {
    Folder::do_delete_attachments(cx, data_dir, 1);
    return Db::TransactionOutcome::COMMIT;
  });
  EXPECT_TRUE(Glib::file_test(h.dir + "/keep.txt", Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageAttachmentTable"), 0);
  struct Case {
    std::optional<std::string> name;
    std::string file;
  } cases[] = {{std::nullopt, "none"},          {std::string(""), "none"},
               {std::string(".."), "none"},     {std::string("../x"), ".._x"},
               {std::string("a\0b", 3), "a_b"}, {std::string("report.pdf"), "report.pdf"}};
  for (const auto& c : cases) {
    auto file = Attachment::generate_file(data_dir, 42, 7, c.name);
    EXPECT_EQ(file->get_path(), h.dir + "/attachments/42/7/" + c.file);
    EXPECT_TRUE(Attachment::is_inside_attachments_dir(data_dir, file));
  }
  // A long name keeps its extension and whole UTF-8 characters.
  std::string long_name;
  for (int i = 0; i < 200; i++) long_name += "\xC3\xA9";  // é
  auto cut = Attachment::safe_file_name(long_name + ".txt");
  EXPECT_LE(cut.size(), Attachment::MAX_FILENAME_BYTES);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
  EXPECT_TRUE(g_utf8_validate(cut.data(), gssize(cut.size()), nullptr));
  EXPECT_FALSE(Attachment::is_inside_attachments_dir(data_dir, data_dir->get_child("keep.txt")));
  EXPECT_FALSE(Attachment::is_inside_attachments_dir(data_dir, data_dir->get_child("attachments")));
}

}  // namespace
}  // namespace Mirel::ImapDB

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

constexpr int CRASH_EMAILS = 40;

std::vector<std::shared_ptr<Email>> crash_emails() {
  std::vector<std::shared_ptr<Email>> emails;
  for (int n = 1; n <= CRASH_EMAILS; n++)
    emails.push_back(make_email(n, n % 4 ? plain_message(n) : with_attachments(n, {"a.txt", "b.txt"}),
                                n % 2 == 0, Halcyra::format("01-Dec-2026 10:%02d:00 +0000", n)));
  return emails;
}

// The killed half of StoreCase.KilledWhileStoringLeavesAConsistentStore: stores the emails and dies
// by SIGKILL at the point STORE_KILL_AT names ("file N": writing the Nth attachment file, inside a
// transaction; "commit N": right after the Nth transaction committed).
TEST(StoreCrash, KilledStoring) {
  const char* dir = g_getenv("STORE_KILL_DIR");
  if (!dir) GTEST_SKIP() << "the killed half of StoreCase.KilledWhileStoringLeavesAConsistentStore";
  std::string at = g_getenv("STORE_KILL_AT");
  const int n = std::stoi(at.substr(at.find(' ') + 1));
  StoreHarness h(dir);
  auto inbox = h.folder("INBOX");
  inbox->set_chunk_pause_ms(0);
  int files = 0, commits = 0;
  inbox->set_attachment_file_writer([&](const Glib::RefPtr<Gio::File>& file, const std::string& bytes) {
    Glib::file_set_contents(file->get_path(), bytes);
    if (at.rfind("file", 0) == 0 && ++files == n) raise(SIGKILL);
  });
  inbox->signal_email_complete().connect([&](const Folder::IdList&) {
    if (at.rfind("commit", 0) == 0 && ++commits == n) raise(SIGKILL);
  });
  run(inbox->create_or_merge_email_async(crash_emails()));
  FAIL() << "not killed";
}

// What a store must hold whatever point it was killed at, once the index population job the open
// started has run (index rows still staged at the kill were lost).
void expect_consistent(StoreHarness& h) {
  run(h.account->wait_for_search_population());
  EXPECT_EQ(h.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  int messages = h.count("SELECT COUNT(*) FROM MessageTable");
  EXPECT_EQ(messages % 25 == 0 || messages == CRASH_EMAILS, true)
      << messages << " messages: not whole chunks";
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageLocationTable"), messages);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageSearchTable"), messages);
  EXPECT_EQ(
      h.count(
          "SELECT COUNT(*) FROM MessageLocationTable WHERE message_id NOT IN (SELECT id FROM MessageTable)"),
      0);
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"),
            h.count("SELECT COUNT(*) FROM MessageTable WHERE flags NOT LIKE '%Seen%'"));
  // Every attachment row has its file (a file without a row may stay behind a rollback).
  for (const auto& row : h.rows("SELECT message_id, id, filename FROM MessageAttachmentTable")) {
    auto a = row.find('|'), b = row.find('|', a + 1);
    std::string path = h.dir + "/attachments/" + row.substr(0, a) + "/" + row.substr(a + 1, b - a - 1) + "/" +
                       row.substr(b + 1);
    EXPECT_TRUE(Glib::file_test(path, Glib::FILE_TEST_EXISTS)) << path;
  }
}

TEST_F(StoreCase, KilledWhileStoringLeavesAConsistentStore) {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  self[len] = '\0';
  // 40 emails make two transactions; emails 4, 8, ... carry two attachments each (12 per chunk of 25).
  for (std::string at : {"file 1", "file 5", "commit 1", "file 14", "commit 2"}) {
    SCOPED_TRACE(at);
    std::string dir = Halcyra::Test::make_temp_subdir("killed");
    auto result = Halcyra::Test::run_command({"env", "STORE_KILL_DIR=" + dir, "STORE_KILL_AT=" + at, self,
                                              "--gtest_filter=StoreCrash.KilledStoring"});
    ASSERT_EQ(result.exit_status, 128 + SIGKILL) << result.out << result.err;
    StoreHarness after(dir);
    expect_consistent(after);
    // Storing again finishes the work without duplicates.
    auto inbox = after.folder("INBOX");
    inbox->set_chunk_pause_ms(0);
    run(inbox->create_or_merge_email_async(crash_emails()));
    after.flush_index();
    expect_consistent(after);
    EXPECT_EQ(after.count("SELECT COUNT(*) FROM MessageTable"), CRASH_EMAILS);
    EXPECT_EQ(after.count("SELECT COUNT(*) FROM MessageAttachmentTable"), 2 * (CRASH_EMAILS / 4));
  }
}

}  // namespace
}  // namespace Mirel::ImapDB
