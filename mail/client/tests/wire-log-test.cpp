// The command line's wire-logging switches against real servers: with every log group on and the
// log on its stream, a login and a message travel both ways, and neither the password nor the
// message's text reaches the log, while the exchange itself does.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mail/client/application/command-line.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/fetch-body-data-specifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/imap/transport/tests/imap-test-support.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"
#include "mail/engine/smtp/tests/test-message.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_task;

// Distinctive strings, so that finding one in the log points to the secret itself and not to
// ordinary protocol text.
constexpr const char* kPassword = "Wire-Secret-7d3f";
constexpr const char* kBodyWord = "planted-body-words-4711";

// Turns the log switches on through the real argument parser, then sends the log to a file. The
// tests call logged() once their sessions have ended, so one read covers the whole exchange.
class WireLog : public ::testing::Test {
 protected:
  void SetUp() override {
    Mirel::Logging::init();
    std::vector<std::string> args = {"halcyra-mail", "--debug", "--log-network", "--log-serializer",
                                     "--log-deserializer", "--log-replay-queue", "--log-conversations",
                                     "--log-periodic", "--log-sql", "--log-folder-normalization"};
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    // g_strdupv copies up to the null pointer pushed just above, so that entry must stay last. The
    // parser works on this copy and args keeps its own strings.
    char** argv = g_strdupv(raw.data());
    ASSERT_EQ(Args::parse(argv, [] {}), Args::Result::OK);
    EXPECT_STREQ(argv[1], nullptr) << "the options were not taken out";
    g_strfreev(argv);
    // The same switches, with the stream a file this test reads instead of standard output.
    path = Glib::build_filename(Halcyra::Test::temp_dir(), "wire.log");
    log = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(log);
    // Checked before log_to() replaces the stream: parsing has to leave the log on standard
    // output, and that could no longer be seen afterwards.
    ASSERT_EQ(Mirel::Logging::stream(), stdout);
    Mirel::Logging::log_to(log);
  }
  // gtest runs this even after a failed assertion in SetUp, when log may still be null. The stream
  // is taken away from the logger before the file is closed, so a later log line cannot write to a
  // closed FILE.
  void TearDown() override {
    Mirel::Logging::log_to(nullptr);
    if (log) std::fclose(log);
  }
  // The log is written through a buffered FILE but read back by path, so without the flush the
  // last lines could be missing from the text.
  std::string logged() {
    std::fflush(log);
    return Glib::file_get_contents(path);
  }
  std::string path;
  FILE* log = nullptr;
};

// The searches for expected text matter as much as those for the secrets: an empty log would pass
// the secrecy checks without proving anything.
TEST_F(WireLog, ImapLoginAndBodyStayOutOfTheLog) {
  Halcyra::Test::DovecotFixture::Options options;
  // Has to agree with the PLAIN security of the endpoint below.
  options.tls = false;
  options.password = kPassword;
  Halcyra::Test::DovecotFixture server(options);
  // Delivered before the session selects the inbox, where it is then message 1, the number the
  // fetch asks for. The planted word follows the blank line, so it is in the body and not in a
  // header.
  server.deliver("INBOX", std::string("Subject: wire\r\n\r\n") + kBodyWord + "\r\n");

  using namespace Mirel::Imap;
  auto session = ClientSession::create(ImapTest::fixture_endpoint(server, ImapTest::Security::PLAIN));
  run_task(session->connect_async());
  run_task(session->initiate_session_async(Mirel::Credentials::create(server.user(), server.password())));
  // FETCH is valid only with a mailbox selected, and selecting needs the login made by the step
  // before.
  run_task(session->select_async(MailboxSpecifier::get_inbox()));
  int fetches = 0;
  // Connected before the command is sent, since the data arrives through this signal while the
  // command is still running.
  session->signal_fetch().connect([&](const auto&) { ++fetches; });
  // No section part is named, so the whole message is asked for and the planted word really does
  // come back from the server.
  auto fetched = run_task(session->send_command_async(FetchCommand::create_body_data_type(
      *MessageSet::create_custom("1"),
      FetchBodyDataSpecifier::create(FetchBodyDataSpecifier::SectionPart::NONE, {}, -1, -1, std::nullopt))));
  EXPECT_EQ(fetched->get_status(), Status::OK);
  // With CONDSTORE on, the server may tell the flag it set in a FETCH of its own.
  EXPECT_GE(fetches, 1);
  run_task(session->disconnect_async());

  const std::string text = logged();
  EXPECT_NE(text.find("login"), std::string::npos) << "the network log was off:\n" << text;
  EXPECT_NE(text.find("FETCH"), std::string::npos) << text;
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_EQ(text.find(kBodyWord), std::string::npos) << text;
}

// Two sessions run one after the other into the same log, which is read once after the loop, so
// the searches cover both.
TEST_F(WireLog, SmtpAuthAndMessageStayOutOfTheLog) {
  Halcyra::Test::SmtpFixture::Options options;
  options.password = kPassword;
  options.auth_mechanisms = {"PLAIN", "LOGIN"};
  Halcyra::Test::SmtpFixture server(options);
  using Mirel::Smtp::ClientSession;
  using Mirel::Smtp::Test::LoopbackEndpoint;
  using Mirel::Smtp::Test::TestMessage;
  for (const char* mechanism : {"PLAIN", "LOGIN"}) {
    SCOPED_TRACE(mechanism);
    // The connection starts on the plain port and is upgraded; the server's certificate database
    // lets the client verify the test certificate.
    auto endpoint = LoopbackEndpoint::create(server.host(), server.plain_port(), LoopbackEndpoint::Tls::STARTTLS,
                                             server.certificate().database());
    auto session = ClientSession::create(endpoint);
    run_task(session->login_async(Mirel::Credentials::create(server.user(), server.password())));
    TestMessage message;
    message.to = {"bob@example.org"};
    message.body = std::string(kBodyWord) + "\n";
    run_task(session->send_email_async("ada@example.org", std::make_shared<TestMessage>(message)));
    run_task(session->logout_async(false));
  }
  const std::string text = logged();
  EXPECT_NE(text.find("SMTP Request"), std::string::npos) << "the network log was off:\n" << text;
  EXPECT_NE(text.find("AUTH"), std::string::npos) << text;
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_EQ(text.find(kBodyWord), std::string::npos) << text;
  // Nor in the forms the wire carries them: base64 of the PLAIN token and of the LOGIN password.
  const std::string plain = std::string(1, '\0') + server.user() + '\0' + kPassword;
  // The token contains zero bytes, so its length comes from the string's size. strlen is enough
  // for the password, which has none.
  gchar* plain64 = g_base64_encode(reinterpret_cast<const guchar*>(plain.data()), plain.size());
  // Base64 encodes groups of three bytes, so the password's own encoding need not appear inside
  // that of the longer token. Each form is searched for separately.
  gchar* pass64 = g_base64_encode(reinterpret_cast<const guchar*>(kPassword), std::strlen(kPassword));
  EXPECT_EQ(text.find(plain64), std::string::npos) << text;
  EXPECT_EQ(text.find(pass64), std::string::npos) << text;
  g_free(plain64);
  g_free(pass64);
}

}  // namespace
