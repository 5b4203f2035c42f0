// The data steps of upgrades on files left at the version before a step, with rows in the form of
// that version: each file is then upgraded to the step's version alone (the later steps would move
// the same values again), and once all the way to the current schema.
#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mail/engine/imap-db/tests/store-db-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

// Ends with the blank line that closes a header, so HEADER followed by BODY is a whole message
// although the store keeps them in two columns.
const std::string HEADER =
    "From: Ann <ann@example.org>\r\nTo: owner@example.com\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
// One text part, one inline image and one attachment, so tests can tell which kinds a step stores.
// Neither constant contains a single quote, which lets the tests paste them into SQL literals as
// they are.
const std::string BODY =
    "--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
    "--b\r\nContent-Type: image/png\r\nContent-Disposition: inline; filename=pic.png\r\n\r\nPNGDATA\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
    "filename=doc.pdf\r\n\r\nPDFDATA\r\n"
    "--b--\r\n";

class DataStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
  }
  // A file at `version - 1` holding `rows`, upgraded to `version` (to the end for CURRENT_VERSION).
  void upgrade_with(int version, const std::string& rows, int until = 0) {
    // Stops one version short, so the rows are in place before the step under test runs.
    make_file_at_version(dir, version - 1);
    {
      // The block closes this connection before the file is opened again for the upgrade.
      auto raw = raw_open(path, true);
      raw_exec(raw.get(), rows);
    }
    // An `until` of CURRENT_VERSION goes through the Database class itself; the default 0 stops at
    // `version`, and another value stops at that version.
    if (until == CURRENT_VERSION)
      open_database(make_database(dir, monitors));
    else
      make_file_at_version(dir, until ? until : version);
  }
  // Opens a connection of its own for the query and closes it at the end of the statement, so none
  // is left open between checks. The columns of a row come back joined with '|'.
  std::vector<std::string> rows(const std::string& sql) { return raw_rows(raw_open(path, true).get(), sql); }
  bool exists(const std::string& relative) { return std::filesystem::exists(dir + "/" + relative); }

  std::string dir = Halcyra::Test::temp_dir() + "/account";
  // Built from `dir`, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  std::string path = dir + "/mirel.db";
  Monitors monitors;
};

TEST_F(DataStepTest, Version5HarvestsContactsFromStoredMail) {
  upgrade_with(5,
               "INSERT INTO MessageTable (from_field, to_field, cc) VALUES "
               "('Ann <ann@example.org>', 'owner@example.com', 'bob@example.org'), "
               "('owner@example.com', 'Ann Other <ann@example.org>', NULL)");
  // The owner's address is left out of the comparison. A name that is empty or NULL reads as '-',
  // so the test does not depend on which of the two is stored. Ann appears under two names, and
  // the one from the second message is expected.
  EXPECT_EQ(rows("SELECT email, ifnull(nullif(real_name, ''), '-') FROM ContactTable WHERE email != "
                 "'owner@example.com' "
                 "ORDER BY email"),
            (std::vector<std::string>{"ann@example.org|Ann Other", "bob@example.org|-"}));
  // Mail the owner sent counts more than mail they received.
  auto importance = rows("SELECT highest_importance FROM ContactTable WHERE email='ann@example.org'");
  auto bob = rows("SELECT highest_importance FROM ContactTable WHERE email='bob@example.org'");
  // Compares the two values with each other, so the test does not fix the scale. Ann was written
  // to by the owner; bob was merely copied in on mail from her.
  EXPECT_GT(std::stoi(importance.at(0)), std::stoi(bob.at(0)));
}

TEST_F(DataStepTest, Version6DecodesFolderNamesAndKeepsOnesThatDoNotDecode) {
  upgrade_with(
      6, "INSERT INTO FolderTable (id, name) VALUES (1, '&AMk-t&AOk-'), (2, 'Broken&Jjo'), (3, 'A&-B')");
  // Folder names are in IMAP's modified UTF-7, where '&-' stands for a plain '&'. The second name
  // opens an encoded run and never closes it with '-', so it stays as it was and does not fail the
  // upgrade.
  EXPECT_EQ(rows("SELECT name FROM FolderTable ORDER BY id"),
            (std::vector<std::string>{"\u00c9t\u00e9", "Broken&Jjo", "A&B"}));
}

