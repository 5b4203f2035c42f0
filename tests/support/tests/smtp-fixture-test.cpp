// The SMTP fixture, proven with a real GIO client and with Python's smtplib.
#include "tests/support/smtp-fixture.h"

#include <glibmm/error.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"
#include "tests/support/tests/line-client.h"

namespace Halcyra::Test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Greeting and EHLO on the plain port; returns the EHLO reply.
std::vector<std::string> hello(LineClient& c) {
  // The server speaks first, so the greeting has to be read before EHLO, or each later reply would
  // be taken for the one before it.
  EXPECT_THAT(c.smtp_reply().back(), StartsWith("220"));
  return c.smtp("EHLO client.example");
}

// Call after hello(). The 220 must be read in plain text before the handshake begins, and EHLO is
// repeated because what the server announced before TLS no longer counts. Returns that second
// reply.
std::vector<std::string> starttls(LineClient& c, const SmtpFixture& server) {
  EXPECT_THAT(c.smtp("STARTTLS").back(), StartsWith("220"));
  c.start_tls(server.certificate());
  return c.smtp("EHLO client.example");
}

// PLAIN packs an empty authorization identity, the user and the password, separated by NUL bytes.
// The explicit length 1 is needed because "\0" taken as a C string is empty. User "u" with
// password "p" gives the bytes 00 75 00 70, sent as "AHUAcA==".
std::string auth_plain(const SmtpFixture& server, const std::string& password) {
  return "AUTH PLAIN " + base64(std::string("\0", 1) + server.user() + std::string("\0", 1) + password);
}

TEST(SmtpFixture, RecordsAMessageSentOverStarttlsWithAuth) {
  SmtpFixture server;
  LineClient c(server.host(), server.plain_port());
  const auto plain_ehlo = hello(c);
  EXPECT_TRUE(any_line_has(plain_ehlo, "STARTTLS"));
  EXPECT_FALSE(any_line_has(plain_ehlo, "AUTH"));  // not before TLS
  const auto tls_ehlo = starttls(c, server);
  // Shows that the client spoke to this fixture's own certificate, beyond the handshake having
  // succeeded.
  EXPECT_TRUE(c.peer_certificate()->is_same(server.certificate().certificate()));
  EXPECT_TRUE(any_line_has(tls_ehlo, "AUTH LOGIN PLAIN"));
  EXPECT_FALSE(any_line_has(tls_ehlo, "STARTTLS"));
  EXPECT_THAT(c.smtp(auth_plain(server, server.password())).back(), StartsWith("235"));
  EXPECT_THAT(c.smtp("MAIL FROM:<ada@example.org>").back(), StartsWith("250"));
  EXPECT_THAT(c.smtp("RCPT TO:<bob@example.org>").back(), StartsWith("250"));
  EXPECT_THAT(c.smtp("RCPT TO:<carol@example.org>").back(), StartsWith("250"));
  EXPECT_THAT(c.smtp("DATA").back(), StartsWith("354"));
  // After 354 the server answers nothing until the body ends, so these lines use send_line; smtp()
  // would block waiting for a reply.
  c.send_line("Subject: hi");
  c.send_line("");
  // Body lines that start with a dot are sent with one more, which the receiver strips: "..a" must
  // be recorded as ".a".
  c.send_line("..a line starting with a dot");
  // A lone dot ends the body and is not part of the recorded data.
  c.send_line(".");
  EXPECT_THAT(c.smtp_reply().back(), StartsWith("250"));
  EXPECT_THAT(c.smtp("QUIT").back(), StartsWith("221"));

  const auto messages = server.messages();
  // ASSERT rather than EXPECT, because indexing an empty list below would be undefined behaviour.
  ASSERT_THAT(messages, SizeIs(1));
  const SmtpMessage& m = messages[0];
  EXPECT_EQ(m.mail_from, "ada@example.org");
  EXPECT_THAT(m.rcpt_to, ElementsAre("bob@example.org", "carol@example.org"));
  EXPECT_EQ(m.data, "Subject: hi\r\n\r\n.a line starting with a dot\r\n");
  EXPECT_TRUE(m.tls);
  EXPECT_TRUE(m.authenticated);
  EXPECT_EQ(m.auth_user, server.user());

  const auto sessions = server.sessions();
  ASSERT_THAT(sessions, SizeIs(1));
  const SmtpSession& s = sessions[0];
  EXPECT_EQ(s.port, "plain");
  EXPECT_THAT(s.verbs(),
              ElementsAre("EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"));
  EXPECT_THAT(s.commands, Contains("AUTH PLAIN"));  // the credentials are not recorded
  EXPECT_THAT(s.commands, Contains("MAIL FROM:<ada@example.org>"));
  // One EHLO before STARTTLS and one after it, both within the same session.
  EXPECT_EQ(s.count("EHLO"), 2);
  EXPECT_TRUE(s.tls);
  EXPECT_TRUE(s.starttls);
  EXPECT_TRUE(s.authenticated);
  EXPECT_EQ(s.auth_mechanism, "PLAIN");
  // Message and session refer to each other by id; both directions are checked.
  EXPECT_THAT(s.message_ids, ElementsAre(m.id));
  EXPECT_EQ(m.session, s.id);
}

