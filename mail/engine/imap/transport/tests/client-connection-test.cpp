/*
 * Drives client connections over loopback against a scripted server, which plays a fixed exchange
 * of lines, and against a Dovecot fixture for log-in, mail delivery and TLS. Tests that connect
 * attach a Recorder first, so the greeting is recorded too, and then turn the main loop until the
 * recorded signals or the server's state show the result. Most waits on a scripted server also end
 * when it reports a failure, so a mismatch shows up as its message instead of a plain time-out.
 * Tags count from a001 on each new connection, which is why scripts can spell them out.
 */
#include "mail/engine/imap/transport/client-connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/time-scale.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/login-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/noop-command.h"
#include "mail/engine/imap/command/select-command.h"
#include "mail/engine/imap/command/starttls-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/tests/imap-test-support.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

using Halcyra::Test::DovecotFixture;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using ImapTest::Security;

// What a connection reported, in order.
struct Recorder {
  // The handlers hold this object's address, so a Recorder has to stay where it is for as long as
  // its connection can emit.
  explicit Recorder(ClientConnection& cx) {
    cx.signal_received_status_response().connect([this](const auto& r) { statuses.push_back(r); });
    cx.signal_received_server_data().connect([this](const auto& d) { data.push_back(d); });
    cx.signal_received_continuation_response().connect([this](const auto&) { ++continuations; });
    cx.signal_in_idle().connect([this](bool on) { idle.push_back(on); });
    // Receive and send failures share one list, so a single check for emptiness covers both
    // directions.
    cx.signal_receive_failure().connect([this](const Glib::Error& e) { failures.push_back(e.what()); });
    cx.signal_send_failure().connect([this](const Glib::Error& e) { failures.push_back(e.what()); });
  }
  // Returns null until the response has come, which lets tests use it directly as a wait
  // condition. Untagged responses such as the greeting are in the same list and just don't match.
  std::shared_ptr<StatusResponse> completion(const std::string& tag) const {
    for (const auto& s : statuses)
      if (s->get_tag()->get_ascii() == tag) return s;
    return nullptr;
  }
  std::vector<std::shared_ptr<StatusResponse>> statuses;
  std::vector<std::shared_ptr<ServerData>> data;
  int continuations = 0;
  // True for each start of IDLE and false for each end, so the size of the list tells how many
  // changes there have been.
  std::vector<bool> idle;
  std::vector<std::string> failures;
};

TEST(ClientConnection, SendBeforeConnectFails) {
  // Nothing has to listen on this port, because the test never calls connect_async.
  auto cx = ClientConnection::create(ImapTest::loopback_endpoint(1));
  // The first four characters are left out of the comparison; the address, port and state name
  // after them are pinned.
  EXPECT_EQ(cx->to_string().substr(4), "/127.0.0.1/default:1/MIREL_IMAP_CLIENT_CONNECTION_STATE_UNCONNECTED");
  try {
    run_task(cx->send_async(NoopCommand::create()));
    FAIL() << "sent without a connection";
  } catch (const Glib::Error& err) {
    EXPECT_TRUE(is_error(err, Error::NOT_CONNECTED));
    // rfind with position 0 looks only at the start of the text, so 0 means that the message
    // begins with this prefix.
    EXPECT_EQ(std::string(err.what()).rfind("Not connected to ", 0), 0u);
  }
}

TEST(ClientConnection, ConsecutiveTagsWrittenByOneFlush) {
  auto server =
      ImapTest::ScriptedServer::start({"S: * OK hello", "C: a001 noop", "C: a002 noop", "C: a003 noop",
                                       "S: a001 OK one", "S: a002 OK two", "S: a003 OK three"});
  {
    // The inner block drops the connection and its recorder before the live count is checked at
    // the end.
    auto cx = ClientConnection::create(ImapTest::loopback_endpoint(server->port()));
    Recorder rec(*cx);
    run_task(cx->connect_async());
    // The one status is the greeting; later counts of statuses include it.
    ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
    std::vector<std::shared_ptr<Command>> cmds = {NoopCommand::create(), NoopCommand::create(),
                                                  NoopCommand::create()};
    // Each run_task ends when its send does, not when the server answers, so three commands are
    // under way before any completion is awaited.
    for (auto& cmd : cmds) run_task(cx->send_async(cmd));
    // Four statuses are the greeting and three completions.
    ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 4 || !server->failure().empty(); }));
    EXPECT_EQ(server->failure(), "");
    EXPECT_EQ(cmds[0]->get_tag()->get_ascii(), "a001");
    EXPECT_EQ(cmds[2]->get_tag()->get_ascii(), "a003");
    // All three lines came in by the server's first read: one write.
    ASSERT_EQ(server->read_index().size(), 3u);
    EXPECT_EQ(server->read_index()[0], 1);
    EXPECT_EQ(server->read_index()[2], 1);
    run_task(cx->disconnect_async());
  }
  server->stop();
  // The reader's last hold on the connection ends at a later turn of the loop.
  EXPECT_TRUE(run_until([] { return ClientConnection::live_count() == 0; }));
}

