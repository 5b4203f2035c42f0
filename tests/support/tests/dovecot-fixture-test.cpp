// The Dovecot fixture, proven with a real GIO client over both of its ports.
#include "tests/support/dovecot-fixture.h"

#include <giomm/tlscertificate.h>
#include <glibmm/error.h>
#include <glibmm/fileutils.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"
#include "tests/support/tests/line-client.h"

namespace Halcyra::Test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// CRLF line ends, a blank line and one line of body. Each delivery in these tests sends this same
// text, so messages are told apart by UID or number and not by content.
const char* const kMessage =
    "From: Ada <ada@example.org>\r\nTo: tester@example.org\r\nSubject: hello\r\n\r\nFirst line.\r\n";

// A logged-in session over implicit TLS, or over STARTTLS on the plain port.
std::unique_ptr<LineClient> login(DovecotFixture& server, bool starttls = false) {
  auto c = std::make_unique<LineClient>(server.host(), starttls ? server.imap_port() : server.imaps_port());
  // The order follows the port: on the implicit TLS port the handshake comes before the greeting
  // can be read, while on the plain port the greeting arrives in clear and TLS starts only after
  // the server has said OK to STARTTLS.
  if (!starttls) c->start_tls(server.certificate());
  EXPECT_THAT(c->read_line(), HasSubstr("* OK"));
  if (starttls) {
    EXPECT_THAT(c->imap("s", "STARTTLS").back(), HasSubstr("s OK"));
    c->start_tls(server.certificate());
  }
  // No greeting is read after the STARTTLS upgrade, since the server sends none a second time:
  // LOGIN is the next exchange on both ways. A refused login marks the test failed but the session
  // is still returned.
  EXPECT_THAT(c->imap("l", "LOGIN " + server.user() + " " + server.password()).back(), HasSubstr("l OK"));
  return c;
}

// The words of the CAPABILITY response among `lines`.
std::vector<std::string> capabilities(const std::vector<std::string>& lines) {
  // Only the first CAPABILITY line counts. "* CAPABILITY IDLE MOVE" loses its 13-character prefix
  // and gives {"IDLE", "MOVE"}; with no such line the result is empty.
  for (const auto& l : lines) {
    if (l.compare(0, 13, "* CAPABILITY ") != 0) continue;
    std::vector<std::string> caps;
    std::istringstream in(l.substr(13));
    for (std::string w; in >> w;) caps.push_back(w);
    return caps;
  }
  return {};
}

// "* LIST (\Drafts) "/" Drafts" lines of a LIST ... RETURN (SPECIAL-USE), as "Drafts \Drafts".
std::vector<std::string> special_use(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // The attributes are what stands between the 8-character prefix and the first ")", the name what
  // follows the last space, so this suits names without spaces. A folder with other attributes
  // only, such as \HasNoChildren, adds nothing.
  for (const auto& l : lines) {
    if (l.compare(0, 8, "* LIST (") != 0) continue;
    const auto close = l.find(')');
    const std::string attrs = l.substr(8, close - 8);
    const std::string name = l.substr(l.rfind(' ') + 1);
    for (const char* use : {"\\Drafts", "\\Sent", "\\Junk", "\\Trash", "\\Archive"})
      if (attrs.find(use) != std::string::npos) out.push_back(name + " " + use);
  }
  return out;
}

// The message count from a SELECT or EXAMINE answer, or -1 when none was given, which keeps "no
// answer" apart from an empty mailbox's 0. The shortest match, "* 3 EXISTS", has 10 characters,
// hence the size test; stoi reads from the "3" and stops at the space.
int exists_of(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    if (l.size() > 9 && l.compare(l.size() - 7, 7, " EXISTS") == 0) return std::stoi(l.substr(2));
  return -1;
}

