// The session against the real SMTP server on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/engine/common/logging.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"
#include "mail/engine/smtp/tests/test-message.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"

namespace Mirel::Smtp::Test {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::SmtpFixture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Tls = LoopbackEndpoint::Tls;

// Turns the raised error into a value, so its domain, code and text can be checked after the call.
// A task that succeeds is recorded as a test failure and yields an empty error.
template <class T>
Glib::Error error_of(Halcyra::Task<T> task) {
  try {
    run_task(std::move(task));
  } catch (const Glib::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return Glib::Error();
}

// Runs a task that should succeed; a Glib::Error becomes one that the test report shows.
template <class T>
T run(Halcyra::Task<T> task) {
  try {
    return run_task(std::move(task));
  } catch (const Glib::Error& e) {
    // Only the text survives. Tests that check the domain or code need error_of() instead.
    throw std::runtime_error(e.what());
  }
}

// A session with its endpoint and credentials for one fixture server, logging the session's
// signals in events in the order they come. The handlers capture this, so a Client must stay where
// it was built and not be copied or moved.
struct Client {
  // The flag tls_port picks the server's port, not the kind of TLS, so it has to agree with tls:
  // true goes with Tls::IMPLICIT.
  Client(const SmtpFixture& server, Tls tls, bool tls_port = false)
      : endpoint(LoopbackEndpoint::create(server.host(), tls_port ? server.tls_port() : server.plain_port(),
                                          tls, server.certificate().database())),
        session(ClientSession::create(endpoint)),
        credentials(Credentials::create(server.user(), server.password())) {
    session->signal_connected().connect([this](const Greeting&) { events.push_back("connected"); });
    session->signal_authenticated().connect([this](std::shared_ptr<const Authenticator> a) {
      events.push_back("authenticated " + a->get_name());
    });
    session->signal_disconnected().connect([this] { events.push_back("disconnected"); });
  }
  void login() { run(session->login_async(credentials)); }
  void send(const TestMessage& m) {
    // The message is copied into a shared pointer for the session, so a test may change its own
    // afterwards and send it again.
    run(session->send_email_async("ada@example.org", std::make_shared<TestMessage>(m)));
  }
  // False means that QUIT is sent before closing.
  void logout() { run(session->logout_async(false)); }

  std::shared_ptr<LoopbackEndpoint> endpoint;
  std::shared_ptr<ClientSession> session;
  std::shared_ptr<const Credentials> credentials;
  std::vector<std::string> events;
};

// One address in each of To, Cc and Bcc: all three must become RCPT commands, but the Bcc one must
// not show in the headers. The body lines with one and two leading dots test that the dot doubling
// is undone exactly.
TestMessage three_recipients() {
  TestMessage m;
  m.to = {"bob@example.org"};
  m.cc = {"carol@example.org"};
  m.bcc = {"dave@example.org"};
  m.body = "Hello,\n.a line starting with a dot\n..and two\nbye\n";
  return m;
}

TEST(SmtpSession, SendsOverEveryKindOfEndpoint) {
  struct Case {
    const char* name;
    Tls tls;
    bool tls_port;
    std::vector<std::string> verbs;
  };
  // The commands common to all endpoints once the channel is ready, with one RCPT for each of the
  // three recipients.
  const std::vector<std::string> mail = {"AUTH", "MAIL", "RCPT", "RCPT", "RCPT", "DATA", "QUIT"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), mail.begin(), mail.end());
    return head;
  };
  const Case cases[] = {
      {"implicit TLS", Tls::IMPLICIT, true, with({"EHLO"})},
      {"STARTTLS", Tls::STARTTLS, false, with({"EHLO", "STARTTLS", "EHLO"})},
      // Offered STARTTLS is taken even where the endpoint did not ask for it.
      {"plain endpoint", Tls::NONE, false, with({"EHLO", "STARTTLS", "EHLO"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so its lists of sessions and messages start empty and can be
    // checked for exactly one entry.
    SmtpFixture server;
    Client client(server, c.tls, c.tls_port);
    client.login();
    client.send(three_recipients());
    client.logout();
    // AUTH over PLAIN is preferred with the fixture's default mechanisms, and each signal comes
    // once, even where STARTTLS makes the client say EHLO twice.
    EXPECT_THAT(client.events, ElementsAre("connected", "authenticated PLAIN", "disconnected"));

    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_THAT(sessions[0].verbs(), ElementsAreArray(c.verbs));
    // Holds for the plain endpoint as well, since that one upgrades when the server offers it.
    EXPECT_TRUE(sessions[0].tls);
    EXPECT_THAT(sessions[0].commands, Contains("EHLO [127.0.0.1]"));
    auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.mail_from, "ada@example.org");
    EXPECT_THAT(m.rcpt_to, ElementsAre("bob@example.org", "carol@example.org", "dave@example.org"));
    // Dot-stuffing undone by the server, CRLF throughout, no Bcc header, no extra empty line at the end.
    EXPECT_EQ(m.data, three_recipients().network_text());
    EXPECT_THAT(m.data, Not(HasSubstr("dave")));
    EXPECT_TRUE(m.authenticated);
  }
}

TEST(SmtpSession, TakesTheAnnouncedMechanismFirst) {
  SmtpFixture::Options o;
  // PLAIN would otherwise be the first choice. With LOGIN alone announced, the client must not
  // spend an attempt on PLAIN, which the AUTH count of 1 below confirms.
  o.auth_mechanisms = {"LOGIN"};
  SmtpFixture server(o);
  Client client(server, Tls::STARTTLS);
  client.login();
  client.logout();
  EXPECT_THAT(client.events, Contains("authenticated LOGIN"));
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].count("AUTH"), 1);
  EXPECT_THAT(sessions[0].commands, Contains("AUTH LOGIN"));
  EXPECT_EQ(sessions[0].auth_mechanism, "LOGIN");
}

