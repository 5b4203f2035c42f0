// Endpoints against a real Dovecot on loopback (implicit TLS and STARTTLS, its self-signed
// certificate), and against a bare TLS listener where a test needs the server's certificate to change.
#include <giomm/datainputstream.h>
#include <giomm/init.h>
#include <giomm/outputstream.h>
#include <giomm/socketservice.h>
#include <giomm/tcpconnection.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include "common/awaiters.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/shared-endpoints.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace Mirel {
namespace {

using Halcyra::Task;
using Halcyra::Test::DovecotFixture;
using Halcyra::Test::run_task;
using Halcyra::Test::TestCertificate;

// TLS from the first byte. A graceful disconnect waits for the peer to close, which suits the
// Dovecot tests; tests on the bare TLS listener pass SSL alone.
constexpr auto kTls = EndpointFlags::SSL | EndpointFlags::GRACEFUL_DISCONNECT;
constexpr auto kStarttls = EndpointFlags::STARTTLS | EndpointFlags::GRACEFUL_DISCONNECT;

struct UntrustedRecord {
  EndpointSecurityType type;
  Glib::RefPtr<Gio::TlsConnection> connection;
};

// Everything an endpoint reports about untrusted certificates.
struct Reports {
  std::vector<UntrustedRecord> untrusted;
  // The handler writes through this object's address, so a Reports must stay where it is and
  // outlive the attempts made on the endpoint. Duplicates are not merged, which lets the tests
  // count rejections.
  explicit Reports(Endpoint& e) {
    e.signal_untrusted_host().connect(
        [this](EndpointSecurityType t, const Glib::RefPtr<Gio::TlsConnection>& c) {
          untrusted.push_back({t, c});
        });
  }
};

// GIO's default line ending is a bare LF, so the CR of a CRLF protocol stays on the line and is
// cut here: "* OK ready\r\n" comes back as "* OK ready". A closed stream throws, while an empty
// line is returned as an empty string.
Task<std::string> read_line(Glib::RefPtr<Gio::DataInputStream> in) {
  auto res = co_await Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { in->read_line_async(slot, Glib::RefPtr<Gio::Cancellable>()); });
  std::string line;
  if (!in->read_line_finish(res, line)) throw std::runtime_error("end of stream");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  co_return line;
}

// The line is taken by value because the asynchronous write does not copy its buffer: the string
// lives in the coroutine's frame until the write has finished.
Task<void> write_line(Glib::RefPtr<Gio::OutputStream> out, std::string line) {
  line += "\r\n";
  auto res = co_await Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { out->write_all_async(line.data(), line.size(), slot); });
  gsize written = 0;
  out->write_all_finish(res, written);
}

// Reads lines up to the one tagged `tag`, and returns it.
Task<std::string> read_tagged(Glib::RefPtr<Gio::DataInputStream> in, std::string tag) {
  while (true) {
    auto line = co_await read_line(in);
    // The space belongs to the match, and rfind from position 0 tests the start only. With tag
    // "s", "s OK begin" is returned, while "* OK still here" and "s2 OK" are skipped.
    if (line.rfind(tag + " ", 0) == 0) co_return line;
  }
}

// Over implicit TLS: connect, greet, ask for capabilities to show the stream works.
Task<std::string> connect_and_greet(std::shared_ptr<Endpoint> endpoint) {
  // For implicit TLS the handshake is part of connecting, so a rejected certificate throws here
  // and no line is read.
  auto connection = co_await endpoint->connect_async();
  auto in = Gio::DataInputStream::create(connection->get_input_stream());
  co_return co_await read_line(in);
}