// A decoded name that reads as encoded text again is decoded once all the same.
TEST_F(DataStepTest, Version6DecodesEachFolderNameOnce) {
  upgrade_with(6,
               "INSERT INTO FolderTable (id, name) VALUES (1, '&ACY-AMA-'), (2, 'A&ACY-AFs-'), "
               "(3, '&ACY-ACY-AMA-')");
  // The third name decodes to exactly the text that the first had before the step, and the first
  // to something that looks encoded too. The step must therefore never take its own output as
  // input.
  EXPECT_EQ(rows("SELECT name FROM FolderTable ORDER BY id"),
            (std::vector<std::string>{"&AMA-", "A&AFs-", "&ACY-AMA-"}));
}

TEST_F(DataStepTest, InternalDatesGetTheirSecondsAndUndecodableOnesAreDropped) {
  // The four cases of the date text: valid, NULL, not decodable because of the month, and empty.
  const std::string old_rows =
      "INSERT INTO MessageTable (id, fields, internaldate, rfc822_size) VALUES "
      "(1, 1023, '01-Dec-2026 10:00:00 +0000', 10), (2, 1023, NULL, 20), (3, 1023, '31-Foo-2026 10:00:00 "
      "+0000', 30), "
      "(4, 1023, '', 40);"
      // Held by a folder, so the reap after the full upgrade leaves them.
      "INSERT INTO FolderTable (id, name) VALUES (1, 'INBOX');"
      "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) SELECT id, 1, id FROM MessageTable";
  const std::string query =
      "SELECT id, fields, ifnull(internaldate, 'NULL'), internaldate_time_t, rfc822_size FROM "
      "MessageTable ORDER BY id";
  // At 12 the undecodable text stays and gets no seconds.
  upgrade_with(12, old_rows);
  // A NULL date keeps -1 in the seconds column, while text that is present but gives no date, row
  // 3 or the empty row 4, gets NULL.
  EXPECT_EQ(rows(query),
            (std::vector<std::string>{"1|1023|01-Dec-2026 10:00:00 +0000|1796119200|10", "2|1023|NULL|-1|20",
                                      "3|1023|31-Foo-2026 10:00:00 +0000|NULL|30", "4|1023||NULL|40"}));
  // At 15 it is forgotten with the properties group, to be fetched again; at 18 all get seconds again.
  std::filesystem::remove_all(dir);
  // The same rows in a fresh file; the old one had to be removed first because it is already at
  // version 12.
  upgrade_with(12, old_rows, CURRENT_VERSION);
  auto all = rows(query);
  // Stops here if a row is missing, since the lines below index into the result.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], "1|1023|01-Dec-2026 10:00:00 +0000|1796119200|10");
  EXPECT_EQ(all[1], "2|1023|NULL|-1|20");
  // The fields go from 1023 to 895, so the bit of value 128 is cleared, and the date and size are
  // gone with it. The seconds are -1, as for any NULL date, because the step at 18 computes them
  // again after the one at 15 has dropped the text.
  EXPECT_EQ(all[2], "3|895|NULL|-1|NULL");
  // The empty text does not count as undecodable: the row keeps its fields and its size and just
  // has no seconds.
  EXPECT_EQ(all[3], "4|1023||NULL|40");
}

TEST_F(DataStepTest, Version15LeavesEmptyNullAndValidDatesAlone) {
  // The seconds 5 and 7 do not belong to their dates. They are markers that show whether the step
  // wrote to the row.
  upgrade_with(15,
               "INSERT INTO MessageTable (id, fields, internaldate, internaldate_time_t, rfc822_size) VALUES "
               "(1, 1023, '01-Dec-2026 10:00:00 +0000', 1796119200, 10), (2, 1023, NULL, -1, 20), "
               "(3, 1023, '', 5, 30), (4, 1023, '1 Dezember 2026', 7, 40)");
  // Only row 4 changes: 1023 becomes 895, and date, seconds and size are cleared together. Row 3
  // keeps its 5, so the step does not compute seconds again.
  EXPECT_EQ(rows("SELECT id, fields, ifnull(internaldate, 'NULL'), ifnull(internaldate_time_t, 'NULL'), "
                 "ifnull(rfc822_size, 'NULL') FROM MessageTable ORDER BY id"),
            (std::vector<std::string>{"1|1023|01-Dec-2026 10:00:00 +0000|1796119200|10", "2|1023|NULL|-1|20",
                                      "3|1023||5|30", "4|895|NULL|NULL|NULL"}));
}