TEST(SmtpSession, RefusedCredentialsAreAuthRejectedAfterEveryMechanism) {
  SmtpFixture::Options o;
  o.refuse_auth = true;
  SmtpFixture server(o);
  // Capture and tracing are switched on before the client exists, so the whole login is logged.
  // Without the trace the searches for secrets below would succeed on an empty log.
  Halcyra::Test::LogCapture::install(true);
  Logging::enable_flags(LoggingFlag::NETWORK);
  Client client(server, Tls::STARTTLS);
  auto e = error_of(client.session->login_async(client.credentials));
  EXPECT_TRUE(is_error(e, Error::AUTH_REJECTED)) << e.what();
  EXPECT_EQ(e.what(), "Unable to authenticate with " + client.endpoint->to_string());
  // The number and the domain name are checked as fixed values, so reordering the error codes or
  // renaming the domain shows up here.
  EXPECT_EQ(e.code(), 2);
  EXPECT_STREQ(g_quark_to_string(e.domain()), "mirel_smtp_error-quark");
  // Refused credentials do not close the connection. The caller still has to log out, and the next
  // login shows what happens if it does not.
  EXPECT_TRUE(client.session->get_connection().is_connected());
  // Until logout a new login is refused and leaves the connection alone.
  auto again = error_of(client.session->login_async(client.credentials));
  EXPECT_TRUE(is_error(again, Error::CONNECTION_EXISTS)) << again.what();
  client.logout();
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_THAT(sessions[0].commands, Contains("AUTH PLAIN"));
  EXPECT_THAT(sessions[0].commands, Contains("AUTH LOGIN"));
  // One failure each for PLAIN and LOGIN. The second login was turned away before it sent
  // anything, so it adds none.
  EXPECT_EQ(sessions[0].auth_failures, 2);
  // Neither the password nor the AUTH answers reach the log.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("SMTP Request: auth LOGIN"));  // the trace was on
  // The encoded forms are searched for too, since a search for the password alone would miss it in
  // an AUTH answer.
  for (const auto& line : Halcyra::Test::LogCapture::lines()) {
    EXPECT_THAT(line.message, Not(HasSubstr(server.password())));
    EXPECT_THAT(line.message, Not(HasSubstr("AHNlbmRlcgBzZW5kZXItc2VjcmV0")));  // the PLAIN answer
    EXPECT_THAT(line.message, Not(HasSubstr("c2EzDCYqUHJhY9UdfI")));            // the LOGIN password
  }
}

