#pragma once
// A real SMTP server on loopback for the tests (tests/support/smtp-server.py on Debian's aiosmtpd),
// recording every session and message for assertions.
//
//   Halcyra::Test::SmtpFixture server;            // started, ports accepting
//   connect to server.host():server.plain_port(), STARTTLS trusting server.certificate().database(),
//   AUTH PLAIN or LOGIN as server.user() / server.password(), send;
//   auto messages = server.messages();            // envelope, bytes, TLS and AUTH state
//   auto sessions = server.sessions();            // commands seen per connection, in order
//
// The plain port offers STARTTLS; the second port speaks TLS from the first byte. AUTH is announced
// (PLAIN and LOGIN by default) only once the connection is encrypted, unless auth_without_tls. Every
// record is on disk before the reply to the command it reflects goes out, so once a client has its
// reply, sessions() and messages() show that command. The destructor stops the server and removes its
// folder; the server also ends with the test process if that crashes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

namespace Halcyra::Test {

class ChildProcess;
class TestCertificate;

// One connection as the server saw it.
struct SmtpSession {
  int id = 0;             // ascending in the order connections came
  std::string port;       // "plain" or "tls" (the implicit-TLS port)
  bool tls = false;       // encrypted now (implicit TLS, or STARTTLS completed)
  bool starttls = false;  // STARTTLS completed
  bool authenticated = false;
  std::string auth_mechanism;  // of the successful AUTH
  std::string auth_user;
  int auth_failures = 0;  // AUTH exchanges that ended refused
  // Every command line in order, verb upper-cased as the server parsed it ("EHLO client", "STARTTLS",
  // "MAIL FROM:<a@b> SIZE=12"); AUTH shows its mechanism only ("AUTH PLAIN"). Unknown verbs and message
  // text are not listed.
  std::vector<std::string> commands;
  std::vector<int> message_ids;  // messages accepted in this session
  bool closed = false;           // the connection has ended (seen shortly after the client closes)

  // How many commands with this verb ("EHLO", "AUTH", "MAIL", ...) were seen.
  int count(const std::string& verb) const;
  bool saw(const std::string& verb) const { return count(verb) > 0; }
  // The verbs of commands(), in order.
  std::vector<std::string> verbs() const;
};

// One accepted message (DATA answered 250).
struct SmtpMessage {
  int id = 0;
  int session = 0;
  std::string mail_from;             // the reverse path without brackets ("" for a null sender)
  std::vector<std::string> rcpt_to;  // accepted recipients only, in order
  std::string data;                  // the bytes after DATA, dot-unstuffed, CRLF as sent
  bool tls = false;
  bool authenticated = false;
  std::string auth_user;
};

class SmtpFixture {
 public:
  struct Options {
    std::string user = "sender";
    std::string password = "sender-secret";
    // The AUTH mechanisms announced and accepted, out of "PLAIN" and "LOGIN"; none: no AUTH at all.
    std::vector<std::string> auth_mechanisms = {"PLAIN", "LOGIN"};
    // Every AUTH fails with 535, whatever the credentials.
    bool refuse_auth = false;
    // MAIL, RCPT, DATA, VRFY and HELP get 530 before a successful AUTH.
    bool require_auth = false;
    // STARTTLS offered on the plain port.
    bool starttls = true;
    // AUTH announced and accepted on the plain port before STARTTLS.
    bool auth_without_tls = false;
    // RCPT TO these addresses (compared without case) gets 550.
    std::vector<std::string> refused_recipients;
    // The server certificate; TestCertificate::shared() when null.
    std::shared_ptr<const TestCertificate> certificate;
    std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  };

  // Starts the server; throws std::runtime_error with its output when it does not come up.
  SmtpFixture();
  explicit SmtpFixture(Options options);
  ~SmtpFixture();
  SmtpFixture(const SmtpFixture&) = delete;
  SmtpFixture& operator=(const SmtpFixture&) = delete;

  const std::string& host() const { return host_; }  // "127.0.0.1"; the certificate also names "localhost"
  uint16_t plain_port() const { return plain_port_; }
  uint16_t tls_port() const { return tls_port_; }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  const TestCertificate& certificate() const { return *certificate_; }
  const std::string& cert_pem_path() const;
  const Options& options() const { return options_; }
  const std::string& dir() const { return dir_; }  // records live in dir()/records
  std::string log() const;                         // the server's stderr

  // What has been recorded so far, in id order.
  std::vector<SmtpSession> sessions() const;
  std::vector<SmtpMessage> messages() const;

  // stop() ends the server (clients see connections drop); start() brings it back on the same ports,
  // records kept; pause() freezes it (SIGSTOP) for time-outs, resume() lets it go on.
  void stop();
  void start();
  bool running() const;
  void pause();
  void resume();

 private:
  void launch();

  Options options_;
  std::shared_ptr<const TestCertificate> certificate_;
  std::string host_ = "127.0.0.1";
  uint16_t plain_port_ = 0;
  uint16_t tls_port_ = 0;
  std::string dir_;
  std::unique_ptr<ChildProcess> process_;
  // The ports while the server is down (see stop()).
  std::vector<std::unique_ptr<HeldLoopbackPort>> held_ports_;
};

}  // namespace Halcyra::Test
