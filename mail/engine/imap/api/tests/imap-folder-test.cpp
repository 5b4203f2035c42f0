// The IMAP folder against a real Dovecot: opening and server notifications, listing with every field
// group, marking, copying, removing, appending and searching, each checked with doveadm.
#include "mail/engine/imap/api/imap-folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/tests/imap-api-test-support.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::Imap {
namespace {

using namespace ApiTest;
using Halcyra::Test::DovecotFixture;

// Builds message n as raw RFC 822 text with CR LF line ends. n must be a single digit, since it
// lands in the minute as "10:0%d": message 2 is dated 10:02. extra goes between two header lines,
// so it has to be whole header lines, each ending in CR LF.
std::string message(int n, const std::string& extra = "") {
  return Halcyra::format(
      "From: Sender %d <sender%d@example.org>\r\nTo: rcpt@example.org\r\nCc: cc@example.org\r\n"
      "Subject: message %d\r\nDate: Tue, 1 Dec 2026 10:0%d:00 +0000\r\nMessage-ID: <m%d@example.org>\r\n"
      "References: <root@example.org>\r\n%sContent-Type: text/plain\r\n\r\nbody %d text\r\n",
      n, n, n, n, n, extra.c_str(), n);
}

// Flattens a UID set for comparison with a vector. A missing set and an empty one both come out
// empty, so a test that must tell them apart checks the optional itself.
std::vector<uint32_t> uids_of(const std::optional<Folder::UIDSet>& set) {
  std::vector<uint32_t> out;
  if (set)
    for (const auto& uid : *set) out.push_back(uint32_t(uid->get_value()));
  return out;
}

// The match is exact and case-sensitive, so callers spell a flag just as the server reports it,
// for example "\\Seen".
bool has_flag(const std::vector<std::string>& flags, const std::string& flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Opens a mailbox of two messages, compares the properties with what the server holds, then checks
// that one delivery and one expunge made elsewhere reach the folder as signals.
TEST(ImapFolder, OpenSelectsAndFollowsTheServerWhileIdle) {
  DovecotFixture server;
  // The UID is kept because this message is the one expunged further down.
  auto first = server.deliver("INBOX", message(1));
  server.deliver("INBOX", message(2));
  AccountHarness h(server);
  auto folder = h.open("INBOX");
  ASSERT_TRUE(folder->get_is_open());
  const auto& props = *folder->get_properties();
  // Asks doveadm for the validity directly, so the folder's value is compared with a second
  // source. The answer is a line of text, hence the substring search below.
  auto validity =
      server.doveadm({"-f", "flow", "mailbox", "status", "-u", server.user(), "uidvalidity", "INBOX"});
  ASSERT_TRUE(props.get_uid_validity());
  EXPECT_NE(validity.find(props.get_uid_validity()->to_string()), std::string::npos) << validity;
  ASSERT_TRUE(props.get_uid_next());
  // The two deliveries into the new mailbox took UIDs 1 and 2, so the next one is 3.
  EXPECT_EQ(props.get_uid_next()->get_value(), 3);
  EXPECT_EQ(props.get_select_examine_messages(), 2);
  EXPECT_EQ(folder->get_readonly(), Trillian::FALSE_);
  ASSERT_TRUE(folder->get_permanent_flags());
  EXPECT_TRUE(folder->get_permanent_flags()->contains(*MessageFlag::get_SEEN()));
  EXPECT_EQ(folder->get_accepts_user_flags(), Trillian::TRUE_);
  EXPECT_FALSE(props.get_create_never_returns_id());

  std::vector<std::string> events;
  // The handlers are connected only after the open has finished, so events holds what the server
  // reports from here on and nothing from the SELECT itself.
  folder->signal_exists().connect([&](int n) { events.push_back(Halcyra::format("exists %d", n)); });
  folder->signal_appended().connect([&](int n) { events.push_back(Halcyra::format("appended %d", n)); });
  folder->signal_removed().connect([&](const std::shared_ptr<SequenceNumber>& pos, int n) {
    events.push_back(Halcyra::format("removed %lld %d", (long long)pos->get_value(), n));
  });
  // Nothing is sent: the session idles and the server tells.
  server.deliver("INBOX", message(3));
  // One delivery raises two signals, so the wait is for both. The comparison that follows then
  // also fixes their order: the new total first, then the appended count.
  ASSERT_TRUE(run_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"exists 3", "appended 3"}));
  // Emptied so that the next wait ends on the removal and not on the events already seen.
  events.clear();
  server.expunge("INBOX", first);
  ASSERT_TRUE(run_until([&] { return !events.empty(); }));
  // The expunged message stood at position 1, and two of the three messages remain.
  EXPECT_EQ(events, (std::vector<std::string>{"removed 1 2"}));
  // The total has followed both events: 2 at opening, 3 after the delivery, 2 after the expunge.
  EXPECT_EQ(props.get_email_total(), 2);
}