TEST_F(DataStepTest, Version13StoresInlinePartsOfWholeMessagesAndEmptiesTheIndex) {
  // Message 1 has header and body. Message 2 has a header alone, so there are no parts to take
  // from it.
  upgrade_with(13, "INSERT INTO MessageTable (id, fields, header, body) VALUES (1, 1023, '" + HEADER +
                       "', '" + BODY + "'), (2, 32, '" + HEADER +
                       "', NULL);"
                       "INSERT INTO MessageSearchTable (docid, body) VALUES (1, 'hello'), (2, 'x')");
  // This step stores the inline image but not doc.pdf. The size 7 is that of "PNGDATA": the line
  // break before the boundary belongs to the boundary and not to the part.
  EXPECT_EQ(rows("SELECT message_id, filename, mime_type, filesize, disposition FROM MessageAttachmentTable"),
            (std::vector<std::string>{"1|pic.png|image/png|7|1"}));
  // The id is read back because it is part of the file's path: attachments, message id, attachment
  // id, file name.
  auto id = rows("SELECT id FROM MessageAttachmentTable").at(0);
  EXPECT_EQ(read_bytes(dir + "/attachments/1/" + id + "/pic.png"), "PNGDATA");
  // Both index rows are gone, also that of message 2, which got no attachment.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM MessageSearchTable"), std::vector<std::string>{"0"});
}

