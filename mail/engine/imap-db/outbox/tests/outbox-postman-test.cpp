// The sending loop against the real SMTP server: delivery, back-off, order, login and certificate
// failures, saving to Sent and what a failed save or removal leaves behind.
#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/outbox/tests/outbox-test-support.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/main-loop.h"

namespace Mirel::Smtp::OutboxTest {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// Records the reported problems in order of arrival. The handler captures this, so the object must
// stay where it was built. Create it before queuing a message, or an early report could be missed.
struct Problems {
  std::vector<AccountProblem> seen;
  Halcyra::Connections connections;
  explicit Problems(OutboxFolder& outbox) {
    connections += outbox.signal_report_problem().connect(
        [this](AccountProblem p, const Glib::Error&) { seen.push_back(p); });
  }
};

// Counts back-off waits by their log lines. The capture keeps lines until it is cleared, so tests
// that depend on exact naps clear it before making their outbox.
std::vector<std::string> naps() { return World::lines_starting("Outbox napping for"); }

std::string dump() {
  std::string out;
  for (const auto& l : Halcyra::Test::LogCapture::lines()) out += l.message + "\n";
  return out;
}

// Waits for the loop to end and not just for the request to be made. Tests call it before their
// World goes out of scope, because a running loop still uses the World's database and account.
void stop(const std::shared_ptr<OutboxFolder>& outbox) {
  outbox->stop_postman();
  ASSERT_TRUE(run_until([&] { return !outbox->is_postman_running(); }));
}

TEST(OutboxPostman, DeliversTheStoredBytesSavesToSentAndDeletesTheRow) {
  World w;
  auto outbox = w.make_outbox();
  int sent_signals = 0;
  Halcyra::Connections c;
  c += outbox->signal_email_sent().connect([&](const std::shared_ptr<RFC822::Message>&) { ++sent_signals; });

  // The line that begins with a dot is the special case of SMTP DATA: the sender has to double the
  // dot and the receiver has to strip it again. The comparison with the stored text below fails if
  // either step is missing.
  auto id = run_task(outbox->enqueue_email_async(w.message("invoice", "Line one.\n.leading dot\n")));
  // Has to be read before the wait below, which ends only when the row is gone.
  const std::string stored = w.rows("SELECT message FROM SmtpOutboxTable").at(0);
  // Deleting the row is the last step of a send, after the delivery and the copy to Sent, so an
  // empty table means the earlier steps can be checked without further waiting.
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 0; }));

  auto messages = w.server.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].data, stored);
  EXPECT_EQ(messages[0].mail_from, "ada@example.org");
  EXPECT_EQ(messages[0].rcpt_to, std::vector<std::string>{"bob@example.net"});
  EXPECT_TRUE(messages[0].authenticated);
  EXPECT_EQ(sent_signals, 1);
  ASSERT_EQ(w.account->sent->saved.size(), 1u);
  EXPECT_EQ(w.account->sent->saved[0], stored);
  // One open matched by one close: the loop does not leave the Sent folder open after saving.
  EXPECT_EQ(w.account->sent->opens, 1);
  EXPECT_EQ(w.account->sent->closes, 1);
  EXPECT_FALSE(w.sending->get_is_in_progress());
  EXPECT_EQ(id->get_ordering(), 1);
  stop(outbox);
}

TEST(OutboxPostman, NapsDoubleUpToSixtyFourWhileTheServerIsDownAndStartAgainAfterASend) {
  World w;
  w.gateway.set_open(false);
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("first")));
  // Each failed attempt is followed by one nap, so six naps cover the doubling 4, 8, 16, 32, 64
  // and one more at the limit of 64.
  ASSERT_TRUE(run_until([&] { return naps().size() >= 6; }));
  w.gateway.set_open(true);
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 0; }));
  auto seen = naps();
  ASSERT_GE(seen.size(), 6u);
  // Only the first six are compared, since another nap may be logged before the reopened gateway
  // lets the message through.
  std::vector<std::string> first(seen.begin(), seen.begin() + 6);
  EXPECT_EQ(first, (std::vector<std::string>{
                       "Outbox napping for 4 seconds...", "Outbox napping for 8 seconds...",
                       "Outbox napping for 16 seconds...", "Outbox napping for 32 seconds...",
                       "Outbox napping for 64 seconds...", "Outbox napping for 64 seconds..."}));
  EXPECT_EQ(w.server.messages().size(), 1u);
  EXPECT_FALSE(problems.seen.empty());
  for (auto p : problems.seen) EXPECT_EQ(p, AccountProblem::EMAIL_DELIVERY_FAILURE);

  // One success brings the delay back to 4.
  w.gateway.set_open(false);
  // The number of naps so far is also the index of the next one, so naps()[before] is the first
  // wait after the successful send. It would read 64 if the delay were carried over.
  const size_t before = naps().size();
  run_task(outbox->enqueue_email_async(w.message("second")));
  ASSERT_TRUE(run_until([&] { return naps().size() > before; }));
  EXPECT_EQ(naps()[before], "Outbox napping for 4 seconds...");
  stop(outbox);
}