// Over STARTTLS: connect in clear, upgrade, then talk over TLS.
Task<std::string> starttls_and_noop(std::shared_ptr<Endpoint> endpoint) {
  // This connection is still in clear, so connecting succeeds whatever the certificate; problems
  // with it surface at the handshake further down.
  auto connection = co_await endpoint->connect_async();
  auto in = Gio::DataInputStream::create(connection->get_input_stream());
  auto greeting = co_await read_line(in);
  if (greeting.find("STARTTLS") == std::string::npos) throw std::runtime_error("no STARTTLS in " + greeting);
  if (endpoint->attempt_starttls(true) != EndpointAttemptStarttls::YES)
    throw std::runtime_error("not attempted");
  auto out = connection->get_output_stream();
  std::string starttls = "s STARTTLS", starttls_tag = "s";
  co_await write_line(out, starttls);
  // The server's OK has to be read before the handshake starts: both sides switch to TLS right
  // after that line, and a handshake begun earlier would find plain text where it expects a TLS
  // record.
  auto ok = co_await read_tagged(in, starttls_tag);
  if (ok.rfind("s OK", 0) != 0) throw std::runtime_error(ok);
  Glib::RefPtr<Gio::IOStream> plain = connection;
  auto tls = co_await endpoint->starttls_handshake_async(plain);
  // From here on the streams must come from the TLS connection. The earlier pair still sits on the
  // plain connection, and writing NOOP through it would put clear text into the encrypted session.
  auto tls_in = Gio::DataInputStream::create(tls->get_input_stream());
  auto tls_out = tls->get_output_stream();
  std::string noop = "n NOOP", noop_tag = "n";
  co_await write_line(tls_out, noop);
  co_return co_await read_tagged(tls_in, noop_tag);
}

// Runs a task that is meant to fail and hands back its error for closer checks. Only Glib::Error
// is caught, so a std::runtime_error from the helpers above passes through and fails the test as
// an exception.
template <class T>
Glib::Error expect_glib_error(Task<T> task) {
  try {
    run_task(std::move(task));
  } catch (const Glib::Error& e) {
    return e;
  }
  // A task that succeeds is recorded as a failure without stopping the caller, which gets a
  // generic I/O error so that its own checks have something to read.
  ADD_FAILURE() << "no error";
  return Glib::Error(G_IO_ERROR, G_IO_ERROR_FAILED, "none");
}

// A pure decision table, with no connection made. SSL wins over STARTTLS, so an endpoint that is
// already encrypted does not upgrade. The server's support matters only when STARTTLS is set
// without SSL: offered gives YES, and not offered gives HALT, which a caller can tell from an
// upgrade that was never wanted.
TEST(Endpoint, StarttlsDecision) {
  struct Case {
    EndpointFlags flags;
    bool supported;
    EndpointAttemptStarttls expected;
  };
  const Case cases[] = {
      {EndpointFlags::SSL | EndpointFlags::STARTTLS, true, EndpointAttemptStarttls::NO},
      {EndpointFlags::SSL | EndpointFlags::STARTTLS, false, EndpointAttemptStarttls::NO},
      {EndpointFlags::STARTTLS, true, EndpointAttemptStarttls::YES},
      {EndpointFlags::STARTTLS, false, EndpointAttemptStarttls::HALT},
      {EndpointFlags::NONE, true, EndpointAttemptStarttls::NO},
      {EndpointFlags::SSL, true, EndpointAttemptStarttls::NO},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Endpoint::create("mail.example.org", 143, c.flags, 10)->attempt_starttls(c.supported),
              c.expected)
        << unsigned(c.flags) << " " << c.supported;
}

TEST(Endpoint, NamesAndProperties) {
  auto e = Endpoint::create("imap.example.org", 993, kTls, 615);
  EXPECT_EQ(e->to_string(), "imap.example.org/default:993");
  EXPECT_TRUE(e->get_is_ssl());
  EXPECT_FALSE(e->get_use_starttls());
  EXPECT_EQ(e->get_timeout_sec(), 615u);
  EXPECT_EQ(e->get_remote_address()->get_port(), 993);
  EXPECT_EQ(e->get_tls_validation_flags(), G_TLS_CERTIFICATE_VALIDATE_ALL);
  EXPECT_EQ(unsigned(e->get_tls_validation_flags()), 127u);
  // 3 is 1 | 2, and the names follow in rising bit order: below, 64 | 8 prints EXPIRED (8) before
  // GENERIC_ERROR (64).
  EXPECT_EQ(Endpoint::tls_flags_to_string(GTlsCertificateFlags(3)), "UNKNOWN_CA | BAD_IDENTITY");
  EXPECT_EQ(Endpoint::tls_flags_to_string(GTlsCertificateFlags(0)), "(none)");
  // 128 lies outside the named bits, which end at 64, so it is shown in hexadecimal as 80h instead
  // of being dropped.
  EXPECT_EQ(Endpoint::tls_flags_to_string(GTlsCertificateFlags(128)), "(unknown=80h)");
  EXPECT_EQ(Endpoint::tls_flags_to_string(GTlsCertificateFlags(64 | 8)), "EXPIRED | GENERIC_ERROR");
  EXPECT_TRUE(is_all_set(kTls, EndpointFlags::SSL));
  EXPECT_FALSE(is_all_set(kTls, EndpointFlags::SSL | EndpointFlags::STARTTLS));
  EXPECT_TRUE(is_any_set(kTls, EndpointFlags::SSL | EndpointFlags::STARTTLS));

  // Never connected: trusted unless the user said no.
  EXPECT_TRUE(e->get_is_trusted_or_never_connected());
  int trust_changes = 0;
  e->signal_trust_untrusted_host_changed().connect([&] { ++trust_changes; });
  // An explicit no counts even with no certificate on record, and the change is signalled once,
  // before the setter returns.
  e->set_trust_untrusted_host(Trillian::FALSE_);
  EXPECT_FALSE(e->get_is_trusted_or_never_connected());
  EXPECT_EQ(trust_changes, 1);
}