// A NO in place of the literal's go-ahead completes that command with the server's answer, and the
// command queued behind it is still written and answered.
TEST(ClientConnection, RefusedLiteralCompletesTheCommand) {
  auto server = ImapTest::ScriptedServer::start({"S: * OK hello", "C: a001 examine {5}",
                                                 "S: a001 NO [TRYCREATE] no such mailbox", "C: a002 noop",
                                                 "S: a002 OK done"});
  auto cx = ClientConnection::create(ImapTest::loopback_endpoint(server->port()));
  Recorder rec(*cx);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
  // The line feeds rule out a quoted string, so the argument goes as a literal. Its five bytes, a,
  // LF, b, LF and c, give the {5} in the script.
  run_task(cx->send_async(Command::create("examine", {"a\nb\nc"})));
  run_task(cx->send_async(NoopCommand::create()));
  // Waits for the second command, because its answer shows that the refused literal no longer
  // blocks the queue.
  ASSERT_TRUE(run_until([&] { return rec.completion("a002") || !server->failure().empty(); }, 10000));
  EXPECT_EQ(server->failure(), "");
  auto refused = rec.completion("a001");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_status(), Status::NO);
  // A refusal is an ordinary answer to one command and must not count as a failure of the
  // connection.
  EXPECT_EQ(cx->get_state(), ClientConnection::State::CONNECTED);
  run_task(cx->disconnect_async());
  server->stop();
}

// The literal's bytes leave only after the server's "+": while the server holds it back (and the
// client has seen a later line of the server's), nothing follows the announcement.
TEST(ClientConnection, LiteralWaitsForTheGoAhead) {
  // The literal no CR LF such has 2 + 2 + 4 = 8 bytes, hence {8}. The script reads by line, so the
  // literal appears as two client lines, the second ended by the command's own CR LF.
  auto server = ImapTest::ScriptedServer::start({"S: * OK hello", "C: a001 examine {8}", "S: * OK hold on",
                                                 "SYNC", "QUIET", "S: + go ahead", "C: no", "C: such",
                                                 "S: a001 NO no such mailbox"});
  auto cx = ClientConnection::create(ImapTest::loopback_endpoint(server->port()));
  Recorder rec(*cx);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
  run_task(cx->send_async(Command::create("examine", {"no\r\nsuch"})));
  // Two statuses are the greeting and the "hold on" line. Waiting for both conditions means the
  // client has handled that line and the script stands at SYNC before it is released.
  ASSERT_TRUE(run_until(
      [&] { return (rec.statuses.size() == 2 && server->at_sync()) || !server->failure().empty(); }));
  server->release();
  ASSERT_TRUE(run_until([&] { return rec.completion("a001") || !server->failure().empty(); }));
  EXPECT_EQ(server->failure(), "");
  // completion() may be null when the wait ended on a server failure, so this has to stop the test
  // before the dereference below.
  ASSERT_TRUE(rec.completion("a001"));
  EXPECT_EQ(rec.completion("a001")->get_status(), Status::NO);
  EXPECT_EQ(cx->get_state(), ClientConnection::State::CONNECTED);
  run_task(cx->disconnect_async());
  server->stop();
}