TEST(SmtpSession, RefusedSecondRecipientEndsTheSendAndTheNextBeginsWithRset) {
  SmtpFixture::Options o;
  // Recipients go out in the order To, Cc, Bcc, so the refusal hits the second of three.
  o.refused_recipients = {"carol@example.org"};
  SmtpFixture server(o);
  Client client(server, Tls::STARTTLS);
  client.login();
  TestMessage m = three_recipients();
  m.cc = {"carol@example.org"};
  auto e = error_of(client.session->send_email_async("ada@example.org", std::make_shared<TestMessage>(m)));
  // A 550 to RCPT has an error of its own, which lets a caller tell a bad address from a general
  // refusal such as SERVER_REFUSED.
  EXPECT_TRUE(is_error(e, Error::RECIPIENT_REFUSED)) << e.what();
  EXPECT_THAT(std::string(e.what()),
              ::testing::StartsWith("recipient \"rcpt to:<carol@example.org>\" denied by smtp server: 550"));
  // MAIL and the first RCPT were accepted, so the server still holds a half-built transaction. The
  // RSET is not sent at once but put off until the next send.
  EXPECT_TRUE(client.session->get_needs_reset());

  // Leaves bob and dave, hence two RCPT commands in each of the later sends.
  m.cc.clear();
  client.send(m);
  EXPECT_FALSE(client.session->get_needs_reset());
  client.send(m);  // a clean send needs no RSET before the next
  client.logout();

  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // The first MAIL is followed by only two RCPTs: dave was not tried after carol's refusal. RSET
  // stands once, before the second MAIL, and the third MAIL follows DATA directly.
  EXPECT_THAT(sessions[0].verbs(),
              ElementsAre("EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "RSET", "MAIL", "RCPT",
                          "RCPT", "DATA", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"));
  EXPECT_EQ(server.messages().size(), 2u);
}

TEST(SmtpSession, StarttlsDemandedButNotOfferedSendsNoCredentials) {
  SmtpFixture::Options o;
  o.starttls = false;
  // The server would take a password in clear, so the missing AUTH below is the client's own
  // decision and not the result of a server that did not offer it.
  o.auth_without_tls = true;
  SmtpFixture server(o);
  Client client(server, Tls::STARTTLS);
  auto e = error_of(client.session->login_async(client.credentials));
  EXPECT_TRUE(is_error(e, Error::STARTTLS_UNAVAILABLE)) << e.what();
  EXPECT_EQ(e.what(), "STARTTLS not available for " + client.endpoint->to_string());
  // The failed login leaves the connection open; logging out ends it before the server's record is
  // read.
  client.logout();
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0].saw("AUTH"));
  EXPECT_FALSE(sessions[0].saw("MAIL"));
}

TEST(SmtpSession, CleartextAuthOnlyWhereTheAccountAllowsIt) {
  SmtpFixture::Options o;
  o.starttls = false;
  o.auth_without_tls = true;
  SmtpFixture server(o);
  {
    // The two clients run one after the other against the same server, so sessions[0] belongs to
    // this one and sessions[1] to the next.
    Client client(server, Tls::NONE);
    client.session->get_connection().set_cleartext_auth_to_loopback(false);  // stands for a remote server
    auto e = error_of(client.session->login_async(client.credentials));
    EXPECT_TRUE(is_error(e, Error::STARTTLS_UNAVAILABLE)) << e.what();
    client.logout();
  }
  {
    Client client(server, Tls::NONE);
    client.session->get_connection().set_cleartext_auth_to_loopback(false);
    // Must be set before the login. It lifts the same restriction that stopped the first client,
    // with all other settings equal, so the difference in outcome comes from this call alone.
    client.session->set_allow_cleartext_auth(true);
    client.login();
    client.send(three_recipients());
    client.logout();
  }
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_FALSE(sessions[0].saw("AUTH"));
  EXPECT_TRUE(sessions[1].authenticated);
  // Shows that the second login really went in clear and did not pass because of an upgrade to
  // TLS.
  EXPECT_FALSE(sessions[1].tls);
}

