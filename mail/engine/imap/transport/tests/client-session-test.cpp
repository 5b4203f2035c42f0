/*
 * Takes a ClientSession from the greeting through STARTTLS, login, selecting and commands to its
 * end, against Dovecot or against a ScriptedServer that plays fixed lines. Watched wraps the
 * session and records the names of commands sent, the disconnect reasons and the login outcomes,
 * which the tests compare with what they expect. The usual order is connect,
 * initiate_session_async, select_async, further commands, disconnect_async. In a script "S:" is
 * what the server sends, "C:" is what it expects and "*" takes any line; tags count up from a001,
 * so one command too many or too few breaks the script. A session still connected is disconnected
 * before it is dropped, except in the last test, which checks what happens otherwise.
 */
#include "mail/engine/imap/transport/client-session.h"

#include <giomm/error.h>
#include <gtest/gtest.h>

#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/noop-command.h"
#include "mail/engine/imap/message/fetch-body-data-specifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/imap/transport/tests/imap-test-support.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

using Halcyra::Test::DovecotFixture;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using ImapTest::Security;
using Reason = ClientSession::DisconnectReason;

// A session with what it sent and what it reported.
struct Watched {
  // These signals belong to the session and are connected before it does anything, so even a
  // failed connect is recorded. The handlers hold `this`, so a Watched must stay where it was
  // built.
  explicit Watched(std::shared_ptr<Endpoint> endpoint) : session(ClientSession::create(std::move(endpoint))) {
    session->signal_disconnected().connect([this](Reason r) { disconnects.push_back(r); });
    session->signal_login_failed().connect([this] { ++login_failures; });
    session->signal_logged_out().connect([this] { ++logged_out; });
  }
  void connect() {
    run_task(session->connect_async());
    // The sent-command signal belongs to the connection, which can be reached only once the
    // connect has succeeded. A connect that throws never gets here, and `sent` stays empty.
    watch_sent();
  }
  // Records names without arguments, in the order sent. The handler is tied to the present
  // connection, so another connection would need another call.
  void watch_sent() {
    session->get_connection()->signal_sent_command().connect(
        [this](const std::shared_ptr<Command>& cmd) { sent.push_back(cmd->get_name()); });
  }
  std::shared_ptr<Credentials> good(const DovecotFixture& server) const {
    return Credentials::create(server.user(), server.password());
  }
  std::shared_ptr<ClientSession> session;
  std::vector<std::string> sent;
  std::vector<Reason> disconnects;
  int login_failures = 0;
  int logged_out = 0;
};

// Runs the task to its end and returns the text of its Glib::Error, or "" when there was none.
// Other exceptions pass through and fail the test.
std::string error_of(Halcyra::Task<void> task) {
  try {
    run_task(std::move(task));
  } catch (const Glib::Error& err) {
    return err.what();
  }
  return "";
}

