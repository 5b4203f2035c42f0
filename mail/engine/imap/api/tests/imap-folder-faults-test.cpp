// The IMAP folder against a scripted server, for what Dovecot will not do on request: refusing each
// email operation, dropping the connection in its middle, an APPENDUID that cannot be read.
#include <gtest/gtest.h>

#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/api/tests/imap-api-test-support.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-text.h"
#include "mail/engine/util/util-ascii.h"
#include "tests/support/log-capture.h"

namespace Mirel::Imap {
namespace {

using namespace ApiTest;
using Strings = std::vector<std::string>;

// Sent in both the greeting and the login answer. UNSELECT lets a folder close with a single
// command, which the scripts answer as "unselected"; UIDPLUS is the extension that defines
// APPENDUID.
const char* const CAPS = "IMAP4rev1 UIDPLUS UNSELECT";
// Builds the tag the client is expected to use for its n-th command on a connection: 3 gives
// "a003". Answers must carry the client's own tag or the command never completes.
std::string tag(int n) { return Halcyra::format("a%03d", n); }

// The part every script shares: greeting, login as a001, select as a002. The operation under test
// therefore starts at a003. "C:" entries are lines awaited from the client, with "*" matching
// whatever it sends, and "S:" entries are sent to it; one "S:" entry may hold several response
// lines. UIDNEXT 4 after three messages agrees with the set 1:3 used by the operations.
Strings preamble() {
  // The login line is matched literally, so each AccountHarness here has to be given "user" and
  // "secret".
  return {Halcyra::format("S: * OK [CAPABILITY %s] ready", CAPS), "C: a001 login user secret",
          Halcyra::format("S: a001 OK [CAPABILITY %s] logged in", CAPS), "C: *",
          "S: * 3 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 4] n\r\na002 OK [READ-WRITE] selected"};
}

// The server of a script that goes on from the preamble with `rest`.
std::shared_ptr<ImapTest::ScriptedServer> start_after_select(const Strings& rest) {
  auto script = preamble();
  script.insert(script.end(), rest.begin(), rest.end());
  return ImapTest::ScriptedServer::start(script);
}

// Has three line ends: after the subject, after the blank line and after the body.
std::shared_ptr<RFC822::Message> small_message() {
  return RFC822::Message::create_from_buffer(Memory::StringBuffer::create("Subject: hi\r\n\r\nbody\r\n"));
}

// One row of the fault table. `commands` is how many command lines the operation sends before it
// needs an answer; the script reads that many and works out the later tags from it. `name` also
// has to equal the prefix of the error reported for a dropped connection.
struct Operation {
  const char* name;
  int commands;
  std::function<Halcyra::Task<void>(std::shared_ptr<Folder>)> run;
};

// Gives operations with different result types the one type Task<void>. The task is taken by value
// so that the coroutine frame owns it until it ends; an error thrown by it passes through to the
// caller.
Halcyra::Task<void> drop_result(auto task) { co_await std::move(task); }

// The lambdas outlive this function, so they capture the `uids` helper by copy, and each run
// builds a fresh set. create_email counts as one command because a refusal arrives in place of the
// go-ahead for its literal, so the message itself is never sent.
std::vector<Operation> operations() {
  auto uids = [] { return MessageSet::create_uid_custom("1:3"); };
  return {
      {"list_uids", 1, [=](auto f) { return drop_result(f->list_uids_async(uids())); }},
      {"list_email", 1, [=](auto f) { return drop_result(f->list_email_async(uids(), EmailField::FLAGS)); }},
      {"uid_to_position", 1, [=](auto f) { return drop_result(f->uid_to_position_async(uids())); }},
      {"mark_email", 1,
       [=](auto f) {
         return f->mark_email_async({uids()}, EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr);
       }},
      {"copy_email", 1, [=](auto f) { return drop_result(f->copy_email_async(uids(), path("Archive"))); }},
      {"remove_email", 2, [=](auto f) { return f->remove_email_async({uids()}); }},
      {"create_email", 1,
       [=](auto f) { return drop_result(f->create_email_async(small_message(), nullptr, std::nullopt)); }},
      {"search", 1,
       [=](auto f) {
         return drop_result(f->search_async(SearchCriteria::create(SearchCriterion::message_set(*uids()))));
       }},
  };
}

// NO and BAD are tagged answers that leave the connection usable; DROP closes it after the command
// was read, with no answer at all.
enum class Fault { NO, BAD, DROP };

// Every operation refused with NO or BAD, or cut off by a closed connection, fails with an error that
// names it; the folder is then closed and opened again on the same server.
TEST(ImapFolderFaults, EveryOperationFailsCleanlyAndTheFolderOpensAgain) {
  Halcyra::set_time_scale(0.02);
  for (auto fault : {Fault::NO, Fault::BAD, Fault::DROP}) {
    // A new server and account for each pair, 3 faults by 8 operations, so tags start at a001
    // again in every run.
    for (const auto& op : operations()) {
      const char* fault_name = fault == Fault::NO ? "NO" : fault == Fault::BAD ? "BAD" : "drop";
      SCOPED_TRACE(std::string(op.name) + " " + fault_name);
      auto script = preamble();
      if (fault == Fault::DROP) {
        // One line is read whatever op.commands says, then the connection closes. The replacement
        // connection replays this script, so there the wildcard takes the command of the final
        // close, which has to succeed although it is cut off too.
        script.insert(script.end(), {"C: *", "CLOSE"});
      } else {
        // All the commands are read before the first answer, which works for remove_email only
        // because it sends its second command without waiting for the first.
        for (int i = 0; i < op.commands; ++i) script.push_back("C: *");
        std::string answer = tag(3) + (fault == Fault::NO ? " NO [CANNOT] refused" : " BAD nonsense");
        // Only the first command is refused. For remove_email with NO the answer is "a003 NO
        // [CANNOT] refused" and then "a004 OK done", so the later OK must not hide the failure.
        // `next` is then 5, and close, select and close use a005, a006 and a007.
        for (int i = 1; i < op.commands; ++i) answer += "\r\n" + tag(3 + i) + " OK done";
        script.push_back("S: " + answer);
        const int next = 3 + op.commands;
        // close (UNSELECT), open again (SELECT), close again.
        script.insert(script.end(), {"C: *", "S: " + tag(next) + " OK unselected", "C: *",
                                     "S: * 3 EXISTS\r\n" + tag(next + 1) + " OK [READ-WRITE] selected",
                                     "C: *", "S: " + tag(next + 2) + " OK unselected"});
      }
      auto server = ImapTest::ScriptedServer::start(script);
      {
        // The inner scope ends the account before the server is stopped. The folder from inbox()
        // is not in h.opened, so the test has to close it itself.
        AccountHarness h(server->port(), "user", "secret");
        auto folder = inbox(h);
        run_task(folder->open_async());
        // An operation that wrongly succeeds gives "", which fails the prefix checks below as
        // well.
        auto err = error_of(op.run(folder));
        switch (fault) {
          case Fault::NO:
            // rfind with position 0 tests for a prefix.
            EXPECT_EQ(err.rfind("Request a003 ", 0), 0u) << err;
            EXPECT_NE(err.find(" failed on INBOX: a003 NO [CANNOT] refused"), std::string::npos) << err;
            break;
          case Fault::BAD:
            EXPECT_EQ(err.rfind("Bad request a003 ", 0), 0u) << err;
            break;
          case Fault::DROP:
            EXPECT_EQ(err.rfind(std::string(op.name) + " on INBOX failed: ", 0), 0u) << err;
            break;
        }
        // Even a lost connection leaves the folder marked open; it takes close_async before it can
        // be opened again.
        EXPECT_TRUE(folder->get_is_open());
        run_task(folder->close_async());
        // A dropped session is replaced by a new connection, which plays the script from the start.
        if (fault == Fault::DROP) {
          ASSERT_TRUE(run_until([&] {
            for (const auto& s : h.account->get_session_manager()->get_sessions())
              if (s->get_protocol_state() == ClientSession::ProtocolState::AUTHORIZED) return true;
            return false;
          }));
        }
        run_task(folder->open_async());
        EXPECT_TRUE(folder->get_is_open());
        run_task(folder->close_async());
        // Read after the second close, so it covers the whole conversation.
        EXPECT_EQ(server->failure(), "");
      }
      server->stop();
      // Nothing of the account, its pool or the server is left running.
      EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }, 3000)) << [] {
        // Evaluated only when the expectation fails, to name the tasks still running.
        std::string n;
        for (auto& x : Halcyra::spawned_task_names()) n += x + " ";
        return n;
      }();
    }
  }
}

