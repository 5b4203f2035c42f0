// The local store fed by the IMAP folder from a real Dovecot: the server's folder tree cloned into
// folder rows, INBOX stored with every field group and checked against doveadm, a second run that
// creates nothing, and a message copied to another folder kept as one row in two places.
#include <glibmm/base64.h>
#include <glibmm/fileutils.h>
#include <glibmm/regex.h>
#include <gtest/gtest.h>

#include "common/printf.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/tests/imap-api-test-support.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapDB {
namespace {

using Halcyra::Test::DovecotFixture;
using StoreTest::run;
using StoreTest::StoreHarness;

// Its length tells decoded from encoded: 3000 bytes become 4000 characters of base64, and the
// stored file size must be 3000.
const std::string ATTACHMENT(3000, 'z');

// `n` has to be a single digit, since the minutes are a fixed 0 and `n`: 3 gives 10:03:00, but 10
// would give 10:010:00.
std::string message(int n) {
  return Halcyra::format(
      "From: Sender %d <sender%d@example.org>\r\nTo: owner@example.com\r\nSubject: message %d\r\n"
      "Date: Tue, 1 Dec 2026 10:0%d:00 +0000\r\nMessage-ID: <m%d@example.org>\r\nContent-Type: "
      "text/plain\r\n\r\n"
      "body %d text\r\n",
      n, n, n, n, n, n);
}

// A text part and a base64 part with a file name, so that storing it has to write an attachment
// row and a file. It has no Date header, unlike the messages of message().
std::string message_with_attachment() {
  return "From: Files <files@example.org>\r\nTo: owner@example.com\r\nSubject: files\r\n"
         "Message-ID: <files@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
         "boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\nContent-Type: "
         "application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n" +
         Glib::Base64::encode(ATTACHMENT) + "\r\n--b--\r\n";
}

// Reads one number out of doveadm's "key=value" output: for the item "messages", the text
// "messages=4" gives 4, as std::stoll stops at the first character that is no digit. A missing
// item throws, so it can't pass for a zero.
int64_t status_value(DovecotFixture& server, const std::string& item, const std::string& mailbox) {
  auto text = server.doveadm({"-f", "flow", "mailbox", "status", "-u", server.user(), item, mailbox});
  auto at = text.find(item + "=");
  if (at == std::string::npos) throw std::runtime_error("no " + item + ": " + text);
  return std::stoll(text.substr(at + item.size() + 1));
}

// Clones every folder of the server into the store, parents first.
void clone_tree(Imap::ApiTest::AccountHarness& imap, StoreHarness& h, std::shared_ptr<FolderPath> parent) {
  auto children = Imap::ApiTest::run_task(imap.account->list_child_folders_async(parent));
  // No list of children ends this branch of the recursion.
  if (!children) return;
  for (const auto& folder : *children) {
    run(h.account->clone_folder_async(folder));
    clone_tree(imap, h, folder->get_path());
  }
}

// Asks for the whole UID range with every field group, so each call returns messages already
// stored along with new ones; the merge has to tell them apart.
std::vector<std::shared_ptr<Email>> fetch_all(const std::shared_ptr<Imap::Folder>& folder) {
  return Imap::ApiTest::run_task(folder->list_email_async(
      Imap::MessageSet::create_uid_range_to_highest(*Imap::UID::create(1)), EmailField::ALL));
}

// The steps build on one another and share one server and one store. Six messages are delivered
// and two expunged, which leaves four; message 3 is the only one delivered as seen, so three are
// unseen. Later counts rest on these two numbers.
TEST(StoreFromServer, InboxIsStoredAsTheServerHasIt) {
  DovecotFixture server;
  server.create_mailbox("Work");
  server.create_mailbox("Work/Projects");
  for (int n = 1; n <= 5; n++)
    server.deliver("INBOX", message(n),
                   n == 3 ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{});
  server.deliver("INBOX", message_with_attachment());
  // Gaps in the UIDs.
  server.expunge("INBOX", 2);
  server.expunge("INBOX", 4);

  StoreHarness h;
  Imap::ApiTest::AccountHarness imap(server);
  clone_tree(imap, h, nullptr);
  EXPECT_TRUE(run(h.account->folder_exists_async(StoreTest::path("Work/Projects"))));
  // Archive is not created in this case: it comes with the server's own tree, and the copy below
  // goes there.
  EXPECT_TRUE(run(h.account->folder_exists_async(StoreTest::path("Archive"))));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM FolderTable WHERE parent_id IS NULL AND name='INBOX'"), 1);

  auto imap_inbox = imap.open("INBOX");
  run(h.account->update_folder_select_examine_async(imap_inbox));
  auto inbox = run(h.account->fetch_folder_async(StoreTest::path("INBOX")));
  inbox->set_chunk_pause_ms(0);
  auto emails = fetch_all(imap_inbox);
  auto created = run(inbox->create_or_merge_email_async(emails));
  for (const auto& [email, was_created] : created) EXPECT_TRUE(was_created);

  // The number is pinned to 4 as well, so that the comparisons with the server further down can't
  // pass on an empty mailbox.
  int64_t messages = status_value(server, "messages", "INBOX");
  EXPECT_EQ(messages, 4);
  EXPECT_EQ(run(inbox->get_email_count_async(Folder::ListFlags::NONE)), messages);
  // The UIDs are turned into text because the harness returns its rows as strings. Comparing the
  // lists in order shows that the gaps were kept and the messages not renumbered.
  std::vector<std::string> orderings;
  for (auto uid : server.uids("INBOX")) orderings.push_back(std::to_string(uid));
  EXPECT_EQ(h.rows(Halcyra::format(
                "SELECT ordering FROM MessageLocationTable WHERE folder_id=%lld ORDER BY ordering",
                (long long)inbox->get_folder_id())),
            orderings);
  // The row cloned from the listing carried the server's unseen count, which already holds the stored
  // messages; the next STATUS keeps it.
  const int64_t unseen = status_value(server, "unseen", "INBOX");
  // Were the stored messages added on top of the server's count, this would be 6 and not 3.
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), unseen);
  EXPECT_EQ(inbox->get_properties()->get_email_unread(), unseen);
  run(h.account->update_folder_status_async(imap_inbox, false, true));
  EXPECT_EQ(h.rows("SELECT uid_validity, uid_next, unread_count FROM FolderTable WHERE name='INBOX'"),
            std::vector<std::string>{Halcyra::format("%lld|%lld|%lld",
                                                     (long long)status_value(server, "uidvalidity", "INBOX"),
                                                     (long long)status_value(server, "uidnext", "INBOX"),
                                                     (long long)status_value(server, "unseen", "INBOX"))});
  // Index rows are staged apart from the message rows, so they can be counted only after a flush.
  h.flush_index();
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageSearchTable"), messages);
  // Equality with the full mask, not a test of single bits: a message lacking any one field group
  // would drop out of the count.
  EXPECT_EQ(h.count(Halcyra::format("SELECT COUNT(*) FROM MessageTable WHERE fields=%u",
                                    unsigned(EmailField::ALL))),
            messages);

  // The attachment's file holds its decoded bytes.
  auto rows = h.rows("SELECT message_id, id, filename, filesize FROM MessageAttachmentTable");
  // Has to stop the case on failure, since the first row is read next.
  ASSERT_EQ(rows.size(), 1u);
  std::vector<Glib::ustring> fields = Glib::Regex::split_simple("\\|", rows[0]);
  EXPECT_EQ(fields[2].raw(), "data.bin");
  EXPECT_EQ(fields[3].raw(), std::to_string(ATTACHMENT.size()));
  // The path is built from the row's first two columns: attachments/<message_id>/<id>/data.bin.
  EXPECT_EQ(Glib::file_get_contents(h.dir + "/attachments/" + fields[0].raw() + "/" + fields[1].raw() +
                                    "/data.bin"),
            ATTACHMENT);

  // A second run finds every message and creates nothing.
  auto again = run(inbox->create_or_merge_email_async(fetch_all(imap_inbox)));
  // Messages already stored are still reported, one entry each, with the flag false.
  EXPECT_EQ(again.size(), size_t(messages));
  for (const auto& [email, was_created] : again) EXPECT_FALSE(was_created);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), messages);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageAttachmentTable"), 1);
  // Still 3: merging the same unseen messages again must not count them twice.
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), 3);

  // Copied on the server, the message is one row in two folders.
  auto uid = server.uids("INBOX").front();
  server.doveadm({"copy", "-u", server.user(), "Archive", "mailbox", "INBOX", "uid", std::to_string(uid)});
  auto imap_archive = imap.open("Archive");
  auto archive = run(h.account->fetch_folder_async(StoreTest::path("Archive")));
  auto copied = run(archive->create_or_merge_email_async(fetch_all(imap_archive)));
  ASSERT_EQ(copied.size(), 1u);
  // Archive held nothing in the store before, yet the message counts as not created: it was
  // matched to the row INBOX made, and only its place in Archive is new.
  EXPECT_FALSE(copied.begin()->second);
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageTable"), messages);
  // There is one result row per message, the largest first, and count() reads just the first: 2
  // for the copied message, where the others have 1.
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM MessageLocationTable GROUP BY message_id ORDER BY COUNT(*) DESC"),
            2);

  // Mail that arrived after the count was taken adds to it.
  server.deliver("INBOX", message(9));
  // INBOX is closed and opened again so that it is selected anew, with the new message in it.
  Imap::ApiTest::run_task(imap_inbox->close_async());
  Imap::ApiTest::run_task(imap_inbox->open_async());
  run(inbox->create_or_merge_email_async(fetch_all(imap_inbox)));
  // All five messages are fetched again, but only the new one adds to the count: 3 + 1 = 4.
  EXPECT_EQ(h.count("SELECT unread_count FROM FolderTable WHERE name='INBOX'"), unseen + 1);
}

}  // namespace
}  // namespace Mirel::ImapDB