// Greeting, capabilities, STARTTLS as the endpoint asks, LOGIN, and the session back to nothing.
TEST(ClientSession, StartUpByEndpointKind) {
  DovecotFixture server;
  struct Case {
    Security security;
    std::vector<std::string> sent;
  };
  // Dovecot's greeting and its LOGIN completion carry capabilities, so no CAPABILITY is asked for,
  // except after STARTTLS, when what was said in clear no longer counts.
  for (const auto& c : std::vector<Case>{{Security::PLAIN, {"login"}},
                                         {Security::TLS, {"login"}},
                                         {Security::STARTTLS, {"starttls", "capability", "login"}}}) {
    SCOPED_TRACE(int(c.security));
    Watched w(ImapTest::fixture_endpoint(server, c.security));
    w.connect();
    // This holds for STARTTLS too: connecting only reads the greeting. The upgrade to TLS is part
    // of initiate_session_async, which is why "starttls" shows up in the list of commands sent.
    EXPECT_EQ(w.session->get_state(), ClientSession::State::NOAUTH);
    EXPECT_FALSE(w.session->get_capabilities()->is_empty());
    run_task(w.session->initiate_session_async(w.good(server)));
    EXPECT_EQ(w.sent, c.sent);
    EXPECT_EQ(w.session->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
    run_task(w.session->logout_async());
    EXPECT_EQ(w.logged_out, 1);
    run_task(w.session->disconnect_async());
    EXPECT_EQ(w.session->get_state(), ClientSession::State::BROKEN);
    run_until([&] { return ClientConnection::live_count() == 0; }, 5000);
    // Only that a reason was reported is checked, not which one: after LOGOUT the server closes
    // its end as well, and either close may be seen first.
    ASSERT_FALSE(w.disconnects.empty());
  }
  EXPECT_EQ(ClientConnection::live_count(), 0);
}

TEST(ClientSession, StarttlsRequiredButNotOffered) {
  DovecotFixture::Options options;
  // Without TLS Dovecot does not offer STARTTLS, while the endpoint still demands it.
  options.tls = false;
  DovecotFixture server(options);
  Watched w(ImapTest::fixture_endpoint(server, Security::STARTTLS));
  w.connect();
  auto err = error_of(w.session->initiate_session_async(w.good(server)));
  EXPECT_EQ(err.rfind("STARTTLS unavailable for ", 0), 0u) << err;
  // Nothing was sent, so the session did not fall back to a login in clear. It stays connected in
  // NOAUTH, and closing it is left to the caller.
  EXPECT_TRUE(w.sent.empty());
  EXPECT_EQ(w.session->get_state(), ClientSession::State::NOAUTH);
  run_task(w.session->disconnect_async());
}

// A server that says LOGINDISABLED never gets the credentials.
TEST(ClientSession, LogindisabledIsHonoured) {
  DovecotFixture::Options options;
  options.capabilities = "IMAP4rev1 LOGINDISABLED IDLE";
  DovecotFixture server(options);
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  auto err = error_of(w.session->initiate_session_async(w.good(server)));
  EXPECT_EQ(err.rfind("LOGIN disabled by ", 0), 0u) << err;
  // Other commands may have been sent, so only the absence of a login is checked, not an empty
  // list.
  for (const auto& name : w.sent) EXPECT_NE(name, "login");
  run_task(w.session->disconnect_async());
}

TEST(ClientSession, WrongPasswordAndMissingCredentials) {
  DovecotFixture server;
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  auto err = error_of(w.session->initiate_session_async(Credentials::create(server.user(), "wrong")));
  EXPECT_EQ(err.rfind("Unable to login to ", 0), 0u) << err;
  EXPECT_EQ(w.login_failures, 1);
  // A refused login leaves the session connected and ready for another try, which the next call
  // makes on the same connection.
  EXPECT_EQ(w.session->get_state(), ClientSession::State::NOAUTH);
  // A user name with no password at all fails with its own message, but it raises the login-failed
  // signal just like a refusal by the server: the count goes from 1 to 2.
  err = error_of(w.session->initiate_session_async(Credentials::create(server.user(), std::nullopt)));
  EXPECT_EQ(err, "No credentials provided for account: " + server.user());
  EXPECT_EQ(w.login_failures, 2);
  run_task(w.session->disconnect_async());
}

// COMPRESS=DEFLATE: both directions are deflated after the OK, and the session still works.
TEST(ClientSession, CompressDeflate) {
  DovecotFixture::Options options;
  options.compress = true;
  DovecotFixture server(options);
  server.deliver("INBOX", "Subject: squeezed\r\n\r\nbody\r\n");
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  run_task(w.session->initiate_session_async(w.good(server)));
  ASSERT_FALSE(w.sent.empty());
  // Compression is the last step of starting up, so the SELECT and FETCH below are the commands
  // that show both deflated directions at work.
  EXPECT_EQ(w.sent.back(), "compress");
  // Starts at -1 so that a signal that never came can be told from a mailbox reported as empty.
  int exists = -1;
  w.session->signal_exists().connect([&](int n) { exists = n; });
  auto selected = run_task(w.session->select_async(MailboxSpecifier::get_inbox()));
  EXPECT_EQ(selected->get_status(), Status::OK);
  EXPECT_EQ(exists, 1);
  int fetches = 0;
  w.session->signal_fetch().connect([&](const auto&) { ++fetches; });
  auto fetched = run_task(w.session->send_command_async(FetchCommand::create(
      *MessageSet::create_custom("1:*"), {FetchDataSpecifier::UID, FetchDataSpecifier::FLAGS})));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(fetched->get_status(), Status::OK);
  run_task(w.session->disconnect_async());
}

TEST(ClientSession, GreetingTimeOut) {
  Halcyra::set_time_scale(0.01);
  // An empty script: the server accepts the connection and says nothing.
  auto server = ImapTest::ScriptedServer::start({});
  Watched w(ImapTest::loopback_endpoint(server->port()));
  try {
    // Called on the session directly, because there will be no connection whose commands could be
    // watched.
    run_task(w.session->connect_async());
    FAIL() << "connected without a greeting";
  } catch (const Glib::Error& err) {
    EXPECT_TRUE(err.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
    // The text keeps the nominal 30 seconds; at a scale of 0.01 the wait itself is about 0.3
    // seconds.
    EXPECT_EQ(err.what(), "Session greeting not seen in 30 seconds");
  }
  EXPECT_EQ(w.session->get_state(), ClientSession::State::BROKEN);
  // The client gave up, so it counts as a local close, and it is reported once.
  EXPECT_EQ(w.disconnects, std::vector<Reason>{Reason::LOCAL_CLOSE});
  server->stop();
}

// A greeting that cannot be parsed fails the connect; the connection is dropped and its socket closed.
TEST(ClientSession, BrokenGreeting) {
  // The bracket opened in the greeting is never closed, and the line after it is nothing but
  // closing parentheses.
  auto server = ImapTest::ScriptedServer::start({"S: * OK [CAPABILITY IMAP4rev1 hello", "S: )))"});
  {
    Watched w(ImapTest::loopback_endpoint(server->port()));
    try {
      run_task(w.session->connect_async());
      ADD_FAILURE() << "connected";
    } catch (const Glib::Error& err) {
      EXPECT_TRUE(is_error(err, Error::PARSE_ERROR)) << err.what();
    }
    EXPECT_EQ(w.session->get_state(), ClientSession::State::BROKEN);
    EXPECT_FALSE(w.session->get_connection());
  }
  // One spawned task is allowed for, and not none, because the scripted server is stopped only
  // after this wait.
  ASSERT_TRUE(
      run_until([] { return ClientConnection::live_count() == 0 && Halcyra::spawned_task_count() == 1; }));
  server->stop();
}

// The end of the server's stream ends the session at once, as a remote close.
TEST(ClientSession, EndOfStreamIsARemoteClose) {
  DovecotFixture server;
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  run_task(w.session->initiate_session_async(w.good(server)));
  server.stop();
  ASSERT_TRUE(run_until([&] { return !w.disconnects.empty(); }, 10000));
  // Nobody calls disconnect_async here. The session closes by itself and reports exactly one
  // reason, with no local close added while it tidies up its own side.
  EXPECT_EQ(w.disconnects, std::vector<Reason>{Reason::REMOTE_CLOSE});
  EXPECT_EQ(w.session->get_state(), ClientSession::State::BROKEN);
  EXPECT_FALSE(w.session->get_connection());
}

// A LOGIN completion without capabilities makes the session ask for them; the password reaches the wire
// and no log line, whatever is traced.
TEST(ClientSession, CapabilitiesAfterLoginAndNoSecretInTheLog) {
  Halcyra::Test::LogCapture::install(true);
  Logging::enable_flags(LoggingFlag::NETWORK | LoggingFlag::SERIALIZER | LoggingFlag::DESERIALIZER);
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1 IDLE] ready", "C: a001 login user s3cr3t-pw", "S: a001 OK logged in",
       "C: a002 capability", "S: * CAPABILITY IMAP4rev1 IDLE UNSELECT", "S: a002 OK done"});
  Watched w(ImapTest::loopback_endpoint(server->port()));
  w.connect();
  run_task(w.session->initiate_session_async(Credentials::create("user", "s3cr3t-pw")));
  // An empty failure means that the client's lines matched the script. As the script's login line
  // holds the password, this shows that it was really sent.
  EXPECT_EQ(server->failure(), "");
  EXPECT_EQ(w.sent, (std::vector<std::string>{"login", "capability"}));
  EXPECT_TRUE(w.session->get_capabilities()->has_capability("UNSELECT"));
  // The greeting gave the first list and the answer to CAPABILITY replaced it, so the revision has
  // to have reached 2.
  EXPECT_GE(w.session->get_capabilities()->get_revision(), 2);
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("s3cr3t-pw"));
  // The placeholder shows that the login line was traced. Without this check the absence of the
  // password could simply mean that nothing was logged.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("<pass>"));
  run_task(w.session->disconnect_async());
  server->stop();
}