// Goes through the steps of login() by hand, because it also looks at the greeting's text and the
// peer's certificate, which login() does not hand back.
TEST(DovecotFixture, LogsInOverBothPortsTrustingItsCertificateAndListsSpecialUse) {
  DovecotFixture server;
  for (bool starttls : {false, true}) {
    SCOPED_TRACE(starttls ? "STARTTLS" : "implicit TLS");
    auto c = std::make_unique<LineClient>(server.host(), starttls ? server.imap_port() : server.imaps_port());
    if (starttls) {
      const auto greeting = c->read_line();
      EXPECT_THAT(greeting, HasSubstr("STARTTLS"));
      EXPECT_THAT(c->imap("s", "STARTTLS").back(), HasSubstr("s OK"));
    }
    c->start_tls(server.certificate());
    EXPECT_TRUE(c->peer_certificate()->is_same(server.certificate().certificate()));
    if (!starttls) {
      EXPECT_THAT(c->read_line(), HasSubstr("* OK"));
    }
    // Asked inside TLS on both passes: a server must stop offering STARTTLS once the connection is
    // encrypted.
    EXPECT_THAT(capabilities(c->imap("c", "CAPABILITY")), Not(Contains("STARTTLS")));
    EXPECT_THAT(c->imap("l", "LOGIN " + server.user() + " " + server.password()).back(), HasSubstr("l OK"));
    EXPECT_THAT(special_use(c->imap("a", "LIST \"\" \"*\" RETURN (SPECIAL-USE)")),
                UnorderedElementsAre("Drafts \\Drafts", "Sent \\Sent", "Junk \\Junk", "Trash \\Trash",
                                     "Archive \\Archive"));
    // LSUB lists subscribed folders only, so this shows that Archive is subscribed and does not
    // merely exist.
    EXPECT_THAT(c->imap("b", "LSUB \"\" \"*\""), Contains(HasSubstr("Archive")));
    const auto caps = capabilities(c->imap("d", "CAPABILITY"));
    EXPECT_THAT(caps, Contains("IDLE"));
    EXPECT_THAT(caps, Not(Contains("COMPRESS=DEFLATE")));  // off unless asked for
    c->imap("z", "LOGOUT");
  }
}

TEST(DovecotFixture, RefusesAClientThatDoesNotTrustItsCertificate) {
  DovecotFixture server;
  auto stranger = TestCertificate::create(make_temp_subdir("other-cert"));
  LineClient c(server.host(), server.imaps_port());
  EXPECT_THROW(c.start_tls(*stranger), Glib::Error);
  // Right certificate, wrong name: the identity check is made too.
  LineClient named(server.host(), server.imaps_port());
  EXPECT_THROW(named.start_tls(server.certificate(), "mail.example.org"), Glib::Error);
}

TEST(DovecotFixture, WrongPasswordIsRefused) {
  DovecotFixture server;
  LineClient c(server.host(), server.imaps_port());
  c.start_tls(server.certificate());
  c.read_line();
  // A tagged NO is a refusal by the server; a command it could not parse would get BAD instead.
  EXPECT_THAT(c.imap("l", "LOGIN " + server.user() + " not-the-password").back(), HasSubstr("l NO"));
}