TEST(SmtpSession, LoginWithoutCredentialsAndTheNoConnectionCases) {
  SmtpFixture server;
  Client client(server, Tls::STARTTLS);
  // This message has no recipients either, but the missing connection is found first and decides
  // the error.
  auto unsent =
      error_of(client.session->send_email_async("ada@example.org", std::make_shared<TestMessage>()));
  EXPECT_TRUE(is_error(unsent, Error::NO_CONNECTION)) << unsent.what();
  // Logging out of nothing raises nothing, emits nothing and answers none.
  EXPECT_FALSE(run_task(client.session->logout_async(false)));
  EXPECT_TRUE(client.events.empty());

  // Null credentials still connect and upgrade to TLS; only AUTH is left out, so there is no
  // "authenticated" event.
  run_task(client.session->login_async(nullptr));
  EXPECT_THAT(client.events, ElementsAre("connected"));
  // The refused second login must not disturb the first connection, which the rest of the test
  // goes on using.
  auto twice = error_of(client.session->login_async(nullptr));
  EXPECT_TRUE(is_error(twice, Error::CONNECTION_EXISTS)) << twice.what();
  EXPECT_TRUE(client.session->get_connection().is_connected());
  TestMessage no_sender = three_recipients();
  // A missing sender is found before anything is sent. A missing recipient, in the next send, is
  // noticed only once MAIL has gone out.
  no_sender.from.clear();
  auto e =
      error_of(client.session->send_email_async("ada@example.org", std::make_shared<TestMessage>(no_sender)));
  EXPECT_TRUE(is_error(e, Error::MESSAGE_INCOMPLETE));
  EXPECT_EQ(e.what(), "No sender in message");
  auto none = error_of(client.session->send_email_async("ada@example.org", std::make_shared<TestMessage>()));
  EXPECT_EQ(none.what(), "No recipients in message");  // after MAIL, so a RSET is due
  EXPECT_TRUE(client.session->get_needs_reset());
  // Logout without QUIT sends nothing more and still closes.
  EXPECT_FALSE(run_task(client.session->logout_async(true)));
  EXPECT_THAT(client.events, ElementsAre("connected", "disconnected"));
  // A pending RSET belongs to the connection that needed it, so logging out clears it.
  EXPECT_FALSE(client.session->get_needs_reset());

  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // The single MAIL comes from the message without recipients. The one without a sender left no
  // trace on the server, and neither did the send before the login.
  EXPECT_THAT(sessions[0].verbs(), ElementsAre("EHLO", "STARTTLS", "EHLO", "MAIL"));
  EXPECT_FALSE(sessions[0].saw("QUIT"));
}

TEST(SmtpSession, AnAddressWithALineBreakSendsNoCommandOfItsOwn) {
  SmtpFixture server;
  Client client(server, Tls::STARTTLS);
  client.login();
  TestMessage m = three_recipients();
  // Pasted into "rcpt to:<...>" unchecked, this address would close the bracket, end the line and
  // begin a second command for another recipient. It has to be refused as malformed before any
  // part of it is written.
  m.to = {"bob@example.org>\r\nrcpt to:<mallory@example.org"};
  auto e = error_of(client.session->send_email_async("ada@example.org", std::make_shared<TestMessage>(m)));
  EXPECT_TRUE(is_error(e, Error::MALFORMED)) << e.what();
  client.logout();
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // Every command is searched, since the injected text could arrive as a line of its own or as the
  // tail of another.
  for (const auto& command : sessions[0].commands) EXPECT_THAT(command, Not(HasSubstr("mallory")));
  EXPECT_TRUE(server.messages().empty());
}

}  // namespace
}  // namespace Mirel::Smtp::Test