// LOGIN itself refuses to send credentials where they could be read or where the server forbids
// LOGIN, whoever calls it: nothing reaches the wire.
TEST(ClientSession, LoginRefusesUnsafeCredentialsItself) {
  // The server has to be on this machine yet not on loopback, where a login in clear is accepted.
  // One of the machine's own outside addresses gives both.
  const std::string outside = ImapTest::non_loopback_ipv4();
  if (outside.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
  struct Case {
    const char* what;
    // Empty means loopback. Otherwise the server listens on this address and the endpoint connects
    // to it.
    std::string host;
    const char* capabilities;
    bool allow_cleartext;
    std::string error;  // empty: LOGIN is sent
  } cases[] = {
      {"clear text to another host", outside, "IMAP4rev1", false,
       "Refusing to send credentials in clear to "},
      {"clear text allowed by the account", outside, "IMAP4rev1", true, ""},
      {"LOGINDISABLED on loopback", "", "IMAP4rev1 LOGINDISABLED", false, "LOGIN disabled by "},
  };
  // The last case runs with clear text not allowed and still gets the LOGINDISABLED error, so
  // loopback does not count as another host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server =
        ImapTest::ScriptedServer::start({std::string("S: * OK [CAPABILITY ") + c.capabilities + "] ready",
                                         "C: a001 login user secret", "S: a001 OK logged in"},
                                        c.host);
    Watched w(
        Endpoint::create(c.host.empty() ? "127.0.0.1" : c.host, server->port(), EndpointFlags::NONE, 30));
    w.session->set_allow_cleartext_login(c.allow_cleartext);
    w.connect();
    std::string err;
    try {
      // Calls login_async directly, so that the refusal has to come from LOGIN itself and not from
      // a check in initiate_session_async.
      run_task(w.session->login_async(Credentials::create("user", "secret")));
    } catch (const Glib::Error& e) {
      err = e.what();
    }
    if (c.error.empty()) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(w.sent, std::vector<std::string>{"login"});
      EXPECT_EQ(w.session->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
    } else {
      EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
      EXPECT_TRUE(w.sent.empty());
    }
    run_task(w.session->disconnect_async());
    // Once the client has closed, nothing more can arrive. Looking at the received lines any
    // earlier could find them empty just because they were still on their way.
    ASSERT_TRUE(run_until([&] { return server->client_closed(); }));
    if (!c.error.empty()) {
      EXPECT_TRUE(server->received().empty());
    }
    server->stop();
  }
}

