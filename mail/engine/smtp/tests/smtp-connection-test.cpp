// The connection and session against a scripted peer, for replies a real server will not give on
// request.
#include <giomm/error.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/smtp-client-connection.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"
#include "mail/engine/smtp/tests/scripted-peer.h"
#include "mail/engine/smtp/tests/test-message.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-certificate.h"

namespace Mirel::Smtp::Test {
namespace {

using Halcyra::Test::run_task;
using ::testing::HasSubstr;
using Tls = LoopbackEndpoint::Tls;

const std::string kHello = "C: ehlo [127.0.0.1]";

// One client connection and its peer. Members are initialised in the order they are declared, so
// peer must stay first: the endpoint needs its port, and the connection needs the endpoint.
struct Scripted {
  explicit Scripted(std::vector<std::string> script, Tls tls = Tls::NONE)
      : peer(std::move(script)),
        endpoint(LoopbackEndpoint::create("127.0.0.1", peer.port(), tls,
                                          Halcyra::Test::TestCertificate::shared()->database())),
        connection(endpoint) {}
  // Ends the client side and checks that the peer saw exactly its script.
  void finish() {
    // The client closes before the join: a peer still waiting for input would otherwise hold
    // wait() until its 30 second limit. The failures are read only after the join.
    run_task(connection.disconnect_async());
    peer.wait();
    EXPECT_THAT(peer.failures(), ::testing::IsEmpty());
  }
  // The dereference takes for granted that a greeting came, so use this only with scripts that
  // open with one.
  Greeting connect() { return *run_task(connection.connect_async()); }