TEST(Endpoint, SelfSignedCertificateIsRejectedOnceThenTrustedByTheUser) {
  Halcyra::Test::LogCapture::install();
  DovecotFixture server;
  auto e = Endpoint::create(server.host(), server.imaps_port(), kTls, 30);
  Reports reports(*e);
  int warning_changes = 0;
  e->signal_tls_validation_warnings_changed().connect([&] { ++warning_changes; });

  auto error = expect_glib_error(connect_and_greet(e));
  EXPECT_EQ(error.domain(), G_TLS_ERROR) << error.what();
  ASSERT_EQ(reports.untrusted.size(), 1u);
  EXPECT_EQ(reports.untrusted[0].type, EndpointSecurityType::SSL);
  EXPECT_TRUE(reports.untrusted[0].connection);
  // UNKNOWN_CA alone, bit value 1, means that the certificate's name and dates passed; the log
  // line shows the same value as 1h.
  EXPECT_EQ(e->get_tls_validation_warnings(), G_TLS_CERTIFICATE_UNKNOWN_CA);
  EXPECT_EQ(warning_changes, 1);
  ASSERT_TRUE(e->get_untrusted_certificate());
  EXPECT_TRUE(e->get_untrusted_certificate()->is_same(server.certificate().certificate()));
  EXPECT_FALSE(e->get_is_trusted_or_never_connected());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "MIREL_ENDPOINT_SECURITY_TYPE_SSL TLS warnings connecting to 127.0.0.1/default:" +
          std::to_string(server.imaps_port()) + ": 1h (UNKNOWN_CA)",
      G_LOG_LEVEL_MESSAGE));

  // The user trusts what they were shown: the next connection goes through, reporting nothing.
  e->set_trust_untrusted_host(Trillian::TRUE_);
  EXPECT_TRUE(e->get_is_trusted_or_never_connected());
  // rfind from position 0 returns 0 when the text starts with "* OK" and npos otherwise, so
  // comparing with 0 is a prefix test; later tests use it too.
  EXPECT_EQ(run_task(connect_and_greet(e)).rfind("* OK", 0), 0u);
  EXPECT_EQ(reports.untrusted.size(), 1u);
  // The certificate still has its problem and the record of it stays. Only the decision changed,
  // so a trusted endpoint can still show warnings.
  EXPECT_EQ(e->get_tls_validation_warnings(), G_TLS_CERTIFICATE_UNKNOWN_CA);
  EXPECT_EQ(e->get_trust_untrusted_host(), Trillian::TRUE_);
}

// The first call gets through connecting, the greeting and the STARTTLS command, and fails in
// starttls_handshake_async, hence the type in the report. Trust is kept in the endpoint, so the
// second call passes on a new connection.
TEST(Endpoint, StarttlsUpgradeAsksTheSameWay) {
  DovecotFixture server;
  auto e = Endpoint::create(server.host(), server.imap_port(), kStarttls, 30);
  Reports reports(*e);
  auto error = expect_glib_error(starttls_and_noop(e));
  EXPECT_EQ(error.domain(), G_TLS_ERROR) << error.what();
  ASSERT_EQ(reports.untrusted.size(), 1u);
  EXPECT_EQ(reports.untrusted[0].type, EndpointSecurityType::STARTTLS);
  EXPECT_EQ(e->get_tls_validation_warnings(), G_TLS_CERTIFICATE_UNKNOWN_CA);

  e->set_trust_untrusted_host(Trillian::TRUE_);
  EXPECT_EQ(run_task(starttls_and_noop(e)).rfind("n OK", 0), 0u);
  EXPECT_EQ(reports.untrusted.size(), 1u);
}