// What arrives in clear behind STARTTLS's OK is not the server's: an injected capability list and a
// completion for the next tag neither answer the CAPABILITY asked over TLS nor hide LOGINDISABLED.
TEST(ClientSession, NothingFromBeforeStarttlsSurvivesIt) {
  Halcyra::Test::LogCapture::install(true);
  // One entry carries three lines, so the forged capability list and the forged a002 come in clear
  // right behind the OK, ahead of the TLS handshake. The real a002 is the CAPABILITY asked for
  // over TLS.
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1 STARTTLS] ready", "C: a001 starttls",
       "S: a001 OK Begin TLS\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\na002 OK forged in clear", "TLS",
       "C: a002 capability", "S: * CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED", "S: a002 OK done"});
  Watched w(ImapTest::loopback_endpoint(server->port(), EndpointFlags::STARTTLS));
  w.connect();
  // This error can come only from the list sent over TLS, since neither of the lists sent in clear
  // names LOGINDISABLED. Had the forged list or the forged a002 counted, the session would have
  // gone on to log in.
  auto err = error_of(w.session->initiate_session_async(Credentials::create("user", "secret")));
  EXPECT_EQ(err.rfind("LOGIN disabled by ", 0), 0u) << err;
  EXPECT_EQ(server->failure(), "");
  EXPECT_TRUE(server->done());
  EXPECT_EQ(w.sent, (std::vector<std::string>{"starttls", "capability"}));
  EXPECT_TRUE(w.session->get_capabilities()->has_capability("LOGINDISABLED"));
  run_task(w.session->disconnect_async());
  ASSERT_TRUE(run_until([&] { return server->client_closed(); }));
  // Read after the client has closed, so the list is final. The password could have got here only
  // on a login line.
  for (const auto& line : server->received()) EXPECT_EQ(line.find("login"), std::string::npos) << line;
  server->stop();
}

