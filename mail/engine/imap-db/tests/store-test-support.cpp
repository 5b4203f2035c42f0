/*
 * Sets up a real account store in a folder and builds emails as a fetch from a server would yield
 * them. StoreHarness opens the account when made and closes it when destroyed; its methods run
 * each asynchronous call to its end, so a case reads as plain steps. Its SQL helpers go through
 * the account's own database, not a second connection. Emails made here carry just a UID and get
 * their row id when a folder stores them.
 */
#include "mail/engine/imap-db/tests/store-test-support.h"

#include "common/printf.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flag.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB::StoreTest {

// An empty `in` makes a fresh temp folder; a given one lets a harness open what an earlier one
// left there.
StoreHarness::StoreHarness(std::string in)
    : dir(in.empty() ? Halcyra::Test::make_temp_subdir("account") : std::move(in)),
      info(AccountInformation::create()) {
  info->set_email(std::string(OWNER));
  info->set_imap_credentials(Credentials::create(std::string("owner"), std::string("secret")));
  account = Account::create(info);
  open();
}

// The main loop is drained after the close and before the members go, so callbacks still queued
// run while the account exists.
StoreHarness::~StoreHarness() {
  close();
  Halcyra::Test::drain_main_loop();
}

void StoreHarness::open() {
  run(account->open_async(Gio::File::create_for_path(dir), Gio::File::create_for_path(dir + "/schema")));
  // The reap an open starts would race the rows a case writes straight into the file.
  run(account->get_db()->wait_for_background_gc());
}

void StoreHarness::close() {
  // A case may close the store itself; the destructor's call then does nothing.
  if (account->is_open()) run(account->close_async());
}

void StoreHarness::exec(const std::string& sql) { account->get_db()->exec(sql); }

void StoreHarness::flush_index() { run(account->get_db()->flush_search_index_async()); }

// Reads the first column of the first row, whatever the query returns beyond it; no row gives 0.
int StoreHarness::count(const std::string& sql) {
  auto result = account->get_db()->query(sql);
  return result->get_finished() ? 0 : result->int_at(0);
}

// Same form as raw_rows, "|" between columns and "NULL" for a null, so both can be checked against
// the same strings.
std::vector<std::string> StoreHarness::rows(const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = account->get_db()->prepare(sql);
  for (auto r = stmt->exec(); !r->get_finished(); r->next()) {
    std::string line;
    for (int i = 0; i < stmt->get_column_count(); i++) {
      if (i) line += "|";
      line += r->is_null_at(i) ? "NULL" : r->string_at(i);
    }
    out.push_back(line);
  }
  return out;
}

// The part before the first slash becomes the root, each later part a child. For "Work/Projects/X"
// the slashes are at 4 and 13, so the first child is the 13 - 4 - 1 = 8 characters of "Projects",
// and the last takes the rest. A name with no slash is the root alone.
std::shared_ptr<FolderPath> path(const std::string& mailbox) {
  auto slash = mailbox.find('/');
  std::shared_ptr<FolderPath> p = Imap::FolderRoot::create(mailbox.substr(0, slash), std::string("/"));
  while (slash != std::string::npos) {
    auto next = mailbox.find('/', slash + 1);
    p = p->get_child(
        mailbox.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1));
    slash = next;
  }
  return p;
}

std::shared_ptr<Folder> StoreHarness::folder(const std::string& mailbox) {
  auto p = path(mailbox);
  if (!run(account->folder_exists_async(p))) {
    // A folder with zero counts and no session is enough here: it just carries the path and
    // properties to be cloned.
    auto props = Imap::FolderProperties::create(0, 0, 0, nullptr, nullptr, nullptr);
    run(account->clone_folder_async(std::make_shared<Imap::Folder>(p, nullptr, props, nullptr)));
  }
  return run(account->fetch_folder_async(p));
}

// `extra` stands among the headers, so it has to be whole header lines, each ending in \r\n. The
// minutes use n % 10 to stay two digits: message 41 is dated 10:01:00, as message 1 is, but their
// Message-IDs differ.
std::string plain_message(int n, const std::string& extra) {
  return Halcyra::format(
      "From: Sender %d <sender%d@example.org>\r\nTo: owner@example.com\r\nCc: cc@example.org\r\n"
      "Subject: message %d\r\nDate: Tue, 1 Dec 2026 10:0%d:00 +0000\r\nMessage-ID: <m%d@example.org>\r\n"
      "%sContent-Type: text/plain\r\n\r\nbody %d text\r\n",
      n, n, n, n % 10, n, extra.c_str(), n);
}

std::shared_ptr<Email> make_email(int64_t uid, const std::string& raw, bool seen,
                                  const std::string& internaldate) {
  auto message = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(raw));
  auto parsed = Mirel::Email::create_from_message(
      *message, EmailIdentifier::create_no_message_id(Imap::UID::create(uid)));
  // The envelope carries the Message-ID, which parsing alone leaves out.
  auto mid = parsed->get_header()->get_header("Message-ID");
  // The call takes all three references at once, so the two that parsing found are handed back
  // unchanged.
  parsed->set_full_references(mid ? RFC822::MessageID::create(*mid) : nullptr, parsed->get_in_reply_to(),
                              parsed->get_references());
  auto flags = Imap::MessageFlags::create();
  if (seen) flags->add(Imap::MessageFlag::get_SEEN());
  parsed->set_flags(Imap::EmailFlags::create(flags));
  // The date and size are what a server reports beside the message; the size is that of the whole
  // raw text, headers included.
  parsed->set_email_properties(Imap::EmailProperties::create(Imap::InternalDate::decode(internaldate),
                                                             RFC822::Size::create(int64_t(raw.size()))));
  parsed->set_message_preview(RFC822::PreviewText::create_from_string(message->get_preview()));
  return parsed;
}

// Carries flags and no other field, as a flag update does. With `seen` false the flags are set but
// empty, which says unread rather than unknown.
std::shared_ptr<Email> flags_email(int64_t uid, bool seen) {
  auto email = Email::create(EmailIdentifier::create_no_message_id(Imap::UID::create(uid)));
  auto flags = Imap::MessageFlags::create();
  if (seen) flags->add(Imap::MessageFlag::get_SEEN());
  email->set_flags(Imap::EmailFlags::create(flags));
  return email;
}

}  // namespace Mirel::ImapDB::StoreTest