// The answer is stored before any certificate has been seen. Unlike an early yes, which a later
// test shows going back to UNKNOWN, an early no stays through both rejections.
TEST(Endpoint, UserSayingNoKeepsRejecting) {
  DovecotFixture server;
  auto e = Endpoint::create(server.host(), server.imaps_port(), kTls, 30);
  Reports reports(*e);
  e->set_trust_untrusted_host(Trillian::FALSE_);
  expect_glib_error(connect_and_greet(e));
  expect_glib_error(connect_and_greet(e));
  EXPECT_EQ(reports.untrusted.size(), 2u);  // once per rejection
  EXPECT_EQ(e->get_trust_untrusted_host(), Trillian::FALSE_);
}

TEST(Endpoint, ValidationFlagsChooseWhichProblemsCount) {
  DovecotFixture server;
  auto e = Endpoint::create(server.host(), server.imaps_port(), kTls, 30);
  Reports reports(*e);
  expect_glib_error(connect_and_greet(e));  // makes the socket client with all checks
  // Later connections take the flags as they are when their handshake starts.
  e->set_tls_validation_flags(
      GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  // The mask turned 127 into 126. UNKNOWN_CA was this certificate's sole problem, so nothing is
  // left to reject, though the user never gave an answer.
  EXPECT_EQ(run_task(connect_and_greet(e)).rfind("* OK", 0), 0u);
  EXPECT_EQ(reports.untrusted.size(), 1u);
  // A clean handshake leaves the last rejection's record as it was.
  EXPECT_EQ(e->get_tls_validation_warnings(), G_TLS_CERTIFICATE_UNKNOWN_CA);
  EXPECT_TRUE(e->get_untrusted_certificate());
}

// The chain is checked against one trust database for the process (the system's, here the test's
// own): a certificate it knows passes over both kinds of TLS without asking, one it does not know is
// reported as before.
TEST(Endpoint, CertificatesTheTrustDatabaseKnowsPassWithoutAsking) {
  DovecotFixture server;
  // Set before either endpoint connects, because the expectation below is no report at all, not
  // one fewer.
  Endpoint::set_trust_database_for_testing(server.certificate().database());
  auto tls = Endpoint::create(server.host(), server.imaps_port(), kTls, 30);
  auto starttls = Endpoint::create(server.host(), server.imap_port(), kStarttls, 30);
  Reports tls_reports(*tls), starttls_reports(*starttls);
  EXPECT_EQ(run_task(connect_and_greet(tls)).rfind("* OK", 0), 0u);
  EXPECT_EQ(run_task(starttls_and_noop(starttls)).rfind("n OK", 0), 0u);
  EXPECT_TRUE(tls_reports.untrusted.empty());
  EXPECT_TRUE(starttls_reports.untrusted.empty());

  auto other = TestCertificate::create(Halcyra::Test::make_temp_subdir("other-ca"));
  Endpoint::set_trust_database_for_testing(other->database());
  auto unknown = Endpoint::create(server.host(), server.imaps_port(), kTls, 30);
  Reports unknown_reports(*unknown);
  // The server has not changed, only the database: its certificate is absent from the other one,
  // so the same handshake now ends in a rejection.
  expect_glib_error(connect_and_greet(unknown));
  EXPECT_EQ(unknown_reports.untrusted.size(), 1u);
  EXPECT_EQ(unknown->get_tls_validation_warnings(), G_TLS_CERTIFICATE_UNKNOWN_CA);
  // Clears the process-wide setting; left in place, it would decide the outcome of endpoint tests
  // that run later in this process.
  Endpoint::set_trust_database_for_testing({});
}

TEST(Endpoint, GracefulDisconnectOnlyWhenAsked) {
  DovecotFixture server;
  for (bool graceful : {true, false}) {
    // Neither case sets a TLS flag, so connecting needs no trusted certificate and the result can
    // be examined as a TCP connection.
    auto e = Endpoint::create(server.host(), server.imap_port(),
                              graceful ? EndpointFlags::GRACEFUL_DISCONNECT : EndpointFlags::NONE, 30);
    auto connection = run_task(e->connect_async());
    auto tcp = Glib::RefPtr<Gio::TcpConnection>::cast_dynamic(connection);
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->get_graceful_disconnect(), graceful);
  }
}