TEST(DovecotFixture, DeliveredFlaggedAndExpungedMessagesAreSeenByTheClient) {
  DovecotFixture server;
  const uint32_t first = server.deliver("INBOX", kMessage);
  const uint32_t second = server.deliver("INBOX", kMessage, {"\\Seen", "$Label1"});
  // IMAP hands out UIDs in rising order within a mailbox, so the later delivery has the larger
  // one.
  EXPECT_LT(first, second);
  EXPECT_THAT(server.uids("INBOX"), ElementsAre(first, second));
  EXPECT_THAT(server.flags("INBOX", second), UnorderedElementsAre("\\Seen", "$Label1"));
  EXPECT_THAT(server.flags("INBOX", first), ElementsAre());

  auto c = login(server, /*starttls=*/true);
  EXPECT_EQ(exists_of(c->imap("s", "SELECT INBOX")), 2);
  const uint32_t third = server.deliver("INBOX", kMessage);
  // NOOP gives the server the occasion to report what changed in the selected mailbox, here the
  // third message.
  EXPECT_THAT(c->imap("n", "NOOP"), Contains("* 3 EXISTS"));

  // A client waiting in IDLE hears of a delivery.
  c->send_line("i IDLE");
  EXPECT_THAT(c->read_line(), HasSubstr("+ "));
  server.deliver("INBOX", kMessage);
  EXPECT_EQ(c->read_line(), "* 4 EXISTS");
  c->send_line("DONE");
  std::string line;
  // Other untagged lines, such as a RECENT count, may come before the tagged end of IDLE; they are
  // skipped.
  while ((line = c->read_line()).compare(0, 2, "i ") != 0) {
  }
  EXPECT_THAT(line, HasSubstr("i OK"));
  // The newest message, the one delivered during IDLE, goes. The client is told its sequence
  // number, 4, and not its UID.
  server.expunge("INBOX", server.uids("INBOX").back());
  EXPECT_THAT(c->imap("m", "NOOP"), Contains("* 4 EXPUNGE"));

  server.add_flags("INBOX", first, {"\\Flagged"});
  server.remove_flags("INBOX", second, {"$Label1"});
  server.replace_flags("INBOX", third, {"\\Answered"});
  const auto fetched = c->imap("f", "UID FETCH 1:* (FLAGS)");
  EXPECT_THAT(fetched, Contains(HasSubstr("UID " + std::to_string(first) + " FLAGS (\\Flagged")));
  // The closing bracket makes this the whole list, which proves that $Label1 is gone and \Seen
  // stayed. The checks beside it leave the bracket open and so say nothing of further flags.
  EXPECT_THAT(fetched, Contains(HasSubstr("UID " + std::to_string(second) + " FLAGS (\\Seen \\Recent)")));
  EXPECT_THAT(fetched, Contains(HasSubstr("UID " + std::to_string(third) + " FLAGS (\\Answered")));

  server.expunge("INBOX", first);
  EXPECT_THAT(c->imap("e", "NOOP"), Contains("* 1 EXPUNGE"));
  // The fourth message was expunged earlier and the first just now, which leaves the two in
  // between with their UIDs unchanged.
  EXPECT_THAT(server.uids("INBOX"), ElementsAre(second, third));
  c->imap("z", "LOGOUT");

  server.create_mailbox("Lists/Work");
  server.deliver("Lists/Work", kMessage);
  auto d = login(server);
  EXPECT_EQ(exists_of(d->imap("s", "SELECT Lists/Work")), 1);
  // A delivery to a folder that was not created throws; it does not make the folder.
  EXPECT_THROW(server.deliver("No such folder", kMessage), std::runtime_error);
}

TEST(DovecotFixture, ExtraUsersHaveMailboxesOfTheirOwn) {
  DovecotFixture::Options o;
  o.extra_users = {{"second", "second-secret"}};
  DovecotFixture server(o);
  server.deliver("INBOX", kMessage, {}, "second");
  // Without a user name the fixture's main user is meant, whose INBOX must stay empty after a
  // delivery to "second".
  EXPECT_THAT(server.uids("INBOX"), ElementsAre());
  LineClient c(server.host(), server.imaps_port());
  c.start_tls(server.certificate());
  c.read_line();
  EXPECT_THAT(c.imap("l", "LOGIN second second-secret").back(), HasSubstr("l OK"));
  EXPECT_EQ(exists_of(c.imap("s", "SELECT INBOX")), 1);
}

TEST(DovecotFixture, HiddenCapabilitiesAreNotAnnouncedBeforeOrAfterLogin) {
  DovecotFixture::Options o;
  // One name in lower case on purpose: MOVE must be missing below as well, so hiding does not
  // depend on case.
  o.hidden_capabilities = {"IDLE", "move"};
  DovecotFixture server(o);
  LineClient c(server.host(), server.imap_port());
  const auto greeting = c.read_line();
  EXPECT_THAT(greeting, Not(HasSubstr(" IDLE")));
  EXPECT_THAT(greeting, HasSubstr("STARTTLS"));
  EXPECT_THAT(c.imap("s", "STARTTLS").back(), HasSubstr("s OK"));
  c.start_tls(server.certificate());
  const auto before = capabilities(c.imap("c", "CAPABILITY"));
  EXPECT_THAT(before, Not(Contains("IDLE")));
  EXPECT_THAT(before, Contains("AUTH=PLAIN"));
  // The list is asked for again after login because a server may announce a different one then;
  // hiding has to hold for both.
  c.imap("l", "LOGIN " + server.user() + " " + server.password());
  const auto after = capabilities(c.imap("d", "CAPABILITY"));
  EXPECT_THAT(after, Not(Contains("IDLE")));
  EXPECT_THAT(after, Not(Contains("MOVE")));
  EXPECT_THAT(after, Contains("UIDPLUS"));
  EXPECT_THAT(after, Contains("SPECIAL-USE"));
}