// A completion for a tag not yet sent is a protocol error: it is logged and dropped, and the command
// that gets the tag later waits for its own answer.
TEST(ClientSession, CompletionForATagNotSentIsDropped) {
  Halcyra::Test::LogCapture::install(true);
  // The forged a002 arrives while only a001 has been sent. The login's completion carries
  // capabilities, so no CAPABILITY goes out and the SELECT is the next command, taking tag a002.
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1] ready", "C: a001 login user secret",
       "S: a001 OK [CAPABILITY IMAP4rev1] logged in\r\na002 OK [READ-WRITE] forged select", "C: *",
       "S: a002 NO no such mailbox"});
  Watched w(ImapTest::loopback_endpoint(server->port()));
  w.connect();
  run_task(w.session->initiate_session_async(Credentials::create("user", "secret")));
  auto selected = run_task(w.session->select_async(MailboxSpecifier::get_inbox()));
  EXPECT_EQ(server->failure(), "");
  // A kept forgery would have answered the SELECT with OK. NO is the server's real answer, and the
  // session stays AUTHORIZED without a mailbox.
  EXPECT_EQ(selected->get_status(), Status::NO) << selected->to_string();
  EXPECT_EQ(w.session->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("No command a002 outstanding", G_LOG_LEVEL_WARNING));
  run_task(w.session->disconnect_async());
  server->stop();
}

// A server that refuses IDLE is not asked again at the next quiet moment: the next thing on the wire
// is the keepalive.
TEST(ClientSession, RefusedIdleIsNotSentAgain) {
  // The tags are the check: login is a001, SELECT a002, the refused IDLE a003. A second IDLE would
  // take a004, where the script expects the NOOP.
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1 IDLE] ready", "C: a001 login user secret",
       "S: a001 OK [CAPABILITY IMAP4rev1 IDLE] logged in", "C: *", "S: * 1 EXISTS",
       "S: a002 OK [READ-WRITE] selected", "C: a003 idle", "S: a003 NO not now", "C: a004 noop",
       "S: a004 OK done"});
  Watched w(ImapTest::loopback_endpoint(server->port()));
  w.connect();
  run_task(w.session->initiate_session_async(Credentials::create("user", "secret")));
  // The keepalive is the event waited for; the short scale applies from here on.
  Halcyra::set_time_scale(0.002);
  // At a scale of 0.002 a keepalive of 300 seconds comes after 0.6 real seconds, while the command
  // time-out, raised to 3600, still leaves 7.2 seconds for an answer.
  w.session->get_connection()->set_command_timeout_sec(3600);
  w.session->enable_keepalives(300, 600, 300);
  run_task(w.session->select_async(MailboxSpecifier::get_inbox()));
  // Also stops when the script fails, so that a wrong line is reported by the check below and not
  // as a time-out.
  ASSERT_TRUE(run_until([&] { return server->done() || !server->failure().empty(); }, 20000));
  EXPECT_EQ(server->failure(), "");
  run_task(w.session->disconnect_async());
  server->stop();
}

// LOGIN NO [UNAVAILABLE] is the server's trouble, not wrong credentials.
TEST(ClientSession, TransientLoginRefusal) {
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1] ready", "C: *", "S: a001 NO [UNAVAILABLE] Try again later"});
  Watched w(ImapTest::loopback_endpoint(server->port()));
  w.connect();
  try {
    run_task(w.session->initiate_session_async(Credentials::create("user", "secret")));
    FAIL() << "logged in";
  } catch (const Glib::Error& err) {
    EXPECT_TRUE(is_error(err, Error::UNAVAILABLE)) << err.what();
  }
  // The session remembers the kind of refusal after the exception is gone, so whoever holds it can
  // still choose between trying again and asking for a new password.
  EXPECT_TRUE(w.session->get_login_failure_is_transient());
  run_task(w.session->disconnect_async());
  server->stop();
}