TEST(Endpoint, SocketTimeOutEndsAHandshakeWithAStalledServer) {
  DovecotFixture server;
  server.pause();  // the kernel still accepts, nothing answers
  // A limit of one second. The kernel sets up the TCP connection by itself, so the client is
  // waiting inside the TLS handshake when the limit runs out.
  auto e = Endpoint::create(server.host(), server.imaps_port(), kTls, 1);
  auto error = expect_glib_error(connect_and_greet(e));
  EXPECT_TRUE(error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_TIMED_OUT) << error.what();
  server.resume();
}

TEST(Endpoint, CancelledAndRefusedConnectionsFailWithThePlatformsErrors) {
  DovecotFixture server;
  server.pause();
  // The 60-second limit is far beyond the 50 ms after which the cancellable fires, so cancellation
  // comes first and the error cannot be a timeout.
  auto e = Endpoint::create(server.host(), server.imaps_port(), kTls, 60);
  auto cancellable = Gio::Cancellable::create();
  Glib::signal_timeout().connect_once([&] { cancellable->cancel(); }, 50);
  auto error = expect_glib_error(e->connect_async(cancellable));
  EXPECT_TRUE(Halcyra::is_cancelled(error)) << error.what();
  server.resume();
  server.stop();
  auto refused = Endpoint::create(server.host(), server.imap_port(), EndpointFlags::NONE, 5);
  error = expect_glib_error(refused->connect_async());
  EXPECT_TRUE(error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_CONNECTION_REFUSED) << error.what();
}

// A listener that completes a TLS handshake with whichever certificate it holds at the time, for a
// server whose certificate changes between connections (what an attacker in the path would do). It
// never reads, so its clients must not disconnect gracefully (that waits for the peer's close).
class SwitchingTlsServer {
 public:
  SwitchingTlsServer() {
    service_ = Gio::SocketService::create();
    port_ = service_->add_any_inet_port();
    service_->signal_incoming().connect(
        [this](const Glib::RefPtr<Gio::SocketConnection>& connection, const Glib::RefPtr<Glib::Object>&) {
          GError* error = nullptr;
          // The certificate is read on each incoming connection, so use() must have been called
          // before the first client connects, and a later call affects new connections only.
          GIOStream* tls =
              g_tls_server_connection_new(G_IO_STREAM(connection->gobj()), certificate_->gobj(), &error);
          if (!tls) {
            g_error_free(error);
            return false;
          }
          // wrap takes over the reference just created. Holding the connection until the server
          // goes keeps the TLS stream open after the handshake; released earlier, it would be
          // closed under the client.
          held_.push_back(Glib::wrap(G_TLS_CONNECTION(tls)));
          // Asynchronous because client and server share one main loop: a blocking handshake here
          // would wait for a client that could not run. No callback is given, since the tests look
          // at the client's error and not at this side's.
          g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr, nullptr,
                                           nullptr);
          return true;
        },
        false);
    service_->start();
  }
  ~SwitchingTlsServer() { service_->stop(); }

  uint16_t port() const { return port_; }
  void use(const TestCertificate& cert) {
    GError* error = nullptr;
    GTlsCertificate* c =
        g_tls_certificate_new_from_files(cert.cert_path().c_str(), cert.key_path().c_str(), &error);
    if (!c) Glib::Error::throw_exception(error);
    certificate_ = Glib::wrap(c);
  }

 private:
  Glib::RefPtr<Gio::SocketService> service_;
  uint16_t port_ = 0;
  Glib::RefPtr<Gio::TlsCertificate> certificate_;
  std::vector<Glib::RefPtr<Gio::TlsConnection>> held_;
};

// Drops the connection as soon as it is made. The listener sends no greeting, so reading a line as
// connect_and_greet does would wait until the socket timeout.
Task<void> handshake_only(std::shared_ptr<Endpoint> endpoint) { co_await endpoint->connect_async(); }