// smtplib over the implicit-TLS port, verifying the certificate, with AUTH LOGIN only.
TEST(SmtpFixture, SmtplibSendsOverImplicitTlsWithLogin) {
  SmtpFixture::Options o;
  // smtplib prefers PLAIN to LOGIN when both are offered, so LOGIN has to stand alone to be used.
  o.auth_mechanisms = {"LOGIN"};
  SmtpFixture server(o);
  // In a raw string the \r\n escapes reach Python as written, and Python turns them into CRLF.
  // Host, port and credentials travel as arguments, so they need no quoting inside the script.
  const char* script = R"(
import smtplib, ssl, sys
host, port, cafile, user, password = sys.argv[1:6]
context = ssl.create_default_context(cafile=cafile)
with smtplib.SMTP_SSL(host, int(port), context=context) as s:
    s.ehlo("client.example")
    print("mechanisms", s.esmtp_features.get("auth", "").strip())
    s.login(user, password)
    refused = s.sendmail("ada@example.org", ["bob@example.org"], "Subject: via smtplib\r\n\r\nbody\r\n")
    print("refused", refused)
)";
  const std::string out =
      run_checked({system_python(), "-c", script, server.host(), std::to_string(server.tls_port()),
                   server.cert_pem_path(), server.user(), server.password()});
  // The newline right after LOGIN proves that no further mechanism was listed.
  EXPECT_THAT(out, HasSubstr("mechanisms LOGIN\n"));
  // sendmail returns a dictionary of the refused recipients; empty means the server took them all.
  EXPECT_THAT(out, HasSubstr("refused {}"));
  const auto messages = server.messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_THAT(messages[0].data, HasSubstr("Subject: via smtplib"));
  EXPECT_THAT(messages[0].rcpt_to, ElementsAre("bob@example.org"));
  const auto sessions = server.sessions();
  ASSERT_THAT(sessions, SizeIs(1));
  EXPECT_EQ(sessions[0].port, "tls");
  EXPECT_TRUE(sessions[0].tls);
  // TLS without STARTTLS is what tells the implicit-TLS port from an upgraded plain connection.
  EXPECT_FALSE(sessions[0].starttls);
  EXPECT_EQ(sessions[0].auth_mechanism, "LOGIN");
}

TEST(SmtpFixture, RefusedAuthAndWrongPasswordGet535AndNothingIsSent) {
  struct Case {
    const char* name;
    bool refuse_auth;
    bool right_password;
  };
  // The first case is turned down despite the right password, the second for a wrong one; the
  // client must see the same codes in both. Each case has its own server, so the counts start
  // afresh.
  for (const Case& k : {Case{"refuse_auth", true, true}, Case{"wrong password", false, false}}) {
    SCOPED_TRACE(k.name);
    SmtpFixture::Options o;
    o.refuse_auth = k.refuse_auth;
    o.require_auth = true;
    SmtpFixture server(o);
    LineClient c(server.host(), server.plain_port());
    hello(c);
    starttls(c, server);
    EXPECT_THAT(c.smtp(auth_plain(server, k.right_password ? server.password() : "nope")).back(),
                StartsWith("535"));
    // The failed login must also leave the session unable to begin a message.
    EXPECT_THAT(c.smtp("MAIL FROM:<ada@example.org>").back(), StartsWith("530"));
    c.smtp("QUIT");
    EXPECT_THAT(server.messages(), IsEmpty());
    const auto s = server.sessions().at(0);
    EXPECT_FALSE(s.authenticated);
    EXPECT_EQ(s.auth_failures, 1);
  }
}

TEST(SmtpFixture, RefusedRecipientGets550AndTheOthersStillReceive) {
  SmtpFixture::Options o;
  // Spelled in another case than the RCPT command below, so the match has to ignore case.
  o.refused_recipients = {"Nobody@Example.org"};
  SmtpFixture server(o);
  LineClient c(server.host(), server.plain_port());
  hello(c);
  starttls(c, server);
  c.smtp(auth_plain(server, server.password()));
  // The empty sender, as bounces use it, is valid and is recorded as an empty string.
  c.smtp("MAIL FROM:<>");
  EXPECT_THAT(c.smtp("RCPT TO:<nobody@example.org>").back(), StartsWith("550"));
  EXPECT_THAT(c.smtp("RCPT TO:<bob@example.org>").back(), StartsWith("250"));
  c.smtp("DATA");
  c.send_line("Subject: x");
  c.send_line("");
  c.send_line(".");
  EXPECT_THAT(c.smtp_reply().back(), StartsWith("250"));
  const auto m = server.messages().at(0);
  EXPECT_EQ(m.mail_from, "");
  EXPECT_THAT(m.rcpt_to, ElementsAre("bob@example.org"));
  // The refused RCPT counts too: sessions record what was asked, messages only what was accepted.
  EXPECT_THAT(server.sessions().at(0).count("RCPT"), 2);
}