// IDLE on the wire: started when quiet, ended by DONE written ahead of the next command, started again
// once that command is answered.
TEST(ClientConnection, IdleAndDoneOnTheWire) {
  auto server = ImapTest::ScriptedServer::start({"S: * OK hello", "C: a001 idle", "S: + idling", "C: DONE",
                                                 "C: a002 noop", "S: a001 OK idle done",
                                                 "S: a002 OK noop done", "C: a003 idle", "S: + idling"});
  auto cx = ClientConnection::create(ImapTest::loopback_endpoint(server->port()));
  Recorder rec(*cx);
  // Set before connecting, so the connection sends IDLE by itself after the greeting, and that
  // IDLE uses up tag a001.
  cx->set_idle_when_quiet(true);
  run_task(cx->connect_async());
  // The signal comes with the server's "+ idling", which is also what turns the state into IDLE.
  ASSERT_TRUE(run_until([&] { return rec.idle.size() == 1 || !server->failure().empty(); }));
  EXPECT_EQ(cx->get_state(), ClientConnection::State::IDLE);
  run_task(cx->send_async(NoopCommand::create()));
  ASSERT_TRUE(run_until([&] { return server->done() || !server->failure().empty(); }));
  EXPECT_EQ(server->failure(), "");
  // The script can be finished while its last "+ idling" is still unread by the client, so the
  // third change needs a wait of its own.
  ASSERT_TRUE(run_until([&] { return rec.idle.size() == 3; }));
  EXPECT_EQ(rec.idle, (std::vector<bool>{true, false, true}));
  // Only the NOOP's completion is reported; the IDLE's belongs to the connection.
  ASSERT_TRUE(rec.completion("a002"));
  EXPECT_FALSE(rec.completion("a001"));
  EXPECT_TRUE(rec.failures.empty());
  run_task(cx->disconnect_async());
  server->stop();
}

// A command that comes while the server has not yet answered IDLE waits for its go-ahead: DONE answers
// it (RFC 2177), and an IDLE, a DONE and a command that reach a server in one read end a Dovecot 2.3
// session in COPY.
TEST(ClientConnection, DoneWaitsForTheGoAheadOfTheIdle) {
  auto server = ImapTest::ScriptedServer::start({"S: * OK hello", "C: a001 idle", "SYNC", "QUIET", "S: + idling",
                                                 "C: DONE", "C: a002 noop", "S: a001 OK idle done",
                                                 "S: a002 OK noop done"});
  auto cx = ClientConnection::create(ImapTest::loopback_endpoint(server->port()));
  Recorder rec(*cx);
  // Filled from the connection's signal for sent commands, to show when the NOOP is really handed
  // over.
  std::vector<std::string> sent;
  cx->signal_sent_command().connect([&](const auto& cmd) { sent.push_back(cmd->to_string()); });
  cx->set_idle_when_quiet(true);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return server->at_sync() || !server->failure().empty(); }));
  // IDLING means that IDLE was sent but not yet answered; IDLE is reached only with the go-ahead.
  EXPECT_EQ(cx->get_state(), ClientConnection::State::IDLING);
  bool handed_over = false;
  // Spawned, because run_task would wait for a send that can't finish before release() below. The
  // connection and the flag are parameters and not captures: parameters are kept in the
  // coroutine's frame, while captures would die with the temporary lambda.
  Halcyra::spawn([](std::shared_ptr<ClientConnection> c, bool& done) -> Halcyra::Task<void> {
    std::shared_ptr<Command> noop = NoopCommand::create();
    co_await c->send_async(noop);
    done = true;
  }(cx, handed_over));
  // Everything the send can do before the go-ahead is done; the NOOP is not handed to the writer.
  Halcyra::Test::drain_main_loop();
  // The server has already read the IDLE here, so an empty list also shows that the connection's
  // own IDLE isn't reported as a sent command.
  EXPECT_TRUE(sent.empty());
  server->release();
  // The script's end and the client's view of it are awaited together, because the server may be
  // done before its last line is read.
  ASSERT_TRUE(run_until([&] { return (server->done() && rec.completion("a002")) || !server->failure().empty(); }));
  EXPECT_EQ(server->failure(), "");
  EXPECT_TRUE(handed_over);
  ASSERT_TRUE(rec.completion("a002"));
  EXPECT_TRUE(rec.failures.empty());
  run_task(cx->disconnect_async());
  server->stop();
}