  ScriptedPeer peer;
  std::shared_ptr<LoopbackEndpoint> endpoint;
  ClientConnection connection;
};

// The error a task raised, or a failure.
template <class T>
Glib::Error error_of(Halcyra::Task<T> task) {
  try {
    run_task(std::move(task));
  } catch (const Glib::Error& e) {
    return e;
  }
  // Reached only if the task raised nothing. The empty error lets the caller's own checks run on
  // and fail with their texts as well.
  ADD_FAILURE() << "no error";
  return Glib::Error();
}

TEST(SmtpConnection, ReadsAWholeGreetingThenFallsBackFromEhloToHelo) {
  // "220-" marks a line with more to come and "220 " the last one, so the greeting has two lines.
  // The 500 to EHLO makes the client try HELO on the same connection. A HELO reply lists no
  // extensions, which is why the capabilities stay null.
  Scripted s({"S: 220-mail.example.org ESMTP", "S: 220 second line", kHello, "S: 500 what",
              "C: helo [127.0.0.1]", "S: 250 hello"});
  auto greeting = s.connect();
  EXPECT_EQ(greeting.get_lines().size(), 2u);
  EXPECT_EQ(greeting.get_flavor(), GreetingServerFlavor::ESMTP);
  auto reply = run_task(s.connection.establish_connection_async());
  EXPECT_EQ(reply.get_first_line().serialize(), "250 hello");
  EXPECT_EQ(s.connection.get_capabilities(), nullptr);  // no STARTTLS attempted either
  s.finish();
}

TEST(SmtpConnection, EhloAndHeloRefusedNameBothReplies) {
  // The first refusal has two lines, and the error text must keep both, joined by a line feed,
  // ahead of the single line that refused HELO.
  Scripted s({"S: 220 hi", kHello, "S: 500-no", "S: 500 really", "C: helo [127.0.0.1]", "S: 502 nope"});
  s.connect();
  auto e = error_of(s.connection.establish_connection_async());
  EXPECT_TRUE(is_error(e, Error::SERVER_REFUSED));
  EXPECT_EQ(e.what(), "Refused service: \"500-no\n500 really\" and \"502 nope\"");
  s.finish();
}

TEST(SmtpConnection, HeloOnlyServerHaltsAnEndpointThatDemandsStarttls) {
  // HELO succeeds here, yet its reply cannot offer STARTTLS. For an endpoint that demands it, that
  // success has to turn into an error rather than a plain connection.
  Scripted s({"S: 220 hi", kHello, "S: 500 no", "C: helo [127.0.0.1]", "S: 250 ok"}, Tls::STARTTLS);
  s.connect();
  auto e = error_of(s.connection.establish_connection_async());
  EXPECT_TRUE(is_error(e, Error::STARTTLS_UNAVAILABLE)) << e.what();
  EXPECT_EQ(e.what(), "STARTTLS not available for " + s.endpoint->to_string());
  s.finish();
}

TEST(SmtpConnection, StarttlsRefusedWith454) {
  Scripted s(
      {"S: 220 hi", kHello, "S: 250-hi", "S: 250 STARTTLS", "C: starttls", "S: 454 TLS not available now"},
      Tls::STARTTLS);
  s.connect();
  // STARTTLS was offered and then refused, so the error is TLS_UPGRADE_FAILED, not the
  // STARTTLS_UNAVAILABLE used when there is no offer. The server's own line is kept in the text.
  auto e = error_of(s.connection.establish_connection_async());
  EXPECT_TRUE(is_error(e, Error::TLS_UPGRADE_FAILED));
  EXPECT_EQ(e.what(), "STARTTLS failed: 454 TLS not available now");
  s.finish();
}

TEST(SmtpConnection, PlaintextSentBehindThe220IsNeverReadAsTls) {
  // The injected reply arrives in the same segment as the 220; it must not answer the EHLO over TLS.
  Scripted s({"S: 220 hi", kHello, "S: 250-hi", "S: 250 STARTTLS", "C: starttls",
              "S+ 220 go ahead\r\n250-injected\r\n250 AUTH PLAIN\r\n", "TLS", kHello, "S: 250-secure",
              "S: 250 AUTH LOGIN"});
  s.connect();
  // Holds the reply beyond the try block, so the checks below can use it.
  std::optional<Response> reply;
  try {
    reply = run_task(s.connection.establish_connection_async());
  } catch (const Glib::Error& e) {
    // The peer's failures may be read only after its thread is joined; they often say more about a
    // broken handshake than the client's error does.
    s.peer.wait();
    FAIL() << e.what() << " " << ::testing::PrintToString(s.peer.failures());
  }
  // The two candidate answers differ on purpose: "250-injected" announces PLAIN, "250-secure"
  // announces LOGIN. The first line and the mechanisms below show which of them the client took.
  EXPECT_EQ(reply->get_first_line().serialize(), "250-secure");
  EXPECT_TRUE(s.connection.is_encrypted());
  auto caps = s.connection.get_capabilities();
  ASSERT_TRUE(caps);
  EXPECT_TRUE(caps->has_setting("auth", std::string("login")));
  EXPECT_FALSE(caps->has_setting("auth", std::string("plain")));
  EXPECT_FALSE(caps->has_capability("starttls"));  // the plain EHLO's capabilities are gone
  s.finish();
}

TEST(SmtpConnection, DropInTheMiddleOfAReplyIsEndOfStream) {
  // The first line is complete and promises more; the second stops at "250-sec" with no CRLF.
  // Neither may be handed out as a reply, so the caller gets an error instead of a shortened
  // answer.
  Scripted s({"S: 220 hi", kHello, "S+ 250-first\r\n250-sec", "CLOSE"});
  s.connect();
  auto e = error_of(s.connection.say_hello_async());
  EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_CLOSED)) << e.what();
  EXPECT_EQ(e.what(), "End of stream detected on " + s.endpoint->to_string());
  EXPECT_TRUE(s.connection.is_connected());  // until disconnected
  s.finish();
}

TEST(SmtpConnection, CapsReplyLinesAtTheSmtpLimit) {
  // RFC 5321 allows 512 bytes with the CRLF: 510 of text.
  const std::string longest = "250 " + std::string(506, 'x');
  // The limit is met from both sides on one connection. "250 " plus 506 is 510, and 512 with CRLF:
  // accepted. With 507 the line comes to 513 and is refused.
  Scripted s({"S: 220 hi", kHello, "S: " + longest, kHello, "S: 250 " + std::string(507, 'x')});
  s.connect();
  EXPECT_EQ(run_task(s.connection.say_hello_async()).get_first_line().serialize(), longest);
  auto e = error_of(s.connection.say_hello_async());
  EXPECT_TRUE(is_error(e, Error::MALFORMED)) << e.what();
  EXPECT_THAT(std::string(e.what()), HasSubstr("longer than 512 bytes"));
  s.finish();
}

TEST(SmtpConnection, EndlessLineWithoutBreakIsRefusedWithoutHoldingIt) {
  // The final "C: ?" keeps the peer reading instead of closing, so the client has to refuse the
  // line for its length and not because the stream ended.
  Scripted s({"S: 220 hi", kHello, "S+ 250 " + std::string(100000, 'y'), "C: ?"});
  s.connect();
  auto e = error_of(s.connection.say_hello_async());
  EXPECT_TRUE(is_error(e, Error::MALFORMED)) << e.what();
  // finish() is not used, because this peer is bound to report a failure: its "C: ?" step finds
  // the stream closed.
  run_task(s.connection.disconnect_async());
  s.peer.wait();
}