TEST(OutboxPostman, PrimingSendsStoredUnsentRowsInOrderingOrder) {
  World w;
  {
    auto raw = ImapDB::StoreTest::raw_open(w.dir + "/mirel.db");
    auto text = [&](const std::string& s) { return w.message(s)->get_network_buffer(false)->to_string(); };
    auto insert = [&](int ordering, const std::string& subject, int sent) {
      auto stmt = "INSERT INTO SmtpOutboxTable (ordering, message, sent) VALUES (" +
                  std::to_string(ordering) + ", '" + text(subject) + "', " + std::to_string(sent) + ")";
      ImapDB::StoreTest::raw_exec(raw.get(), stmt);
    };
    // Ordering 5 is inserted before 2, so sending in insertion order would fail the checks below.
    // Ordering 1 is the lowest but already marked sent, so it must be neither sent nor deleted.
    insert(5, "five", 0);
    insert(2, "two", 0);
    insert(1, "already-sent", 1);
  }
  auto outbox = w.make_outbox();
  ASSERT_TRUE(run_until([&] { return w.server.messages().size() == 2; }));
  auto messages = w.server.messages();
  EXPECT_NE(messages[0].data.find("Subject: two"), std::string::npos);
  EXPECT_NE(messages[1].data.find("Subject: five"), std::string::npos);
  // The server has a message before its row is deleted, so the table needs a wait of its own.
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 1; }));
  EXPECT_EQ(w.rows("SELECT ordering, sent FROM SmtpOutboxTable"), std::vector<std::string>{"1|1"});
  EXPECT_TRUE(World::lines_starting("Priming outbox postman with 2 stored messages").size() == 1);
  stop(outbox);
}

TEST(OutboxPostman, RefusedPasswordWithACancelledPromptReportsAndNapsInsteadOfLoopingTheLogin) {
  World w;
  w.information->set_smtp_credentials(Credentials::create(w.server.user(), std::string("wrong")));
  // A prompt that is not accepted leaves the wrong password in place, so each later attempt is
  // refused as well.
  w.mediator->answer.accepted = false;
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("login")));
  // Three reports show that the loop came round again after a failure and did not give up.
  ASSERT_TRUE(run_until([&] { return problems.seen.size() >= 3; }));
  for (auto p : problems.seen) EXPECT_EQ(p, AccountProblem::SEND_EMAIL_LOGIN_FAILED);
  // Each refused login is followed by a nap: logins never outrun the naps.
  EXPECT_LE(w.server.sessions().size(), naps().size() + 1);
  EXPECT_GE(w.mediator->prompts, 3);
  EXPECT_TRUE(w.server.messages().empty());
  stop(outbox);
}

TEST(OutboxPostman, RefusedPasswordReplacedAtThePromptSendsWithoutANapOrAReport) {
  World w;
  w.information->set_smtp_credentials(Credentials::create(w.server.user(), std::string("wrong")));
  // The accepted prompt supplies the right password, so the same message is retried at once: one
  // refused login, one prompt, one delivery.
  w.mediator->answer.accepted = true;
  w.mediator->answer.smtp_password = w.server.password();
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("relogin")));
  ASSERT_TRUE(run_until([&] { return w.server.messages().size() == 1; }));
  // Both lists are empty because a login put right at the prompt does not count as a failed
  // attempt: it neither reports a problem nor starts the back-off.
  EXPECT_TRUE(problems.seen.empty());
  EXPECT_TRUE(naps().empty());
  EXPECT_EQ(w.mediator->prompts, 1);
  stop(outbox);
}

TEST(OutboxPostman, UntrustedCertificateIsNotReportedAndLaterAttemptsDoNotConnect) {
  World w({}, /*trust_server=*/false);
  // Straight to the server: the refused handshake ends the connection from its side.
  w.information->set_default_smtp_server_port(w.server.plain_port());
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("untrusted")));
  // Four naps mean at least four attempts, while the server sees a single session. Only the first
  // attempt connects; the later ones fail before reaching it.
  ASSERT_TRUE(run_until([&] { return naps().size() >= 4; })) << dump();
  EXPECT_TRUE(problems.seen.empty());
  EXPECT_EQ(w.server.sessions().size(), 1u);
  EXPECT_FALSE(World::lines_starting("TLS connection warnings connecting to").empty());
  EXPECT_TRUE(w.server.messages().empty());
  // The message is held, not dropped: its row is still there and still unsent.
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM SmtpOutboxTable WHERE sent = 0"), 1);
  stop(outbox);
}