// Takes one folder object through a refused open, a successful one, a repeated one and a close,
// and counts reserved sessions to see that each path that ends closed hands its session back.
TEST(ImapFolder, RefusedSelectLeavesItClosedAndItOpensLater) {
  DovecotFixture server;
  // The mailbox has to exist while the folder object is obtained; it is deleted only afterwards,
  // so that the refusal comes from the server's answer to SELECT.
  server.create_mailbox("Gone");
  AccountHarness h(server);
  auto folder = h.folder("Gone");
  // The account keeps its own session; the folder's comes and goes.
  const auto reserved = h.account->get_session_manager()->get_reserved_count();
  EXPECT_EQ(error_of(folder->list_uids_async(MessageSet::create_uid_custom("1:*"))),
            "Imap.Folder Gone not open");
  server.delete_mailbox("Gone");
  auto err = error_of(folder->open_async());
  // rfind with position 0 is a starts-with test. What follows the prefix is the server's own
  // wording, so it is not compared.
  EXPECT_EQ(err.rfind("Server disallowed SELECT Gone: ", 0), 0u) << err;
  EXPECT_FALSE(folder->get_is_open());
  // A failed open must give back the session it claimed, or every refused SELECT would keep one
  // reserved.
  EXPECT_EQ(h.account->get_session_manager()->get_reserved_count(), reserved);
  server.create_mailbox("Gone");
  // The same object is opened again, which shows that the earlier failure left no state behind
  // that blocks a retry.
  run_task(folder->open_async());
  EXPECT_TRUE(folder->get_is_open());
  // Opening twice is an error, not a silent success, so callers have to pair each open with a
  // close.
  EXPECT_EQ(error_of(folder->open_async()), "Gone already open");
  run_task(folder->close_async());
  EXPECT_FALSE(folder->get_is_open());
  EXPECT_EQ(h.account->get_session_manager()->get_reserved_count(), reserved);
}