TEST(ClientConnection, IdleWhenQuietAndDoneBeforeTheNextCommand) {
  DovecotFixture server;
  auto cx = ClientConnection::create(ImapTest::fixture_endpoint(server, Security::PLAIN));
  Recorder rec(*cx);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
  // LOGIN and SELECT take a001 and a002 and are sent without waiting for their answers.
  run_task(cx->send_async(LoginCommand::create(server.user(), server.password())));
  run_task(cx->send_async(SelectCommand::create(MailboxSpecifier::get_inbox())));
  cx->set_idle_when_quiet(true);
  ASSERT_TRUE(run_until([&] { return rec.idle.size() == 1; }));
  EXPECT_TRUE(rec.idle[0]);
  // IDLE may start only when no command is unanswered, so both completions have to be present by
  // the time it is reported.
  EXPECT_TRUE(rec.completion("a001") && rec.completion("a002"));
  EXPECT_EQ(cx->get_state(), ClientConnection::State::IDLE);

  // Untagged data arrives during IDLE without ending it.
  size_t before = rec.data.size();
  server.deliver("INBOX", "Subject: idle\r\n\r\nbody\r\n");
  ASSERT_TRUE(run_until([&] {
    for (size_t i = before; i < rec.data.size(); ++i)
      if (rec.data[i]->get_server_data_type() == ServerDataType::EXISTS) return true;
    return false;
  }));
  EXPECT_EQ(cx->get_state(), ClientConnection::State::IDLE);

  auto noop = NoopCommand::create();
  run_task(cx->send_async(noop));
  // No wait is needed: IDLE has to end before the NOOP is written, so its end is already recorded
  // when the send returns.
  EXPECT_EQ(rec.idle.size(), 2u);
  // The tag is read from the command, since the IDLE in between has used one of the sequence as
  // well: a003 for IDLE, a004 for the NOOP.
  ASSERT_TRUE(run_until([&] { return rec.completion(noop->get_tag()->get_ascii()) != nullptr; }));
  // The IDLE's own completion is not reported; IDLE starts again once the NOOP is answered.
  ASSERT_TRUE(run_until([&] { return rec.idle.size() == 3; }));
  EXPECT_TRUE(rec.idle[2]);
  int tagged = 0;
  // The flag adds 0 or 1. LOGIN, SELECT and NOOP make three, and a reported IDLE completion would
  // make it four.
  for (const auto& s : rec.statuses) tagged += s->get_is_completion();
  EXPECT_EQ(tagged, 3);
  EXPECT_TRUE(rec.failures.empty());
  run_task(cx->disconnect_async());
}

TEST(ClientConnection, CommandTimeOutWhenTheServerIsStopped) {
  // Scales the 30-second limit to 30 x 0.02 = 0.6 seconds of real time; the message still gives
  // the unscaled figure.
  Halcyra::set_time_scale(0.02);
  DovecotFixture server;
  auto cx = ClientConnection::create(ImapTest::fixture_endpoint(server, Security::PLAIN));
  Recorder rec(*cx);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
  // Paused only after the greeting, so that the connection is up and it is the NOOP that goes
  // unanswered.
  server.pause();
  run_task(cx->send_async(NoopCommand::create()));
  ASSERT_TRUE(run_until([&] { return !rec.failures.empty(); }, 20000));
  EXPECT_EQ(rec.failures[0], "No response to command(s) after 30 seconds");
  server.resume();
  run_task(cx->disconnect_async());
}