TEST(SmtpFixture, AnnouncesWhatItIsToldTo) {
  struct Case {
    const char* name;
    SmtpFixture::Options options;
    bool starttls_offered;
    const char* auth_line_before_tls;  // nullptr: no AUTH line
  };
  SmtpFixture::Options no_starttls;
  no_starttls.starttls = false;
  SmtpFixture::Options no_auth;
  no_auth.auth_mechanisms = {};
  // With AUTH allowed on the plain connection, the empty mechanism list is the only reason left
  // for the AUTH line to be missing.
  no_auth.auth_without_tls = true;
  SmtpFixture::Options plain_auth;
  plain_auth.auth_without_tls = true;
  plain_auth.auth_mechanisms = {"PLAIN"};
  for (const Case& k :
       {Case{"no STARTTLS", no_starttls, false, nullptr}, Case{"no AUTH", no_auth, true, nullptr},
        Case{"AUTH before TLS", plain_auth, true, "AUTH PLAIN"}}) {
    SCOPED_TRACE(k.name);
    SmtpFixture server(k.options);
    LineClient c(server.host(), server.plain_port());
    const auto ehlo = hello(c);
    EXPECT_EQ(any_line_has(ehlo, "STARTTLS"), k.starttls_offered);
    if (k.auth_line_before_tls) {
      // Both conditions must hold for the same line: it names PLAIN and does not name LOGIN.
      EXPECT_THAT(ehlo, Contains(AllOf(HasSubstr(k.auth_line_before_tls), Not(HasSubstr("LOGIN")))));
      EXPECT_THAT(c.smtp(auth_plain(server, server.password())).back(), StartsWith("235"));
    } else {
      EXPECT_FALSE(any_line_has(ehlo, "AUTH"));
    }
  }
}

TEST(SmtpFixture, SessionsShowWhatWasNotSent) {
  SmtpFixture server;
  LineClient c(server.host(), server.plain_port());
  hello(c);
  // The semicolon and the single backslash (doubled only for C++) must come back unchanged in the
  // recorded command.
  EXPECT_THAT(c.smtp("NOOP semi;colon back\\slash").back(), StartsWith("250"));
  c.smtp("QUIT");
  // Blocks until the server hangs up after QUIT, so the session is over before it is examined.
  EXPECT_TRUE(c.at_end());
  const auto s = server.sessions().at(0);
  EXPECT_THAT(s.verbs(), ElementsAre("EHLO", "NOOP", "QUIT"));
  EXPECT_EQ(s.commands.at(1), "NOOP semi;colon back\\slash");
  EXPECT_FALSE(s.saw("AUTH"));
  EXPECT_FALSE(s.saw("MAIL"));
  EXPECT_FALSE(s.tls);
}

TEST(SmtpFixture, StopStartKeepsPortsAndRecordsAndPauseHoldsReplies) {
  SmtpFixture server;
  const auto plain = server.plain_port(), tls = server.tls_port();
  {
    // The inner scope drops this client before the server stops; it accounts for the first of the
    // two sessions counted below.
    LineClient c(server.host(), plain);
    hello(c);
  }
  server.stop();
  EXPECT_FALSE(server.running());
  // Refused while it is down, and kept for it: no other program can take either port meanwhile.
  for (const auto port : {plain, tls}) {
    EXPECT_FALSE(loopback_port_ready(port, std::chrono::seconds(1))) << port;
    EXPECT_FALSE(loopback_port_free(port)) << port;
  }
  server.start();
  EXPECT_EQ(server.plain_port(), plain);
  EXPECT_EQ(server.tls_port(), tls);
  LineClient c(server.host(), plain);
  hello(c);
  const auto sessions = server.sessions();
  // The session from before the stop is still there, so a restart adds to the records.
  ASSERT_THAT(sessions, SizeIs(2));
  // Ids keep rising across the restart, so they stay unique.
  EXPECT_LT(sessions[0].id, sessions[1].id);

  server.pause();
  // The reply is not coming while the server is paused; one second keeps that wait short.
  c.set_timeout(1);
  c.send_line("NOOP");
  // A timeout surfaces as Glib::Error, while a closed connection would be std::runtime_error and
  // fail this check.
  EXPECT_THROW(c.read_line(), Glib::Error);
  server.resume();
  c.set_timeout(30);
  // NOOP is not sent again: this is the reply held back during the pause, read on the same
  // connection.
  EXPECT_THAT(c.read_line(), StartsWith("250"));
}

TEST(SmtpFixture, AServerThatCannotStartSaysWhy) {
  SmtpFixture::Options o;
  o.auth_mechanisms = {"CRAM-MD5"};
  try {
    // The constructor itself has to throw, with the reason in its message; getting past this line
    // is the failure.
    SmtpFixture server(o);
    ADD_FAILURE() << "started with a mechanism it cannot offer";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("unknown AUTH mechanisms: CRAM-MD5"));
  }
}

}  // namespace
}  // namespace Halcyra::Test