// Lists the same three messages for 14 field groups, by UID and by position, which makes 28
// listings. Each email is checked only for the fields that were requested.
TEST(ImapFolder, ListsEmailsWithEveryFieldGroup) {
  DovecotFixture server;
  server.deliver("INBOX", message(1));
  // Message 2 alone is read and flagged, and message 3 alone has an In-Reply-To, so the checks
  // below can tell which email a value came from.
  server.deliver("INBOX", message(2), {"\\Seen", "\\Flagged"});
  server.deliver("INBOX", message(3, "In-Reply-To: <m1@example.org>\r\n"));
  AccountHarness h(server);
  auto folder = h.open("INBOX");
  std::vector<std::string> sizes;
  for (int uid = 1; uid <= 3; ++uid) {
    // size.virtual counts each line end as CR LF, as IMAP sizes do, so it can be compared with the
    // size the folder reports.
    auto size = server.doveadm({"-f", "flow", "fetch", "-u", server.user(), "size.virtual", "mailbox",
                                "INBOX", "uid", std::to_string(uid)});
    // Cuts the trailing line end. Should the answer hold nothing else, find_last_not_of gives
    // npos, npos + 1 wraps to 0, and the result is an empty string.
    sizes.push_back(size.substr(0, size.find_last_not_of("\r\n") + 1));
  }
  // The range starts at 2, so UID 1 must be missing from the answer.
  EXPECT_EQ(uids_of(run_task(folder->list_uids_async(MessageSet::create_uid_custom("2:*")))),
            (std::vector<uint32_t>{2, 3}));
  // Single fields, the combined groups and a few mixtures, from NONE, where just the identifiers
  // matter, up to ALL.
  const EmailField groups[] = {EmailField::NONE,
                               EmailField::DATE,
                               EmailField::DATE | EmailField::SUBJECT,
                               EmailField::ORIGINATORS,
                               EmailField::RECEIVERS,
                               EmailField::REFERENCES,
                               EmailField::ENVELOPE,
                               EmailField::HEADER,
                               EmailField::BODY,
                               EmailField::PROPERTIES,
                               EmailField::PREVIEW,
                               EmailField::FLAGS,
                               EmailField::ENVELOPE | EmailField::FLAGS | EmailField::PROPERTIES,
                               EmailField::ALL};
  for (auto fields : groups) {
    // In this mailbox UID n also sits at position n, as nothing was expunged, so both kinds of set
    // must give the same emails.
    for (bool by_uid : {true, false}) {
      SCOPED_TRACE(EmailFieldUtil::to_list_string(fields) + (by_uid ? " by UID" : " by position"));
      auto set = by_uid ? MessageSet::create_uid_custom("1:*") : MessageSet::create_custom("1:*");
      auto emails = run_task(folder->list_email_async(set, fields));
      ASSERT_EQ(emails.size(), 3u);
      // The listing's order is not part of what is tested. Sorting by identifier puts UID i + 1 at
      // index i, which the checks below rely on.
      std::sort(emails.begin(), emails.end(), [](const auto& a, const auto& b) {
        return a->get_id()->natural_sort_comparator(*b->get_id()) < 0;
      });
      for (int i = 0; i < 3; ++i) {
        const auto& email = *emails[size_t(i)];
        auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email.get_id());
        ASSERT_TRUE(id && id->get_uid());
        EXPECT_EQ(id->get_uid()->get_value(), i + 1);
        // A listing straight from the server knows the UID but no database row, and -1 stands for
        // the missing row id.
        EXPECT_EQ(id->get_message_id(), -1);
        // The email may carry more than was asked for, but not less.
        EXPECT_TRUE(EmailFieldUtil::fulfills(email.get_fields(), fields));
        // The condition looks at the requested fields, not at those the email has. A combined
        // group therefore passes through each block whose fields it contains, while NONE skips
        // them all.
        if (EmailFieldUtil::is_all_set(fields, EmailField::SUBJECT)) {
          EXPECT_EQ(email.get_subject()->get_value(), Halcyra::format("message %d", i + 1));
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::DATE)) {
          // message(i + 1) is dated 10:0(i + 1), so index 0 has minute 1.
          EXPECT_EQ(email.get_date()->get_value().get_minute(), i + 1);
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::ORIGINATORS)) {
          EXPECT_EQ(email.get_from()->get(0)->get_address(), Halcyra::format("sender%d@example.org", i + 1));
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::RECEIVERS)) {
          EXPECT_EQ(email.get_cc()->get(0)->get_address(), "cc@example.org");
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::REFERENCES)) {
          EXPECT_EQ(email.get_message_id()->to_string(), Halcyra::format("<m%d@example.org>", i + 1));
          ASSERT_TRUE(email.get_references());
          // Only index 2, message 3, was delivered with an In-Reply-To header.
          EXPECT_EQ(bool(email.get_in_reply_to()), i == 2);
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::BODY)) {
          EXPECT_NE(email.get_body()->get_buffer()->to_string().find(Halcyra::format("body %d text", i + 1)),
                    std::string::npos);
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::PREVIEW)) {
          EXPECT_NE(email.get_preview()->get_buffer()->to_string().find(Halcyra::format("body %d", i + 1)),
                    std::string::npos);
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::PROPERTIES)) {
          // Formatted the way doveadm's flow output prints it, key=value, so that the stored text
          // can be compared without parsing it.
          EXPECT_EQ(
              Halcyra::format("size.virtual=%lld", (long long)email.get_properties()->get_total_bytes()),
              sizes[size_t(i)]);
        }
        if (EmailFieldUtil::is_all_set(fields, EmailField::FLAGS)) {
          // Index 1 is message 2, the one delivered with \Seen and \Flagged. Unread is the absence
          // of \Seen, so it is the only email not unread.
          EXPECT_EQ(email.get_email_flags()->is_unread(), i != 1);
          EXPECT_EQ(email.get_email_flags()->is_flagged(), i == 1);
        }
      }
    }
  }
}