TEST(SmtpConnection, AuthenticationExchanges) {
  const auto creds = Credentials::create("user", "secret");
  struct Case {
    const char* name;
    // Selects LoginAuthenticator; otherwise PlainAuthenticator is used.
    bool login;
    std::vector<std::string> exchange;  // after the hello
    std::string final_code;             // empty: an error is raised
  };
  const std::string plain = "C: AHVzZXIAc2VjcmV0";
  // PLAIN has one answer to give and LOGIN two. A challenge beyond that is met with "*", which
  // cancels the exchange, and the server's 501 to it becomes the result. Only a further 334 after
  // the "*" raises an error.
  const Case cases[] = {
      {"plain", false, {"C: auth PLAIN", "S: 334 ", plain, "S: 235 ok"}, "235"},
      {"plain challenged twice",
       false,
       {"C: auth PLAIN", "S: 334 ", plain, "S: 334 more?", "C: *", "S: 501 cancelled"},
       "501"},
      {"login",
       true,
       {"C: auth LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",
        "S: 235 ok"},
       "235"},
      {"login challenged thrice",
       true,
       {"C: auth LOGIN", "S: 334 ", "C: dXNlcg==", "S: 334 ", "C: c2VjcmV0", "S: 334 ", "C: *",
        "S: 501 cancelled"},
       "501"},
      {"mechanism unknown", false, {"C: auth PLAIN", "S: 504 unrecognized"}, "504"},
      // A server that keeps challenging after the exchange was called off is cut off.
      {"endless challenges", false, {"C: auth PLAIN", "S: 334 ", plain, "S: 334 ", "C: *", "S: 334 "}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hello reply announces no AUTH at all: authenticate_async() uses the mechanism it is
    // handed without checking the capabilities. The exchange runs in clear, which the connection
    // permits to loopback unless told otherwise.
    std::vector<std::string> script = {"S: 220 hi", kHello, "S: 250 hi"};
    script.insert(script.end(), c.exchange.begin(), c.exchange.end());
    Scripted s(script);
    s.connect();
    run_task(s.connection.say_hello_async());
    std::shared_ptr<const Authenticator> auth;
    if (c.login)
      auth = std::make_shared<LoginAuthenticator>(creds);
    else
      auth = std::make_shared<PlainAuthenticator>(creds);
    if (c.final_code.empty()) {
      auto e = error_of(s.connection.authenticate_async(auth));
      EXPECT_TRUE(is_error(e, Error::SERVER_REFUSED)) << e.what();
    } else {
      // A refusal such as 501 or 504 is returned as an ordinary reply, so callers must look at the
      // code and not wait for an exception.
      EXPECT_EQ(run_task(s.connection.authenticate_async(auth)).get_code().serialize(), c.final_code);
    }
    s.finish();
  }
}

TEST(SmtpConnection, CredentialsNeverGoInClearToARemoteServer) {
  // The peer sits on loopback; the connection is told to treat it as remote.
  Scripted s({"S: 220 hi", kHello, "S: 250-hi", "S: 250 AUTH PLAIN"});
  // Set before connecting, so the whole exchange is under the stricter rule. The server accepts
  // PLAIN but offers no STARTTLS, so the client has no secure way to log in and must raise an
  // error.
  s.connection.set_cleartext_auth_to_loopback(false);
  s.connect();
  run_task(s.connection.establish_connection_async());
  auto e = error_of(
      s.connection.authenticate_async(std::make_shared<PlainAuthenticator>(Credentials::create("u", "p"))));
  EXPECT_TRUE(is_error(e, Error::STARTTLS_UNAVAILABLE)) << e.what();
  s.finish();  // the peer saw nothing after the hello
}

TEST(SmtpConnection, DataEndsWithOneMarkerWhateverItsLastLineBreak) {
  struct Case {
    const char* name;
    std::string data;
    // True for data already in wire form, with CRLF breaks and leading dots doubled; false for
    // plain text that the connection must convert.
    bool network;
    std::vector<std::string> lines;  // as the peer reads them, before the "."
  };
  // Wire-form data passes unchanged, so "..dot" is not doubled again, and a CRLF is added only if
  // the last one is missing. Plain text breaks at LF, CRLF and a lone CR alike: "c\r\nd\re"
  // becomes three lines, and ".b" becomes "..b".
  const Case cases[] = {
      {"network form ending with CRLF", "Subject: x\r\n\r\n..dot\r\n", true, {"Subject: x", "", "..dot"}},
      {"network form without last CRLF", "Subject: x\r\n\r\nlast", true, {"Subject: x", "", "last"}},
      {"empty", "", true, {}},
      {"plain lines", "a\n.b\n\nc\r\nd\re", false, {"a", "..b", "", "c", "d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> script = {"S: 220 hi", "C: data", "S: 354 go"};
    // An empty entry gives the step "C: ", which expects an empty line. One CRLF too many before
    // the end marker would therefore show up as an empty line where "." is due.
    for (const auto& l : c.lines) script.push_back("C: " + l);
    script.insert(script.end(), {"C: .", "S: 250 accepted"});
    Scripted s(script);
    s.connect();
    auto reply = run_task(s.connection.send_data_async(Memory::StringBuffer::create(c.data), c.network));
    EXPECT_EQ(reply.get_code().serialize(), "250");
    s.finish();
  }
}

TEST(SmtpConnection, DataRefusedWritesNothingMore) {
  // The refusal of DATA comes back as a reply, not as an error. Had the body been written anyway,
  // the peer would read "x" where the script has "quit".
  Scripted s({"S: 220 hi", "C: data", "S: 554 no", "C: quit", "S: 221 bye"});
  s.connect();
  auto reply = run_task(s.connection.send_data_async(Memory::StringBuffer::create("x\r\n"), true));
  EXPECT_EQ(reply.get_code().serialize(), "554");
  run_task(s.connection.quit_async());  // the next line the peer reads is QUIT, not the data
  s.finish();
}

TEST(SmtpConnection, QuitClearsCapabilitiesAndDisconnectTwiceSaysSo) {
  Scripted s({"S: 220 hi", kHello, "S: 250-hi", "S: 250 SIZE 10", "C: quit", "S: 500 no"});
  s.connect();
  run_task(s.connection.say_hello_async());
  EXPECT_TRUE(s.connection.get_capabilities());
  // Even a refused QUIT counts as the end of the conversation: the 500 is returned and the
  // capabilities are dropped all the same.
  EXPECT_EQ(run_task(s.connection.quit_async()).get_code().serialize(), "500");
  EXPECT_EQ(s.connection.get_capabilities(), nullptr);
  // The result tells whether there was a connection to close: true the first time, false the
  // second. finish() disconnects once more below, so a repeated call must stay harmless.
  EXPECT_TRUE(run_task(s.connection.disconnect_async()));
  EXPECT_FALSE(run_task(s.connection.disconnect_async()));
  auto e = error_of(s.connection.say_hello_async());
  EXPECT_TRUE(is_error(e, Error::NO_CONNECTION));
  s.finish();
}

// Refusals at each step of a send, with the texts the caller sees.
TEST(SmtpSessionScripted, RefusalsNameTheStepAndTheServersLine) {
  const std::vector<std::string> login = {"S: 220 hi", kHello, "S: 250 hi"};
  struct Case {
    const char* name;
    std::vector<std::string> exchange;  // after the hello
    // Earlier sends must fail as well, since error_of() reports one that succeeds.
    int sends;                          // the last one fails
    std::string error;
  };
  // The first recipient is refused after MAIL was accepted, which leaves a transaction open on the
  // server. That is what makes the next send start with RSET.
  const std::vector<std::string> first_fails = {"C: mail from:<ada@example.org>", "S: 250 ok",
                                                "C: rcpt to:<b@x.org>", "S: 451 later"};
  // Works on a copy of first_fails, so the cases cannot affect one another.
  auto then = [&](std::vector<std::string> tail) {
    auto all = first_fails;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      {"MAIL refused",
       {"C: mail from:<ada@example.org>", "S: 553 not you"},
       1,
       "\"mail from:<ada@example.org>\" failed: 553 not you"},
      {"RCPT refused otherwise", first_fails, 1, "\"rcpt to:<b@x.org>\" failed: 451 later"},
      {"RSET refused", then({"C: rset", "S: 500 no"}), 2, "Unable to RSET: 500 no"},
      {"DATA refused",
       {"C: mail from:<ada@example.org>", "S: 250 ok", "C: rcpt to:<b@x.org>", "S: 250 ok", "C: data",
        "S: 554 no"},
       1,
       "Unable to send message: 554 no"},
      {"data refused",
       {"C: mail from:<ada@example.org>", "S: 250 ok", "C: rcpt to:<b@x.org>", "S: 250 ok", "C: data",
        "S: 354 go", "C: From: Ada <ada@example.org>", "C: To: b@x.org", "C: Subject: Hello", "C: ", "C: Hi.",
        "C: .", "S: 552 too big"},
       1,
       "Unable to send message: 552 too big"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = login;
    script.insert(script.end(), c.exchange.begin(), c.exchange.end());
    ScriptedPeer peer(script);
    auto session = ClientSession::create(LoopbackEndpoint::create("127.0.0.1", peer.port(), Tls::NONE));
    // Without credentials the login stops after the hello, so the scripts need no AUTH step.
    run_task(session->login_async(nullptr));
    auto message = std::make_shared<TestMessage>();
    message->to = {"b@x.org"};
    for (int i = 1; i < c.sends; ++i) error_of(session->send_email_async("ada@example.org", message));
    auto e = error_of(session->send_email_async("ada@example.org", message));
    EXPECT_TRUE(is_error(e, Error::SERVER_REFUSED)) << e.what();
    EXPECT_EQ(e.what(), c.error);
    // True leaves out the QUIT, for which no script here has a step.
    run_task(session->logout_async(true));
    peer.wait();
    EXPECT_THAT(peer.failures(), ::testing::IsEmpty());
  }
}

TEST(SmtpSessionScripted, AnIoErrorDuringPlainIsRaisedAndLoginIsNotTried) {
  // "S+ 334" has no CRLF, so the close cuts the challenge in half. LOGIN is announced too, but
  // only a refusal by the server may lead on to the next mechanism; a broken stream cannot carry
  // another attempt.
  ScriptedPeer peer(
      {"S: 220 hi", kHello, "S: 250-hi", "S: 250 AUTH PLAIN LOGIN", "C: auth PLAIN", "S+ 334", "CLOSE"});
  auto session = ClientSession::create(LoopbackEndpoint::create("127.0.0.1", peer.port(), Tls::NONE));
  auto e = error_of(session->login_async(Credentials::create("u", "p")));
  EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_CLOSED)) << e.what();
  run_task(session->logout_async(true));
  peer.wait();
  EXPECT_THAT(peer.failures(), ::testing::IsEmpty());
}

// A server that stops answering: the read times out, and logging out does not wait a second time
// for the answer to a QUIT.
TEST(SmtpSessionScripted, AfterAReadTimeOutLogoutSendsNoQuit) {
  // The peer leaves the hello unanswered and goes straight to EOF, where a QUIT would be reported
  // as an unexpected line. The client has to give up before the peer's own 30 second limit, or
  // that step would fail too.
  ScriptedPeer peer({"S: 220 hi", kHello, "EOF"});
  auto session = ClientSession::create(std::make_shared<LoopbackEndpoint>(
      "127.0.0.1", peer.port(), Tls::NONE, Glib::RefPtr<Gio::TlsDatabase>(), 1));
  auto e = error_of(session->login_async(nullptr));
  EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) << e.what();
  EXPECT_TRUE(session->get_connection().get_stream_failed());
  // False asks for a QUIT, so it is the failed stream that holds it back. The empty result means
  // no answer to a QUIT was received.
  EXPECT_FALSE(run_task(session->logout_async(false)));
  EXPECT_FALSE(session->get_connection().is_connected());
  peer.wait();
  EXPECT_THAT(peer.failures(), ::testing::IsEmpty());
  EXPECT_EQ(peer.received(), std::vector<std::string>{"ehlo [127.0.0.1]"});
}

// A server that agrees to STARTTLS and then does not speak TLS: the failed handshake leaves a
// connection that is neither plain nor secure, so logging out closes it without trying a QUIT.
TEST(SmtpSessionScripted, AfterAFailedTlsHandshakeLogoutSendsNoQuit) {
  // NOQUIT instead of EOF at the end: a failed handshake may still send bytes of its own, such as
  // a TLS alert, and those are allowed.
  ScriptedPeer peer({"S: 220 hi", kHello, "S: 250-hi", "S: 250 STARTTLS", "C: starttls", "S: 220 go ahead",
                     "NOTLS", "NOQUIT"});
  auto session = ClientSession::create(LoopbackEndpoint::create(
      "127.0.0.1", peer.port(), Tls::STARTTLS, Halcyra::Test::TestCertificate::shared()->database()));
  auto e = error_of(session->login_async(nullptr));
  // Which error the handshake gives is left open; the test only rules out that it is reported as a
  // cancellation.
  EXPECT_FALSE(e.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) << e.what();
  EXPECT_TRUE(session->get_connection().get_stream_failed());
  EXPECT_FALSE(run_task(session->logout_async(false)));
  EXPECT_FALSE(session->get_connection().is_connected());
  peer.wait();
  EXPECT_THAT(peer.failures(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace Mirel::Smtp::Test