TEST(Endpoint, TrustHoldsOnlyForTheCertificateTheUserSaw) {
  // Registers giomm's wrapper types, which the server needs when it wraps the C objects of GIO.
  Gio::init();
  auto seen = TestCertificate::create(Halcyra::Test::make_temp_subdir("seen"));
  auto other = TestCertificate::create(Halcyra::Test::make_temp_subdir("other"));
  SwitchingTlsServer server;
  server.use(*seen);
  auto e = Endpoint::create("127.0.0.1", server.port(), EndpointFlags::SSL, 30);
  Reports reports(*e);

  expect_glib_error(handshake_only(e));
  ASSERT_EQ(reports.untrusted.size(), 1u);
  e->set_trust_untrusted_host(Trillian::TRUE_);
  run_task(handshake_only(e));
  run_task(handshake_only(e));
  EXPECT_EQ(reports.untrusted.size(), 1u);

  // Another certificate with problems does not ride on the earlier "yes": it is rejected, reported,
  // and the trust is undecided again so that the user is asked about this one.
  int trust_changes = 0;
  e->signal_trust_untrusted_host_changed().connect([&] { ++trust_changes; });
  server.use(*other);
  // The stored yes belongs to the first certificate, so this one is treated as undecided: the
  // count goes from 1 to 2, and trust moves from TRUE_ to UNKNOWN with one signal.
  auto error = expect_glib_error(handshake_only(e));
  EXPECT_EQ(error.domain(), G_TLS_ERROR) << error.what();
  EXPECT_EQ(reports.untrusted.size(), 2u);
  EXPECT_EQ(e->get_trust_untrusted_host(), Trillian::UNKNOWN);
  EXPECT_EQ(trust_changes, 1);
  EXPECT_FALSE(e->get_is_trusted_or_never_connected());
  EXPECT_TRUE(e->get_untrusted_certificate()->is_same(other->certificate()));

  // Saying yes to the new one binds the trust to it; the first certificate now asks again too.
  e->set_trust_untrusted_host(Trillian::TRUE_);
  run_task(handshake_only(e));
  EXPECT_EQ(reports.untrusted.size(), 2u);
  server.use(*seen);
  // One certificate is remembered at a time. The reports add up as seen (1), other (2), seen again
  // (3).
  expect_glib_error(handshake_only(e));
  EXPECT_EQ(reports.untrusted.size(), 3u);
}

// A yes is tied to a certificate the endpoint has on record. With none recorded it matches
// nothing, so the first certificate is reported and the early yes is discarded, leaving the
// question open for the user.
TEST(Endpoint, TrustGivenBeforeAnyCertificateWasSeenTrustsNone) {
  Gio::init();
  auto cert = TestCertificate::create(Halcyra::Test::make_temp_subdir("cert"));
  SwitchingTlsServer server;
  server.use(*cert);
  auto e = Endpoint::create("127.0.0.1", server.port(), EndpointFlags::SSL, 30);
  Reports reports(*e);
  e->set_trust_untrusted_host(Trillian::TRUE_);
  expect_glib_error(handshake_only(e));
  EXPECT_EQ(reports.untrusted.size(), 1u);
  EXPECT_EQ(e->get_trust_untrusted_host(), Trillian::UNKNOWN);
}

// No connection is made. The comparisons are between shared pointers, so equality means the very
// same object, not an equal configuration.
TEST(SharedEndpoints, ShareOnlyWhenServerAndTlsAgree) {
  SharedEndpoints shared;
  auto tls = Endpoint::create("mail.example.org", 993, kTls, 615);
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", tls), tls);
  // Same server and TLS: the first endpoint serves both accounts.
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", Endpoint::create("mail.example.org", 993, kTls, 615)), tls);
  // Same host and port but another way to start TLS, or none: never handed the TLS one, nor it theirs.
  auto starttls = Endpoint::create("mail.example.org", 993, kStarttls, 615);
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", starttls), starttls);
  auto clear = Endpoint::create("mail.example.org", 993, EndpointFlags::GRACEFUL_DISCONNECT, 615);
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", clear), clear);
  // Asked again after the other two were added: each kind is still found under its own entry.
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", Endpoint::create("mail.example.org", 993, kTls, 615)), tls);
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", Endpoint::create("mail.example.org", 993, kStarttls, 615)),
            starttls);
  // Other service or port: its own.
  auto smtp = Endpoint::create("mail.example.org", 993, kTls, 20);
  EXPECT_EQ(shared.get_shared_endpoint("SMTP", smtp), smtp);
  auto port = Endpoint::create("mail.example.org", 994, kTls, 615);
  EXPECT_EQ(shared.get_shared_endpoint("IMAP", port), port);
}

}  // namespace
}  // namespace Mirel