// The message was appended (OK) but its APPENDUID is garbage: success without an identifier, so the
// caller does not append it again.
TEST(ImapFolderFaults, AppendWithUnreadableAppenduidSucceeds) {
  Halcyra::set_time_scale(0.02);
  auto message = small_message();
  auto bytes = message->get_network_buffer(false)->to_string();
  auto script = preamble();
  // The client sends the append line and holds the literal back until the "+" continuation
  // arrives.
  script.insert(script.end(), {"C: *", "S: + go ahead"});
  // The literal's lines and the line end after it.
  size_t lines = 0;
  // Counts the line ends in the bytes to be sent. With three of them the loop below adds four
  // wildcards, the last for the empty remainder of the command line after the literal.
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  for (size_t i = 0; i <= lines; ++i) script.push_back("C: *");
  script.push_back("S: a003 OK [APPENDUID 7 not-a-number] appended");
  auto server = ImapTest::ScriptedServer::start(script);
  {
    AccountHarness h(server->port(), "user", "secret");
    auto folder = inbox(h);
    run_task(folder->open_async());
    // run_task would throw had the append failed, so this checks both the success and the empty
    // identifier.
    EXPECT_FALSE(run_task(folder->create_email_async(message, nullptr, std::nullopt)));
    // The script ends with the append's answer, so this is read before the close sends a further
    // command.
    EXPECT_EQ(server->failure(), "");
    // Index 2 follows the login and the select. Null flags go out as \Seen.
    EXPECT_EQ(server->received().at(2).rfind("a003 append INBOX (\\Seen) {", 0), 0u)
        << server->received().at(2);
    run_task(folder->close_async());
  }
  server->stop();
  EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }, 3000)) << [] {
    std::string n;
    for (auto& x : Halcyra::spawned_task_names()) n += x + " ";
    return n;
  }();
}