TEST(DovecotFixture, CompressionIsAnnouncedAndWorksWhenAskedFor) {
  // A computed list of capabilities must keep the plugin's.
  for (const std::vector<std::string>& hidden :
       {std::vector<std::string>{}, std::vector<std::string>{"CONDSTORE"}}) {
    SCOPED_TRACE(hidden.empty() ? "Dovecot's list" : "computed list");
    DovecotFixture::Options o;
    o.compress = true;
    o.hidden_capabilities = hidden;
    DovecotFixture server(o);
    auto c = login(server);
    const auto caps = capabilities(c->imap("c", "CAPABILITY"));
    // Exactly one: a computed list must neither lose the plugin's entry nor add it a second time.
    EXPECT_EQ(std::count(caps.begin(), caps.end(), "COMPRESS=DEFLATE"), 1);
    // One line for both passes. With nothing hidden the size is 0, so the count must not be 0:
    // CONDSTORE is announced. With it hidden the size is 1, so the count must not be 1: it is
    // absent.
    EXPECT_NE(std::count(caps.begin(), caps.end(), "CONDSTORE"), long(hidden.size()));
    EXPECT_THAT(c->imap("z", "COMPRESS DEFLATE").back(), HasSubstr("z OK"));
  }
}

TEST(DovecotFixture, CapabilityListCanBeGivenWhole) {
  DovecotFixture::Options o;
  o.capabilities = "IMAP4rev1 LITERAL+ UIDPLUS";
  DovecotFixture server(o);
  auto c = login(server);
  // Matches the full list in order, so nothing is added to the given one even after login.
  EXPECT_THAT(capabilities(c->imap("c", "CAPABILITY")), ElementsAre("IMAP4rev1", "LITERAL+", "UIDPLUS"));
}

TEST(DovecotFixture, WithoutTlsThereIsNoStarttlsAndNoTlsPort) {
  DovecotFixture::Options o;
  o.tls = false;
  DovecotFixture server(o);
  // Port 0 stands for having no TLS port.
  EXPECT_EQ(server.imaps_port(), 0);
  LineClient c(server.host(), server.imap_port());
  EXPECT_THAT(c.read_line(), Not(HasSubstr("STARTTLS")));
  EXPECT_THAT(c.imap("s", "STARTTLS").back(), Not(HasSubstr("s OK")));
}

TEST(DovecotFixture, ExtraConfigLinesWinOverTheFixturesOwn) {
  DovecotFixture::Options o;
  o.extra_config = {"login_greeting = Fixture ready", "mail_max_userip_connections = 1"};
  DovecotFixture server(o);
  // One setting is checked in the configuration as doveadm prints it, the other in what the
  // running server says to a client.
  EXPECT_EQ(server.doveadm({"config", "-h", "mail_max_userip_connections"}), "1\n");
  LineClient c(server.host(), server.imap_port());
  EXPECT_THAT(c.read_line(), HasSubstr("Fixture ready"));
}

TEST(DovecotFixture, AServerThatCannotStartSaysWhy) {
  DovecotFixture::Options o;
  o.extra_config = {"no_such_setting = 1"};
  try {
    DovecotFixture server(o);
    // Reached only if the constructor did not throw; the failure has to come from there, before
    // there is a server to use.
    ADD_FAILURE() << "started with a broken configuration";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("did not start"));
    EXPECT_THAT(e.what(), HasSubstr("no_such_setting"));  // from the server's own output
  }
}

TEST(DovecotFixture, KickEndsTheSessionsOfAUser) {
  DovecotFixture server;
  auto c = login(server);
  // One session on each port, so that kick() is seen to end both kinds.
  auto d = login(server, true);
  server.kick();
  for (auto* s : {c.get(), d.get()}) {
    EXPECT_THAT(s->read_line(), HasSubstr("* BYE"));
    EXPECT_TRUE(s->at_end());
  }
  server.kick();  // nobody left: not an error
}