TEST(OutboxPostman, MessageRemovedWhileWaitingIsNeverSent) {
  World w;
  w.gateway.set_open(false);
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  auto id = run_task(outbox->enqueue_email_async(w.message("withdrawn")));
  // The first nap shows that the loop has already taken the message and failed to send it.
  // Removing it earlier would not test a message that the loop is holding.
  ASSERT_TRUE(run_until([&] { return naps().size() >= 1; }));
  // Removal needs an open folder, though queuing does not.
  run_task(outbox->open_async(FolderOpenFlags::NONE));
  run_task(outbox->remove_single_email_async(id));
  w.gateway.set_open(true);
  // When the nap ends, the loop looks for the row again and drops the message when there is none.
  // The log line calls it sent, although here the user's removal took the row away.
  ASSERT_TRUE(run_until([&] { return !World::lines_starting("Dropping sent outbox message").empty(); }));
  EXPECT_EQ(World::lines_starting("Dropping sent outbox message")[0],
            "Dropping sent outbox message " + id->to_string());
  EXPECT_TRUE(w.server.messages().empty());
  // No session at all: the row is checked before a connection is made, so a withdrawn message
  // costs no login.
  EXPECT_TRUE(w.server.sessions().empty());
  stop(outbox);
}

TEST(OutboxPostman, WithoutSavingTheRowIsDeletedAtOnceAndNeverMarked) {
  World w;
  w.information->set_save_sent_mail(false);
  auto outbox = w.make_outbox();
  // Marking a row as sent changes the email's flags, so a count of 0 shows that this step was left
  // out and the row went straight to deletion.
  int flag_changes = 0;
  Halcyra::Connections c;
  c += outbox->signal_email_flags_changed().connect([&](const Folder::FlagMap&) { ++flag_changes; });
  run_task(outbox->enqueue_email_async(w.message("nosave")));
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 0; }));
  EXPECT_EQ(w.server.messages().size(), 1u);
  EXPECT_EQ(flag_changes, 0);
  EXPECT_TRUE(w.account->sent->saved.empty());
  stop(outbox);
}

TEST(OutboxPostman, FailedSaveKeepsTheRowMarkedSentAndItIsNotSentAgainAfterARestart) {
  World w;
  // Makes the save to Sent fail after the server has already accepted the message.
  w.account->sent->create_error = make_engine_error(EngineError::NOT_AVAILABLE, "Sent is read-only");
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("savefails")));
  ASSERT_TRUE(run_until([&] { return !problems.seen.empty(); }));
  EXPECT_EQ(problems.seen, std::vector<AccountProblem>{AccountProblem::SAVE_SENT_MAIL_FAILED});
  EXPECT_EQ(w.account->sent->opens, 1);
  // The Sent folder is closed on the failure path too.
  EXPECT_EQ(w.account->sent->closes, 1);
  // The row is marked before the save is tried, so the failure leaves a row that says delivered.
  // If it were still 0, the next start would send the message a second time.
  EXPECT_EQ(w.rows("SELECT sent FROM SmtpOutboxTable"), std::vector<std::string>{"1"});
  run_task(outbox->open_async(FolderOpenFlags::NONE));
  auto listed = run_task(outbox->list_email_by_id_async(nullptr, 10, EmailField::ALL, FolderListFlags::NONE));
  ASSERT_TRUE(listed && listed->size() == 1);
  EXPECT_TRUE(listed->at(0)->get_email_flags()->is_outbox_sent());
  stop(outbox);

  Halcyra::Test::LogCapture::clear();
  auto again = w.make_outbox();
  // A queued message after the restart goes out alone: the marked row is not primed.
  w.account->sent->create_error.reset();
  run_task(again->enqueue_email_async(w.message("after-restart")));
  ASSERT_TRUE(run_until([&] { return w.server.messages().size() >= 2; }));
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 1; }));
  // Anything primed would go before a message queued now.
  run_task(again->enqueue_email_async(w.message("third")));
  ASSERT_TRUE(run_until([&] { return w.server.messages().size() >= 3; }));
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 1; }));
  auto messages = w.server.messages();
  // Index 0 is the delivery from before the restart. A resend of the marked row would make a
  // fourth message or push one of the two later subjects out of place.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[1].data.find("Subject: after-restart"), std::string::npos);
  EXPECT_NE(messages[2].data.find("Subject: third"), std::string::npos);
  stop(again);
}