// Runs marking, copying and removing in turn on one open folder and reads the result back through
// the server after each, so a change that reached only the client would show.
TEST(ImapFolder, MarksCopiesAndRemovesOnlyWhatWasAsked) {
  DovecotFixture server;
  for (int i = 1; i <= 3; ++i) server.deliver("INBOX", message(i));
  AccountHarness h(server);
  auto folder = h.open("INBOX");
  // The session idles between the commands, as a user's does.
  auto one = MessageSet::create_uid_custom("1");
  auto unread = EmailFlags::create_with(EmailFlags::get_UNREAD());
  auto flagged = EmailFlags::create_with(EmailFlags::get_FLAGGED());
  // The second argument is added and the third removed. Unread is the inverse of \Seen, so
  // removing it sets \Seen on the server.
  run_task(folder->mark_email_async({one}, flagged, unread));
  auto flags = server.flags("INBOX", 1);
  EXPECT_TRUE(has_flag(flags, "\\Seen") && has_flag(flags, "\\Flagged"));
  // The same two sets with their roles swapped must undo the first call: \Seen is cleared by
  // adding unread.
  run_task(folder->mark_email_async({one}, unread, flagged));
  flags = server.flags("INBOX", 1);
  EXPECT_FALSE(has_flag(flags, "\\Seen") || has_flag(flags, "\\Flagged"));
  // Flags that need no server change send nothing.
  run_task(folder->mark_email_async({one}, EmailFlags::create_with(EmailFlags::get_OUTBOX_SENT()), nullptr));

  auto copied = run_task(folder->copy_email_async(MessageSet::create_uid_custom("1:2"), path("Archive")));
  ASSERT_TRUE(copied);
  auto archive = server.uids("Archive");
  ASSERT_EQ(archive.size(), 2u);
  // The map is turned into plain number pairs, because its keys and values are pointers and would
  // compare by address.
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (const auto& [src, dst] : *copied) pairs.emplace_back(src->get_value(), dst->get_value());
  // Each source UID must map to the UID its copy really has in Archive, in the same order: 1 to
  // the first copy, 2 to the second.
  EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{1, archive[0]}, {2, archive[1]}}));
  // No COPYUID map for positions.
  EXPECT_FALSE(run_task(folder->copy_email_async(MessageSet::create_custom("1"), path("Archive"))));

  // Another client marked message 3 for deletion; removing message 1 leaves it.
  server.add_flags("INBOX", 3, {"\\Deleted"});
  run_task(folder->remove_email_async({one}));
  // UID 3 is still there although it carries \Deleted, so the expunge was limited to the UID that
  // was asked for.
  EXPECT_EQ(server.uids("INBOX"), (std::vector<uint32_t>{2, 3}));
}

// Appends one message with flags and a date and once more with neither, fetches the first back to
// compare its bytes, then searches by date, by UID and without a match.
TEST(ImapFolder, AppendsTheSameBytesAndSearches) {
  DovecotFixture server;
  server.deliver("INBOX", message(1));
  AccountHarness h(server);
  auto folder = h.open("INBOX");
  const std::string bytes = message(7);
  auto msg = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(bytes));
  // Lies in November while the message's own Date header says 1 December. The date search below
  // can therefore find the message only by its internal date.
  auto received = Glib::DateTime::create_utc(2026, 11, 20, 8, 30, 0);
  auto id =
      run_task(folder->create_email_async(msg, EmailFlags::create_with(EmailFlags::get_FLAGGED()), received));
  ASSERT_TRUE(id && id->get_uid());
  const auto uid = id->get_uid()->get_value();
  auto flags = server.flags("INBOX", uint32_t(uid));
  // \Seen was not asked for by name: the flags given lack unread, and that alone makes the
  // appended message read.
  EXPECT_TRUE(has_flag(flags, "\\Flagged") && has_flag(flags, "\\Seen"));

  std::string fetched;
  // The peek form reads the body without setting \Seen, so the fetch does not alter the message.
  auto whole = FetchBodyDataSpecifier::create_peek(FetchBodyDataSpecifier::SectionPart::NONE, {}, -1, -1,
                                                   std::nullopt);
  // Connected before the command is sent, because the data arrives through this signal while the
  // command runs; the completion below carries only the status.
  sigc::connection conn = folder->get_session()->signal_fetch().connect([&](const auto& data) {
    // The body is looked up by the same specifier that was requested, and data without that
    // section leaves fetched as it was.
    if (auto body = data->get_body_data(*whole)) fetched = body->to_string();
  });
  // Declared after fetched and whole, so it is destroyed before them; the handler refers to both.
  Halcyra::ScopedConnection c(conn);
  auto done = run_task(folder->get_session()->send_command_async(
      FetchCommand::create_body_data_type(*MessageSet::create_uid(UID(uid)), whole)));
  EXPECT_EQ(done->get_status(), Status::OK);
  EXPECT_EQ(fetched, msg->get_network_buffer(false)->to_string());

  // Without flags the message is appended read.
  auto plain = run_task(folder->create_email_async(msg, nullptr, std::nullopt));
  ASSERT_TRUE(plain);
  // The whole list is compared, so any flag besides \Seen would fail as well.
  EXPECT_EQ(server.flags("INBOX", uint32_t(plain->get_uid()->get_value())),
            (std::vector<std::string>{"\\Seen"}));

  // SINCE includes its day and BEFORE leaves its day out, so the pair covers 1 to 29 November, and
  // the append dated the 20th lies within.
  auto since = SearchCriteria::create(SearchCriterion::since_internaldate(
      *InternalDate::create_from_date_time(Glib::DateTime::create_utc(2026, 11, 1, 0, 0, 0))));
  since->and_(*SearchCriterion::before_internaldate(
      *InternalDate::create_from_date_time(Glib::DateTime::create_utc(2026, 11, 30, 0, 0, 0))));
  EXPECT_EQ(uids_of(run_task(folder->search_async(since))), (std::vector<uint32_t>{uint32_t(uid)}));
  // By now UID 3 exists too, the append without flags, so the range really has something to leave
  // out.
  auto by_uid = SearchCriteria::create(SearchCriterion::message_set(*MessageSet::create_uid_custom("1:2")));
  EXPECT_EQ(uids_of(run_task(folder->search_async(by_uid))), (std::vector<uint32_t>{1, 2}));
  auto none = SearchCriteria::create(SearchCriterion::before_internaldate(
      *InternalDate::create_from_date_time(Glib::DateTime::create_utc(1990, 1, 1, 0, 0, 0))));
  // A search without a match returns no set at all instead of an empty one, so callers must test
  // the result before using it.
  EXPECT_FALSE(run_task(folder->search_async(none)));
}