// Leaving a mailbox never expunges: UNSELECT where offered, else EXAMINE and then CLOSE.
TEST(ClientSession, CloseMailboxKeepsDeletedMessages) {
  // CLOSE expunges a mailbox that is selected read-write. Without UNSELECT the session first opens
  // the same mailbox again with EXAMINE, which is read-only, and then CLOSE has nothing it may
  // remove.
  for (bool unselect : {true, false}) {
    SCOPED_TRACE(unselect);
    DovecotFixture::Options options;
    if (!unselect) options.hidden_capabilities = {"UNSELECT"};
    DovecotFixture server(options);
    server.deliver("INBOX", "Subject: doomed\r\n\r\nbody\r\n", {"\\Deleted"});
    Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
    w.connect();
    run_task(w.session->initiate_session_async(w.good(server)));
    std::vector<std::pair<std::shared_ptr<MailboxSpecifier>, std::shared_ptr<MailboxSpecifier>>> changes;
    w.session->signal_current_mailbox_changed().connect(
        [&](const auto& old_mailbox, const auto& new_mailbox, bool) {
          changes.emplace_back(old_mailbox, new_mailbox);
        });
    run_task(w.session->select_async(MailboxSpecifier::get_inbox()));
    // The mailbox has to be writable for this test to mean anything: from a read-only one even a
    // plain CLOSE would keep the message.
    EXPECT_FALSE(w.session->is_current_mailbox_readonly());
    // Forgets the login and the SELECT, so that only the commands used for leaving are compared.
    w.sent.clear();
    auto closed = run_task(w.session->close_mailbox_async());
    EXPECT_EQ(closed->get_status(), Status::OK);
    std::vector<std::string> expected = {"unselect"};
    if (!unselect) expected = {"examine", "close"};
    EXPECT_EQ(w.sent, expected);
    EXPECT_EQ(w.session->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
    EXPECT_FALSE(w.session->get_current_mailbox());
    // Just the last change is looked at, as the EXAMINE on the longer way may report one of its
    // own. The last one must say that no mailbox is current.
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back().second);
    EXPECT_EQ(server.uids("INBOX").size(), 1u);
    run_task(w.session->disconnect_async());
  }
}