TEST(DovecotFixture, PausedServerAnswersNothingUntilResumed) {
  DovecotFixture server;
  auto c = login(server);
  server.pause();
  EXPECT_TRUE(server.paused());
  // The fixture refuses with an exception at once where a delivery would otherwise have to wait
  // for a paused server.
  EXPECT_THROW(server.deliver("INBOX", kMessage), std::logic_error);
  // One second keeps the expected time-out short; the limit is raised again after resume(), when
  // an answer is due.
  c->set_timeout(1);
  c->send_line("n NOOP");
  try {
    c->read_line();
    ADD_FAILURE() << "a paused server answered";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) << e.what();
  }
  server.resume();
  c->set_timeout(30);
  // Tag n belongs to the NOOP sent during the pause: the command was held, not lost, and the
  // timed-out read did not end the session.
  EXPECT_THAT(c->read_line(), HasSubstr("n OK"));
  // A new connection made while paused is answered once resumed, too.
  server.pause();
  LineClient late(server.host(), server.imaps_port());
  server.resume();
  // The handshake needs answers from the server, so it has to come after resume(); connecting
  // alone does not.
  late.start_tls(server.certificate());
  EXPECT_THAT(late.read_line(), HasSubstr("* OK"));
}

TEST(DovecotFixture, RestartKeepsPortsAndMailAndDropsSessions) {
  DovecotFixture server;
  const auto imap = server.imap_port(), imaps = server.imaps_port();
  server.deliver("INBOX", kMessage);
  auto c = login(server);
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_TRUE(c->at_end());
  // Refused while it is down, and kept for it: no other program can take either port meanwhile.
  for (const auto port : {imap, imaps}) {
    EXPECT_FALSE(loopback_port_ready(port, std::chrono::seconds(1))) << port;
    EXPECT_FALSE(loopback_port_free(port)) << port;
  }
  EXPECT_THROW(server.uids("INBOX"), std::logic_error);
  server.start();
  EXPECT_EQ(server.imap_port(), imap);
  EXPECT_EQ(server.imaps_port(), imaps);
  auto d = login(server);
  // The message delivered before stop() is still there, read through a new session, as the old one
  // ended with the server.
  EXPECT_EQ(exists_of(d->imap("s", "SELECT INBOX")), 1);
  server.restart();
  auto e = login(server, true);
  EXPECT_EQ(exists_of(e->imap("s", "EXAMINE INBOX")), 1);
}

TEST(DovecotFixture, RawlogRecordsTheSession) {
  DovecotFixture::Options o;
  o.rawlog = true;
  DovecotFixture server(o);
  auto c = login(server);
  c->imap("x", "NOOP");
  c->imap("z", "LOGOUT");
  EXPECT_TRUE(c->at_end());
  // The log is complete once the session's process has ended, a moment after the client saw the end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  // LOGOUT is the session's last command, so finding it means the earlier NOOP is logged too. Each
  // round reads the files anew from an empty text, because they may have grown; after 20 seconds
  // the expectations below fail with what was read.
  while (text.find("z LOGOUT") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text.clear();
    // With an error code, a folder that does not exist yet gives an empty round instead of an
    // exception.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(server.rawlog_dir() + "/" + server.user(), ec))
      text += Glib::file_get_contents(f.path().string());
  }
  EXPECT_THAT(text, HasSubstr("x NOOP"));
  EXPECT_THAT(text, HasSubstr("z LOGOUT"));
}

TEST(DovecotFixture, CleansUpAfterItself) {
  // Copied out of the inner scope, since the fixture's destructor, whose work is tested here, has
  // run by the time they are checked.
  std::string dir;
  uint16_t port = 0;
  {
    DovecotFixture server;
    dir = server.dir();
    port = server.imap_port();
    EXPECT_TRUE(std::filesystem::exists(server.dir() + "/dovecot.conf"));
    EXPECT_THAT(server.log(), HasSubstr("starting up"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_FALSE(loopback_port_ready(port, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace Halcyra::Test