namespace Mirel::Smtp::Test {
namespace {

// Uses the engine's Endpoint in place of the LoopbackEndpoint of the other tests, so certificate
// checks and the user's decision about them are part of the path from login to delivery.
TEST(SmtpSession, SendsThroughTheEnginesEndpointOnceTheUserTrustsTheCertificate) {
  struct Case {
    const char* name;
    EndpointFlags flags;
    bool tls_port;
  };
  const Case cases[] = {{"implicit TLS", EndpointFlags::SSL, true},
                        {"STARTTLS", EndpointFlags::STARTTLS, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpFixture server;
    auto endpoint =
        Endpoint::create(server.host(), c.tls_port ? server.tls_port() : server.plain_port(), c.flags, 20);
    // Counts the signal, so one refused certificate must ask the user exactly once.
    int untrusted = 0;
    endpoint->signal_untrusted_host().connect(
        [&](EndpointSecurityType, const Glib::RefPtr<Gio::TlsConnection>&) { ++untrusted; });
    auto session = ClientSession::create(endpoint);
    const auto credentials = Credentials::create(server.user(), server.password());

    // The test certificate is self-signed: refused until the user says yes to it.
    auto e = error_of(session->login_async(credentials));
    EXPECT_EQ(untrusted, 1) << e.what();
    // A new login is refused while the old connection is there, so the failed attempt is cleared
    // away first, without a QUIT.
    run(session->logout_async(true));
    // The answer is stored in the endpoint, which the session keeps using; the second login
    // therefore finds it without building a new session.
    endpoint->set_trust_untrusted_host(Trillian::TRUE_);

    run(session->login_async(credentials));
    run(session->send_email_async("ada@example.org", std::make_shared<TestMessage>(three_recipients())));
    run(session->logout_async(false));
    EXPECT_EQ(session->to_string(), endpoint->to_string());
    auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].tls);
    EXPECT_TRUE(messages[0].authenticated);
    // The refused handshake got no further than TLS (with implicit TLS the server records no session).
    int authenticated_sessions = 0;
    // Each saw() adds 0 or 1. A total of 1 means the credentials went out only after the
    // certificate was accepted, not during the refused attempt.
    for (const auto& s : server.sessions()) authenticated_sessions += s.saw("AUTH");
    EXPECT_EQ(authenticated_sessions, 1);
  }
}

}  // namespace
}  // namespace Mirel::Smtp::Test

namespace Mirel::Smtp::Test {
namespace {

// The same path as the other sends, but with a parsed message. Its Bcc address must be used for
// delivery and yet be gone from the text the recipients get.
TEST(SmtpSession, SendsAnRfc822MessageWithoutItsBccHeader) {
  SmtpFixture server;
  Client client(server, Tls::STARTTLS);
  client.login();
  // The line holding a single dot is the hard case: sent as it stands, it would end the data early
  // and "bye" would be lost.
  auto message =
      RFC822::Message::create_from_buffer(Memory::StringBuffer::create("From: Ada <ada@example.org>\r\n"
                                                                       "To: Bob <bob@example.org>\r\n"
                                                                       "Cc: carol@example.org\r\n"
                                                                       "Bcc: Dave <dave@example.org>\r\n"
                                                                       "Subject: Plans\r\n"
                                                                       "Message-ID: <plans@example.org>\r\n"
                                                                       "\r\n"
                                                                       "Hello,\r\n"
                                                                       ".this line starts with a dot\r\n"
                                                                       ".\r\n"
                                                                       "bye\r\n"));
  // The envelope sender is the one given, not the message's From.
  auto envelope = RFC822::MailboxAddress::create(std::nullopt, "bounces@example.org");
  // The sender given here differs from the From header, so MAIL shows which of the two was used.
  run(client.session->send_email_async(envelope, message));
  client.logout();

  auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto& sent = messages[0];
  EXPECT_EQ(sent.mail_from, "bounces@example.org");
  EXPECT_THAT(sent.rcpt_to, ElementsAre("bob@example.org", "carol@example.org", "dave@example.org"));
  // With false the buffer keeps leading dots single, which matches the server's copy after it has
  // undone the doubling.
  EXPECT_EQ(sent.data, RFC822::Message::create_without_bcc(*message)->get_network_buffer(false)->to_string());
  for (size_t at = sent.data.find('\n'); at != std::string::npos; at = sent.data.find('\n', at + 1))
    EXPECT_EQ(sent.data[at - 1], '\r') << "bare LF at " << at;

  // The received text is parsed again, so the missing Bcc is checked as a header and not just as a
  // string.
  auto parsed = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(sent.data));
  EXPECT_EQ(parsed->get_bcc(), nullptr);
  EXPECT_THAT(sent.data, Not(HasSubstr("dave")));
  // Asserted, because the lines below dereference both lists.
  ASSERT_TRUE(parsed->get_to() && parsed->get_cc());
  EXPECT_EQ(parsed->get_to()->get_all().at(0)->get_address(), "bob@example.org");
  EXPECT_EQ(parsed->get_cc()->get_all().at(0)->get_address(), "carol@example.org");
  // The empty line before the body and both dot lines have to arrive just as they were written.
  EXPECT_THAT(sent.data, HasSubstr("\r\n\r\nHello,\r\n.this line starts with a dot\r\n.\r\nbye\r\n"));
}

}  // namespace
}  // namespace Mirel::Smtp::Test