TEST(ClientSession, CommandsAndTheirRefusals) {
  DovecotFixture server;
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  run_task(w.session->initiate_session_async(w.good(server)));
  // These commands change the session's state and have calls of their own. The mixed case shows
  // that names are matched whatever their case, while the error repeats the name as it was given.
  for (const char* name : {"SELECT", "Close", "login", "LOGOUT", "examine"}) {
    try {
      run_task(w.session->send_command_async(Command::create(name, {"INBOX"})));
      ADD_FAILURE() << name << " was sent";
    } catch (const Glib::Error& err) {
      EXPECT_EQ(err.what(), std::string("Use direct calls rather than commands for ") + name);
    }
  }
  w.sent.clear();
  std::vector<std::shared_ptr<Command>> cmds = {NoopCommand::create(), Command::create("capability"),
                                                Command::create("list", {"", "*"})};
  auto results = run_task(w.session->send_multiple_commands_async(cmds));
  EXPECT_EQ(results.size(), 3u);
  // Results are looked up by command and not by position, so the order of completion does not
  // matter.
  for (const auto& cmd : cmds) EXPECT_EQ(results.at(cmd)->get_status(), Status::OK);
  EXPECT_EQ(w.sent.size(), 3u);
  // A refused name anywhere refuses the whole batch before anything is written.
  w.sent.clear();
  // The harmless NOOP comes first on purpose: if names were checked one by one while sending, it
  // would already be in `sent`.
  try {
    run_task(w.session->send_multiple_commands_async(
        {NoopCommand::create(), Command::create("select", {"INBOX"})}));
    ADD_FAILURE() << "batch with SELECT was sent";
  } catch (const Glib::Error&) {
  }
  EXPECT_TRUE(w.sent.empty());

  // Commands waiting for their completion fail when the session is disconnected.
  server.pause();
  std::vector<std::string> failures;
  // The session is passed by value so that the coroutine's frame keeps it alive across the wait.
  // The lambda captures nothing, because captures would live in the lambda and not in the frame.
  // `out` is a reference, so the vector has to outlast both tasks.
  auto wait_noop = [](std::shared_ptr<ClientSession> s,
                      std::vector<std::string>& out) -> Halcyra::Task<void> {
    try {
      std::shared_ptr<Command> noop = NoopCommand::create();
      co_await s->send_command_async(noop);
    } catch (const Glib::Error& err) {
      out.push_back(err.what());
    }
  };
  Halcyra::spawn(wait_noop(w.session, failures));
  Halcyra::spawn(wait_noop(w.session, failures));
  // Both commands must be on the wire before the disconnect. Otherwise they could fail for having
  // no connection, and not while waiting for a completion.
  ASSERT_TRUE(run_until([&] { return w.sent.size() == 2; }));
  run_task(w.session->disconnect_async());
  // The disconnect fails the commands, but the waiting coroutines write down their errors only
  // when the loop resumes them.
  ASSERT_TRUE(run_until([&] { return failures.size() == 2; }));
  EXPECT_EQ(failures[0].rfind("Not connected to ", 0), 0u) << failures[0];
  EXPECT_EQ(w.disconnects, std::vector<Reason>{Reason::LOCAL_CLOSE});
  server.resume();
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

TEST(ClientSession, KeepaliveAfterSilence) {
  DovecotFixture server;
  Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
  w.connect();
  run_task(w.session->initiate_session_async(w.good(server)));
  // Only the keepalive runs on the short scale: a loaded machine still answers within the command
  // time-out.
  Halcyra::set_time_scale(0.002);
  w.session->get_connection()->set_command_timeout_sec(3600);
  w.sent.clear();
  w.session->enable_keepalives(300, 600, 300);
  int completions = 0;
  // Connecting after enable_keepalives misses nothing, since the timer can fire only when
  // run_until turns the loop. Each completion adds 1 and any other status response adds 0.
  w.session->signal_status_response_received().connect(
      [&](const std::shared_ptr<StatusResponse>& r) { completions += r->get_is_completion(); });
  ASSERT_TRUE(run_until([&] { return completions == 1; }, 10000));
  EXPECT_EQ(w.sent, std::vector<std::string>{"noop"});
  // The answer is traffic: it arms the next keepalive.
  EXPECT_TRUE(w.session->disable_keepalives());
  // Zero intervals arm nothing, so the next disable finds nothing to stop and returns false.
  w.session->enable_keepalives(0, 0, 0);
  EXPECT_FALSE(w.session->disable_keepalives());
  run_task(w.session->disconnect_async());
}

// What a server may make a session hold is bounded as a whole, not only literal by literal: one
// response, and the literals of responses still held by whoever took them. Past a bound the fetch
// fails with the refusal and the connection goes; a message body the session asked for that is past a
// bound is refused with the store's size-limit error.
TEST(ClientSession, ResponsesAreBoundedTogether) {
  // In bytes the bounds are 65536 for one literal and 102400 both for a whole response and for
  // everything held. The test data is 61440, so one piece passes each bound and two together,
  // 122880, go past the last two.
  Deserializer::Limits small;
  small.max_literal_length = 64 * 1024;
  small.max_response_length = 100 * 1024;
  small.max_held_length = 100 * 1024;
  const std::string data(60 * 1024, 'x');
  // body(1, "BODY[1]") gives "1 FETCH (UID 1 BODY[1] {61440}", a line end and the data. The
  // parenthesis stays open, so that a case can either close it or put a second literal into the
  // same response.
  auto body = [&](int n, const char* item) {
    return Halcyra::format("%d FETCH (UID %d %s {%zu}\r\n", n, n, item, data.size()) + data;
  };
  struct Case {
    const char* what;
    std::string answer;  // after "* " to the FETCH a003
    bool asks_body;
    bool keep_fetched;
    std::string reason;  // empty: the FETCH completes
  };
  // The 70000-byte cases only announce their literal and send none of it: the refusal has to come
  // from the announced length, before any data is read or stored.
  const Case cases[] = {
      {"two literals in one response", body(1, "BODY[1]") + " BODY[2] {61440}\r\n" + data + ")", false, false,
       "Response larger than 102400 bytes"},
      {"a response while the last one is held", body(1, "BODY[]") + ")\r\n* " + body(2, "BODY[]") + ")",
       false, true, "Literals held larger than 102400 bytes"},
      {"the same once the last one was let go", body(1, "BODY[]") + ")\r\n* " + body(2, "BODY[]") + ")",
       false, false, ""},
      {"a body asked for, larger than a literal may be", "1 FETCH (UID 1 BODY[] {70000}\r\n", true, false,
       "Literal larger than 65536 bytes"},
      {"a body not asked for, larger than a literal may be", "1 FETCH (UID 1 BODY[] {70000}\r\n", false,
       false, "Literal larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Halcyra::Test::LogCapture::install(true);
    auto server = ImapTest::ScriptedServer::start(
        {"S: * OK [CAPABILITY IMAP4rev1] ready", "C: a001 login user secret",
         "S: a001 OK [CAPABILITY IMAP4rev1] logged in", "C: *", "S: * 2 EXISTS",
         "S: a002 OK [READ-WRITE] selected", "C: *", "S: * " + c.answer, "S: a003 OK fetched"});
    Watched w(ImapTest::loopback_endpoint(server->port()));
    w.connect();
    // The limits belong to the connection, so they can be set only after connecting. They must be
    // in place before the FETCH is answered.
    w.session->get_connection()->set_reader_limits(small);
    std::vector<std::shared_ptr<FetchedData>> kept;
    int fetched = 0;
    // Keeping the first response holds on to its 61440 bytes, and the second would bring the total
    // to 122880. If it is let go when the handler returns, the second starts from nothing and
    // fits.
    w.session->signal_fetch().connect([&](const std::shared_ptr<FetchedData>& d) {
      ++fetched;
      if (c.keep_fetched) kept.push_back(d);
    });
    run_task(w.session->initiate_session_async(Credentials::create("user", "secret")));
    run_task(w.session->select_async(MailboxSpecifier::get_inbox()));
    auto all = MessageSet::create_custom("1:2");
    // Both requests can get the same oversized BODY[] answer. What differs is whether the caller
    // asked for the body, and that decides which kind of error the fetch ends with.
    std::shared_ptr<Command> fetch =
        c.asks_body
            ? FetchCommand::create(*all, {FetchDataSpecifier::UID},
                                   {FetchBodyDataSpecifier::create_peek(
                                       FetchBodyDataSpecifier::SectionPart::NONE, {}, -1, -1, std::nullopt)})
            : FetchCommand::create(*all, {FetchDataSpecifier::UID});
    std::optional<Glib::Error> failure;
    try {
      auto done = run_task(w.session->send_command_async(fetch));
      EXPECT_EQ(done->get_status(), Status::OK);
    } catch (const Glib::Error& e) {
      failure = e;
    }
    if (c.reason.empty()) {
      EXPECT_FALSE(failure) << failure->what();
      EXPECT_EQ(fetched, 2);
      EXPECT_EQ(w.session->get_protocol_state(), ClientSession::ProtocolState::SELECTED);
      run_task(w.session->disconnect_async());
    } else {
      ASSERT_TRUE(failure);
      EXPECT_NE(failure->what().raw().find(c.reason), std::string::npos) << failure->what();
      // A body that was asked for fails with the store's size-limit error, so a caller can tell a
      // message that is too large from a server that sends something it should not.
      if (c.asks_body) {
        EXPECT_TRUE(is_database_error(*failure, DatabaseError::LIMIT)) << failure->what();
        EXPECT_NE(failure->what().raw().find("too large to download"), std::string::npos) << failure->what();
      } else {
        // The refusal is the fetch's answer: asked again, the server would send the same.
        EXPECT_TRUE(is_error(*failure, Error::PARSE_ERROR)) << failure->what();
      }
      // The test does not disconnect here: past a bound the session has to close the connection on
      // its own.
      EXPECT_TRUE(run_until([&] { return !w.disconnects.empty(); })) << "the connection stayed";
      EXPECT_TRUE(Halcyra::Test::LogCapture::contains(c.reason, G_LOG_LEVEL_WARNING));
    }
    // Nothing the session read is counted once its holders let go.
    kept.clear();
    // The Watched still exists at this point, so the connection has to go through the disconnect
    // itself and not because the session was destroyed.
    EXPECT_TRUE(run_until([] { return ClientConnection::live_count() == 0; }));
    server->stop();
  }
}

// A session dropped while connected is a caller's bug: it is reported and its connection closed, and the
// process goes on.
TEST(ClientSession, DroppedWhileActiveClosesItsConnection) {
  Halcyra::Test::LogCapture::install(true);
  DovecotFixture server;
  {
    // Connected and then left without disconnect_async, so the session's last reference goes while
    // it is active.
    Watched w(ImapTest::fixture_endpoint(server, Security::PLAIN));
    w.connect();
  }
  // Checked straight after the scope without turning the loop, so the message has to be logged
  // while the session is being destroyed.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("ClientSession ref dropped while still active",
                                                  G_LOG_LEVEL_CRITICAL));
  // The socket is closed by a task that outlives the session, so the loop has to run before the
  // connection count can reach zero. That task must not keep the session alive, as the last check
  // shows.
  ASSERT_TRUE(
      run_until([] { return ClientConnection::live_count() == 0 && Halcyra::spawned_task_count() == 0; }));
  EXPECT_EQ(ClientSession::live_count(), 0);
}

}  // namespace
}  // namespace Mirel::Imap