// A delivery whose row cannot be deleted is recorded as sent instead, so no later start sends it again.
TEST(OutboxPostman, DeliveryWhoseRowCannotBeDeletedIsMarkedSentInstead) {
  World w;
  w.information->set_save_sent_mail(false);
  // The trigger makes each DELETE on the table abort. It is stored in the database, so it also
  // applies to the second outbox below.
  w.db->exec(
      "CREATE TRIGGER KeepOutboxRows BEFORE DELETE ON SmtpOutboxTable BEGIN SELECT RAISE(ABORT, 'kept'); "
      "END");
  auto outbox = w.make_outbox();
  run_task(outbox->enqueue_email_async(w.message("undeletable")));
  // Saving is off, so the row would normally be deleted without being marked. The mark appears
  // here only because the deletion failed.
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable WHERE sent = 1") == 1; }));
  EXPECT_EQ(w.server.messages().size(), 1u);
  stop(outbox);

  Halcyra::Test::LogCapture::clear();
  auto again = w.make_outbox();
  // Anything primed would go before a message queued now.
  run_task(again->enqueue_email_async(w.message("next")));
  // The new message meets the same trigger and ends up marked too, which makes two marked rows
  // from two deliveries.
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable WHERE sent = 1") == 2; }));
  auto messages = w.server.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].data.find("Subject: next"), std::string::npos);
  stop(again);
}

// A recipient the server refuses for good: the message is tried once and reported once, stays in the
// outbox, and the mail queued behind it goes out without a nap.
TEST(OutboxPostman, PermanentlyRefusedRecipientIsReportedOnceAndHoldsNothingUp) {
  Halcyra::Test::SmtpFixture::Options options;
  // This is the address that the messages built by World go to, so the first message is refused
  // and a second one needs another recipient.
  options.refused_recipients = {"bob@example.net"};
  World w(options);
  Halcyra::Test::LogCapture::clear();
  auto outbox = w.make_outbox();
  Problems problems(*outbox);
  run_task(outbox->enqueue_email_async(w.message("refused")));
  // Written out by hand for the different recipient, in network form: CRLF line ends and an empty
  // line between the headers and the body.
  const std::string to_carol =
      "From: Ada <ada@example.org>\r\nTo: Carol <carol@example.net>\r\nSubject: accepted\r\n"
      "Message-ID: <accepted@example.org>\r\nDate: Sat, 26 Dec 2026 10:00:00 +0000\r\n\r\nHello.\r\n";
  run_task(outbox->enqueue_email_async(
      RFC822::Message::create_from_buffer(Memory::StringBuffer::create(to_carol))));
  // The table falls from two rows to one when the accepted message is delivered and deleted; the
  // refused one stays.
  ASSERT_TRUE(run_until([&] { return w.count("SELECT COUNT(*) FROM SmtpOutboxTable") == 1; })) << dump();
  ASSERT_EQ(w.server.messages().size(), 1u);
  EXPECT_EQ(w.server.messages()[0].rcpt_to, std::vector<std::string>{"carol@example.net"});
  // A permanent refusal does not start the back-off, unlike a server that is down, so the message
  // behind it is not delayed.
  EXPECT_TRUE(naps().empty()) << dump();
  EXPECT_EQ(problems.seen, std::vector<AccountProblem>{AccountProblem::EMAIL_DELIVERY_FAILURE});
  // Counts each command that names the refused address over all sessions, so a retry on a later
  // connection would show up as well.
  int refused_tries = 0;
  for (const auto& session : w.server.sessions())
    for (const auto& command : session.commands)
      if (command.find("bob@example.net") != std::string::npos) ++refused_tries;
  EXPECT_EQ(refused_tries, 1);
  EXPECT_EQ(w.rows("SELECT sent FROM SmtpOutboxTable"), std::vector<std::string>{"0"});
  stop(outbox);
}

TEST(OutboxPostman, StopEndsTheLoopWhileItWaitsForMail) {
  World w;
  auto outbox = w.make_outbox();
  // Lets the loop start and reach its wait on an empty queue, so the stop has to wake it there and
  // not merely prevent it from starting.
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(outbox->is_postman_running());
  stop(outbox);
  // Once stopped, the loop must hold no reference to its folder. The weak pointer expires only if
  // the test held the last one.
  std::weak_ptr<OutboxFolder> weak = outbox;
  outbox.reset();
  // Work still pending on the main loop may hold the folder for a moment, so it is run out before
  // the check.
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace Mirel::Smtp::OutboxTest