// An email dropped for a missing group is logged by identifier and item names, never by its contents.
TEST(ImapFolderFaults, IncompleteEmailIsLoggedWithoutItsEnvelope) {
  Halcyra::set_time_scale(0.02);
  Halcyra::Test::LogCapture::install(true);
  // The answer lacks the date and size that PROPERTIES needs, which makes the email incomplete.
  auto server = start_after_select(
      {"C: *",
       "S: * 1 FETCH (UID 1 ENVELOPE (\"Tue, 1 Dec 2026 10:00:00 +0000\" \"Secret plans\" "
       "((\"Alice Hidden\" NIL \"alice\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"<m1@x>\"))\r\n"
       "a003 OK done"});
  {
    AccountHarness h(server->port(), "user", "secret");
    auto folder = inbox(h);
    run_task(folder->open_async());
    auto emails = run_task(folder->list_email_async(MessageSet::create_uid_custom("1"),
                                                    EmailField::ENVELOPE | EmailField::PROPERTIES));
    // The incomplete email is left out of the result; the listing as a whole does not fail.
    EXPECT_TRUE(emails.empty());
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains("INBOX: [-1/1] missing=")) << [] {
      std::string n;
      for (auto& l : Halcyra::Test::LogCapture::lines()) n += l.message + "\n";
      return n;
    }();
    EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Secret plans"));
    EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Alice Hidden"));
    // The envelope carries the mailbox and host as separate strings, so this looks for the address
    // as joined after parsing.
    EXPECT_FALSE(Halcyra::Test::LogCapture::contains("alice@example.org"));
    run_task(folder->close_async());
  }
  server->stop();
  EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }, 3000)) << [] {
    std::string n;
    for (auto& x : Halcyra::spawned_task_names()) n += x + " ";
    return n;
  }();
}

// A listing asks for all its items in one FETCH; a BAD answer to its header fields written with the
// blank is retried once without it, in one FETCH again, and the emails come back whole.
TEST(ImapFolderFaults, AListingIsOneFetchRetriedWithoutTheBlankAfterABadAnswer) {
  Halcyra::set_time_scale(0.02);
  // The literal sizes must be exact: {2} is the lone line end of an empty header block, {6} is
  // "body" with its line end. The retry is answered under a004, and its header item is still named
  // with the blank, which the client has to accept.
  auto server = start_after_select(
      {"C: *", "S: a003 BAD no blank there", "C: *",
       "S: * 1 FETCH (UID 1 INTERNALDATE \"01-Dec-2026 10:00:00 +0000\" RFC822.SIZE 40 FLAGS (\\Seen) "
       "BODY[HEADER.FIELDS (References)] {2}\r\n\r\n BODY[TEXT] {6}\r\nbody\r\n "
       "ENVELOPE (\"Tue, 1 Dec 2026 10:00:00 +0000\" \"hi\" NIL NIL NIL NIL NIL NIL NIL \"<m1@x>\"))\r\n"
       "a004 OK done"});
  {
    AccountHarness h(server->port(), "user", "secret");
    auto folder = inbox(h);
    run_task(folder->open_async());
    // BODY brings in the References header request that triggers the retry. A listing of FLAGS
    // alone, as in the fault table, fails on its first BAD.
    const auto fields = EmailField::ENVELOPE | EmailField::BODY | EmailField::PROPERTIES | EmailField::FLAGS;
    auto emails = run_task(folder->list_email_async(MessageSet::create_uid_custom("1"), fields));
    EXPECT_EQ(server->failure(), "");
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_TRUE(EmailFieldUtil::fulfills(emails[0]->get_fields(), fields));
    EXPECT_EQ(emails[0]->get_body()->get_buffer()->to_string(), "body\r\n");
    // Login, select, first fetch and retry; asserted so that the two reads by index below cannot
    // throw.
    ASSERT_GE(server->received().size(), 4u);
    const std::string first = server->received().at(2), second = server->received().at(3);
    for (const auto& sent : {first, second}) {
      // Offset 5 is just past the tag and its space, as in "a003 ".
      EXPECT_EQ(sent.find("uid fetch 1 ("), 5u) << sent;
      for (const char* item : {"envelope", "internaldate", "rfc822.size", "flags", "body.peek[text]"})
        EXPECT_NE(Ascii::strdown(sent).find(item), std::string::npos) << item << " in " << sent;
    }
    // The two requests differ in the blank before the parenthesis: present in the first, gone in
    // the second.
    EXPECT_NE(Ascii::strdown(first).find("header.fields (references)"), std::string::npos) << first;
    EXPECT_NE(Ascii::strdown(second).find("header.fields(references)"), std::string::npos) << second;
    run_task(folder->close_async());
  }
  server->stop();
  EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }, 3000));
}

}  // namespace
}  // namespace Mirel::Imap