TEST_F(DataStepTest, AttachmentStepsWithoutWholeMessages) {
  // Version 13 empties the index all the same; version 22 leaves it.
  for (int version : {13, 22}) {
    SCOPED_TRACE(version);
    // Both rounds use the same folder, and the second must not start from the file that the first
    // one upgraded.
    std::filesystem::remove_all(dir);
    upgrade_with(version,
                 "INSERT INTO MessageTable (id, fields, header) VALUES (1, 32, 'Subject: x\r\n\r\n');"
                 "INSERT INTO MessageSearchTable (docid, body) VALUES (1, 'kept')");
    // At 22 the index row survives because no whole message was there to store again; the next
    // test shows the same step emptying the index when there is one.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MessageSearchTable"),
              std::vector<std::string>{version == 13 ? "0" : "1"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MessageAttachmentTable"), std::vector<std::string>{"0"});
  }
}

TEST_F(DataStepTest, Version22StoresEveryPartAgainInPlaceOfTheOldFiles) {
  // Done without upgrade_with, which leaves no gap between making the file and upgrading it. The
  // old attachment has to be on disk before the step runs.
  make_file_at_version(dir, 21);
  std::filesystem::create_directories(dir + "/attachments/1/9");
  write_bytes(dir + "/attachments/1/9/old.bin", "old");
  {
    auto raw = raw_open(path, true);
    // Row 9 matches the file written above at attachments/1/9, so the step finds an attachment
    // that is complete in the table and on disk.
    raw_exec(raw.get(),
             "INSERT INTO MessageTable (id, fields, header, body) VALUES (1, 1023, '" + HEADER + "', '" +
                 BODY +
                 "');"
                 "INSERT INTO MessageAttachmentTable (id, message_id, filename, mime_type, filesize, "
                 "disposition) VALUES (9, 1, 'old.bin', 'application/octet-stream', 3, 0);"
                 "INSERT INTO MessageSearchTable (docid, body) VALUES (1, 'hello')");
  }
  make_file_at_version(dir, 22);
  EXPECT_FALSE(exists("attachments/1/9/old.bin"));
  // The old row 9 must be gone, leaving the two parts found in the message itself. Their new ids
  // are not fixed here, so the checks match from the first '|' on.
  auto stored = rows("SELECT id, filename, disposition FROM MessageAttachmentTable ORDER BY id");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NE(stored[0].find("|pic.png|1"), std::string::npos);
  // Disposition 0 is the attachment and 1 the inline part, as in the message's own
  // Content-Disposition lines.
  EXPECT_NE(stored[1].find("|doc.pdf|0"), std::string::npos);
  auto pdf_id = stored[1].substr(0, stored[1].find('|'));
  EXPECT_EQ(read_bytes(dir + "/attachments/1/" + pdf_id + "/doc.pdf"), "PDFDATA");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM MessageSearchTable"), std::vector<std::string>{"0"});
}

TEST_F(DataStepTest, Version19DeletesContactsWithInvalidAddresses) {
  // The lone '@' shows that containing that sign is not enough to count as an address.
  upgrade_with(19,
               "INSERT INTO ContactTable (normalized_email, email, highest_importance) VALUES "
               "('ann@example.org', 'ann@example.org', 1), ('not an address', 'not an address', 1), "
               "('@', '@', 1), ('bob@example.org', 'bob@example.org', 1)");
  EXPECT_EQ(rows("SELECT email FROM ContactTable ORDER BY email"),
            (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
}

// The index that folded ASCII letters alone is indexed again, folding every capital letter.
TEST_F(DataStepTest, Version25IndexesEveryRowAgainFoldingUnicodeCase) {
  // Rows 1 and 2 hold the same words in different case, with capitals outside ASCII, so a search
  // finds both only if those letters are folded as well.
  upgrade_with(25,
               "INSERT INTO MessageSearchTable (docid, body, subject, from_field) VALUES "
               "(1, 'Spotkanie w Łódź jutro', 'Überprüfung', 'Дмитрий <d@example.org>'), "
               "(2, 'łódź i ŁÓDŹ', 'die überprüfung', NULL), (3, 'nothing here', 'café', NULL)");
  // The text is pasted between single quotes, so it must not contain one itself.
  auto hits = [&](const std::string& match) {
    return rows("SELECT docid FROM MessageSearchTable WHERE MessageSearchTable MATCH '" + match +
                "' ORDER BY docid");
  };
  // The last entry is a prefix search, which has to fold case in the same way as whole words.
  for (const char* word : {"Łódź", "ŁÓDŹ", "łódź", "łó*"})
    EXPECT_EQ(hits(word), (std::vector<std::string>{"1", "2"})) << word;
  // The column name before the colon limits the search to that column, so this checks that the
  // text was indexed again under its own column.
  EXPECT_EQ(hits("subject:ÜBERPRÜFUNG"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(hits("from_field:дмитрий"), std::vector<std::string>{"1"});
  // Accents stay apart, as before.
  EXPECT_EQ(hits("cafe"), std::vector<std::string>{});
  EXPECT_EQ(hits("CAFÉ"), std::vector<std::string>{"3"});
  // SQLite keeps a full-text table in several tables whose names begin with its own, so the
  // pattern also catches leftovers of those.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'MessageSearchTableOld%'"),
            std::vector<std::string>{"0"});
}

TEST_F(DataStepTest, AFileOfVersionFourUpgradesWithItsMailIntact) {
  // The file is made at version 4 and then opened at the current schema, so the steps run one
  // after another on the same rows. The location row keeps the message in a folder, or the reap
  // after the upgrade would take it.
  upgrade_with(5,
               "INSERT INTO FolderTable (id, name) VALUES (1, '&AMk-t&AOk-');"
               "INSERT INTO MessageTable (id, fields, from_field, to_field, header, body, internaldate, "
               "rfc822_size) VALUES (1, 1023, 'Ann <ann@example.org>', 'owner@example.com', '" +
                   HEADER + "', '" + BODY +
                   "', '01-Dec-2026 10:00:00 +0000', 100);"
                   "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (1, 1, 7)",
               CURRENT_VERSION);
  EXPECT_EQ(rows("SELECT name FROM FolderTable"), std::vector<std::string>{"\u00c9t\u00e9"});
  EXPECT_EQ(rows("SELECT internaldate_time_t FROM MessageTable"), std::vector<std::string>{"1796119200"});
  // The image is listed once although two steps store it: version 13 adds the inline part, and
  // version 22 replaces what is there with every part of the message.
  EXPECT_EQ(rows("SELECT filename, disposition FROM MessageAttachmentTable ORDER BY id"),
            (std::vector<std::string>{"pic.png|1", "doc.pdf|0"}));
  EXPECT_EQ(rows("SELECT email FROM ContactTable WHERE email='ann@example.org'").size(), 1u);
  // SQLite answers with the single row "ok" when it finds no damage in the file, and with a list
  // of problems otherwise.
  EXPECT_EQ(rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace Mirel::ImapDB