// The try block is the whole test body, so a GLib error raised by any awaited step is reported
// with its message.
TEST(ClientConnection, TlsFromTheStartAndStarttls) try {
  DovecotFixture server;
  {
    auto cx = ClientConnection::create(ImapTest::fixture_endpoint(server, Security::TLS));
    Recorder rec(*cx);
    run_task(cx->connect_async());
    // With TLS from the start the greeting itself travels encrypted, so its arrival shows that the
    // handshake succeeded.
    ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
    EXPECT_EQ(rec.statuses[0]->get_status(), Status::OK);
    run_task(cx->send_async(NoopCommand::create()));
    ASSERT_TRUE(run_until([&] { return rec.completion("a001") != nullptr; }));
    run_task(cx->disconnect_async());
  }
  {
    auto cx = ClientConnection::create(ImapTest::fixture_endpoint(server, Security::STARTTLS));
    Recorder rec(*cx);
    run_task(cx->connect_async());
    ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
    run_task(cx->send_async(StarttlsCommand::create()));
    ASSERT_TRUE(run_until([&] { return rec.completion("a001") != nullptr; }));
    // The upgrade may begin only after the server has agreed; a handshake after a NO would be sent
    // to a server still reading plain commands.
    ASSERT_EQ(rec.completion("a001")->get_status(), Status::OK);
    run_task(cx->starttls_async());
    // Dovecot only offers LOGIN without STARTTLS's warning once the stream is encrypted.
    run_task(cx->send_async(LoginCommand::create(server.user(), server.password())));
    // Tag a002 shows that the numbering goes on across the upgrade: it is the same connection on a
    // new stream.
    ASSERT_TRUE(run_until([&] { return rec.completion("a002") != nullptr; }));
    EXPECT_EQ(rec.completion("a002")->get_status(), Status::OK);
    run_task(cx->disconnect_async());
    EXPECT_EQ(cx->get_state(), ClientConnection::State::DISCONNECTED);
  }
  // Spawned tasks are counted too, because one that is still suspended could hold on to parts of a
  // connection.
  EXPECT_TRUE(
      run_until([] { return ClientConnection::live_count() == 0 && Halcyra::spawned_task_count() == 0; }));
} catch (const Glib::Error& error) {
  FAIL() << error.what();
}

// A disconnect that comes while STARTTLS stops the plain stream's reading ends the upgrade with an
// error, where the upgrade then went on with the stream the disconnect had let go of.
TEST(ClientConnection, ADisconnectDuringStarttlsEndsItWithAnError) {
  DovecotFixture server;
  auto cx = ClientConnection::create(ImapTest::fixture_endpoint(server, Security::STARTTLS));
  Recorder rec(*cx);
  run_task(cx->connect_async());
  ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
  run_task(cx->send_async(StarttlsCommand::create()));
  ASSERT_TRUE(run_until([&] { return rec.completion("a001") != nullptr; }));
  // Two variables, so that an upgrade still running (ended is false) can be told from one that
  // ended without an error (failure is empty).
  std::optional<std::string> failure;
  bool ended = false;
  // Spawned and not awaited, so that the disconnect below can start while the upgrade is under
  // way. The task writes to this test's locals, hence the wait for ended before they go.
  Halcyra::spawn(
      [](std::shared_ptr<ClientConnection> cx, std::optional<std::string>& failure, bool& ended) -> Halcyra::Task<void> {
        try {
          co_await cx->starttls_async();
        } catch (const Glib::Error& e) {
          failure = e.what();
        }
        ended = true;
      }(cx, failure, ended),
      "starttls");
  run_task(cx->disconnect_async());
  ASSERT_TRUE(run_until([&] { return ended; }));
  ASSERT_TRUE(failure) << "the upgrade went on without its stream";
  // Pins the reason as well, so that some other handshake or stream error doesn't pass for the
  // expected one.
  EXPECT_NE(failure->find("disconnected meanwhile"), std::string::npos) << *failure;
  EXPECT_EQ(cx->get_state(), ClientConnection::State::DISCONNECTED);
}

// A graceful disconnect, as every account's endpoints ask for, ends once the server has closed its
// side too, and leaves nothing of the connection behind.
TEST(ClientConnection, GracefulDisconnectEndsWithTheServersCloseAndLeavesNothing) {
  DovecotFixture server;
  // Both rounds use the same server, so the second also shows that it still accepts clients after
  // the first graceful close.
  for (const Security security : {Security::PLAIN, Security::TLS}) {
    SCOPED_TRACE(security == Security::TLS ? "TLS" : "plain");
    auto cx = ClientConnection::create(
        ImapTest::fixture_endpoint(server, security, true, EndpointFlags::GRACEFUL_DISCONNECT));
    Recorder rec(*cx);
    run_task(cx->connect_async());
    ASSERT_TRUE(run_until([&] { return rec.statuses.size() == 1; }));
    run_task(cx->disconnect_async());
    EXPECT_EQ(cx->get_state(), ClientConnection::State::DISCONNECTED);
  }
  // Checked after the loop, where the test's own references are gone and only a leftover could
  // keep a count above zero.
  EXPECT_TRUE(
      run_until([] { return ClientConnection::live_count() == 0 && Halcyra::spawned_task_count() == 0; }));
}

}  // namespace
}  // namespace Mirel::Imap