// Without UIDPLUS only a plain EXPUNGE is left, which would take other clients' \Deleted messages too.
TEST(ImapFolder, WithoutUidplusRemovalNeverExpungesOthers) {
  // The capability has to be hidden before the server starts, so it goes in through the
  // constructor.
  DovecotFixture::Options options;
  options.hidden_capabilities = {"UIDPLUS"};
  DovecotFixture server(options);
  for (int i = 1; i <= 3; ++i) server.deliver("INBOX", message(i));
  // Message 3 plays the part of the one another client has marked; a plain EXPUNGE for message 1
  // would take it along.
  server.add_flags("INBOX", 3, {"\\Deleted"});
  AccountHarness h(server);
  auto folder = h.open("INBOX");
  // The UID of an appended message is reported by UIDPLUS, so without it creating a message never
  // yields an identifier.
  EXPECT_TRUE(folder->get_properties()->get_create_never_returns_id());
  try {
    // Caught by hand because both the error's code and its text are checked.
    Halcyra::Test::run_task(folder->remove_email_async({MessageSet::create_uid_custom("1")}));
    // Reached only if the removal did not throw; without this line such a run would pass the block
    // unnoticed.
    ADD_FAILURE() << "removed while another message is marked \\Deleted";
  } catch (const Glib::Error& err) {
    EXPECT_TRUE(is_error(err, Error::NOT_SUPPORTED)) << err.what();
    // The count covers message 3 only, not message 1, whose removal was requested.
    EXPECT_NE(std::string(err.what()).find("1 other message(s) marked \\Deleted"), std::string::npos)
        << err.what();
  }
  // The refusal must leave nothing half done. If message 1 kept a \Deleted mark, the next plain
  // EXPUNGE from any client would remove it.
  EXPECT_EQ(server.uids("INBOX"), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_FALSE(has_flag(server.flags("INBOX", 1), "\\Deleted"));

  // Once no other message is marked, the removal goes ahead. (Changed while the mailbox is not
  // selected, so the new selection sees it for certain.)
  run_task(folder->close_async());
  server.remove_flags("INBOX", 3, {"\\Deleted"});
  // The same folder object is selected afresh, and the same removal as before now succeeds for
  // message 1 alone.
  run_task(folder->open_async());
  run_task(folder->remove_email_async({MessageSet::create_uid_custom("1")}));
  EXPECT_EQ(server.uids("INBOX"), (std::vector<uint32_t>{2, 3}));
}

}  // namespace
}  // namespace Mirel::Imap
