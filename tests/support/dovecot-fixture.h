#pragma once
// A real Dovecot IMAP server on loopback for protocol tests, with a throw-away configuration, mail store
// and certificate in a folder under temp_dir().
//
//   Halcyra::Test::DovecotFixture server;              // started, ports accepting
//   connect to server.host():server.imaps_port() (implicit TLS) or server.imap_port() (STARTTLS),
//   trust server.certificate().database(), log in as server.user() / server.password();
//   server.deliver("INBOX", "Subject: hi\r\n\r\nbody\r\n");  // returns the new UID
//
// The whole instance runs as an unprivileged user (nobody when the test runs as root): Dovecot refuses
// mail access as root. Special-use mailboxes Drafts, Sent, Junk, Trash and Archive exist and are
// subscribed from the start; the hierarchy separator is "/" unless told otherwise. The destructor stops
// the server (also when the test failed; the end of the server log is printed then) and removes the
// folder. Server processes end with the test process even when it crashes.
//
// The doveadm helpers (deliver, flags, expunge, kick, ...) need the server running and not paused;
// they throw std::runtime_error with doveadm's output when doveadm fails. Call them from the thread that
// made the fixture.
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

namespace Halcyra::Test {

class ChildProcess;
class TestCertificate;

class DovecotFixture {
 public:
  struct User {
    std::string name;
    std::string password;
  };

  struct Options {
    std::string user = "tester";
    std::string password = "tester-secret";
    // More accounts on the same server; helpers take their name as `user`.
    std::vector<User> extra_users;
    // COMPRESS=DEFLATE (the zlib and imap_zlib plugins). Off by default: on loopback it is pure cost.
    bool compress = false;
    // TLS at all: without it the plain port offers no STARTTLS and there is no implicit-TLS port.
    bool tls = true;
    // Capabilities removed from what the server announces, before and after login (e.g. "IDLE",
    // "MOVE", "CONDSTORE"), for a client's fallback paths. Only the announcement changes: the server
    // still answers the commands. With any hidden, the greeting carries the whole after-login list (less
    // these) with STARTTLS and AUTH=..., as servers with a fixed list do. STARTTLS and AUTH=... are not in
    // this list's reach: use `tls` and `extra_config` ("auth_mechanisms = ...").
    std::vector<std::string> hidden_capabilities;
    // When not empty, the whole capability list (Dovecot's imap_capability) after login, replacing
    // Dovecot's own, taken as it stands (COMPRESS=DEFLATE is not added); before login STARTTLS and
    // AUTH=... are added to it.
    std::string capabilities;
    // Writes every IMAP session's traffic after login under rawlog_dir()/<user>/.
    bool rawlog = false;
    std::string hierarchy_separator = "/";
    // Lines added at the end of the configuration; a setting given again there wins.
    std::vector<std::string> extra_config;
    // The server certificate; TestCertificate::shared() when null.
    std::shared_ptr<const TestCertificate> certificate;
    // How long start() waits for the ports to accept connections.
    std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  };

  // Writes the configuration and starts the server; throws std::runtime_error with the server log when
  // it does not come up.
  DovecotFixture();
  explicit DovecotFixture(Options options);
  ~DovecotFixture();
  DovecotFixture(const DovecotFixture&) = delete;
  DovecotFixture& operator=(const DovecotFixture&) = delete;

  // Where to connect: always "127.0.0.1"; the certificate is also valid for "localhost".
  const std::string& host() const { return host_; }
  // The plain port; STARTTLS is offered there unless Options::tls is off.
  uint16_t imap_port() const { return imap_port_; }
  // The implicit-TLS port; 0 when Options::tls is off.
  uint16_t imaps_port() const { return imaps_port_; }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  const TestCertificate& certificate() const { return *certificate_; }
  // The certificate as a PEM file, for clients that take a path.
  const std::string& cert_pem_path() const;
  const Options& options() const { return options_; }

  // The fixture's folder, the server log and its text, and the rawlog folder (Options::rawlog).
  const std::string& dir() const { return dir_; }
  std::string log_path() const;
  std::string log() const;
  std::string rawlog_dir() const;
  // The Maildir of `user` (the main user when empty), for tests that look at the files.
  std::string maildir(const std::string& user = {}) const;

  // Mail, through doveadm as the server sees it. `user` empty means the main user.
  // Saves `message` (RFC 822 text, CRLF or LF) into `mailbox`, with `flags` (e.g. "\\Seen", "$Label1"),
  // and returns its UID. Clients that have the mailbox selected or IDLE hear of it as from any delivery.
  uint32_t deliver(const std::string& mailbox, const std::string& message,
                   const std::vector<std::string>& flags = {}, const std::string& user = {});
  void create_mailbox(const std::string& mailbox, const std::string& user = {});
  void delete_mailbox(const std::string& mailbox, const std::string& user = {});
  // The UIDs in `mailbox`, ascending.
  std::vector<uint32_t> uids(const std::string& mailbox, const std::string& user = {});
  // The Message-IDs of the messages of `mailbox` ("<id@host>"), each as often as it stands there.
  std::multiset<std::string> message_ids(const std::string& mailbox, const std::string& user = {});
  // The flags of one message, as the server stores them ("\\Seen", "$Forwarded", ...).
  std::vector<std::string> flags(const std::string& mailbox, uint32_t uid, const std::string& user = {});
  void add_flags(const std::string& mailbox, uint32_t uid, const std::vector<std::string>& flags,
                 const std::string& user = {});
  void remove_flags(const std::string& mailbox, uint32_t uid, const std::vector<std::string>& flags,
                    const std::string& user = {});
  void replace_flags(const std::string& mailbox, uint32_t uid, const std::vector<std::string>& flags,
                     const std::string& user = {});
  void expunge(const std::string& mailbox, uint32_t uid, const std::string& user = {});
  // Ends every IMAP session of `user`: each gets "* BYE" and the server closes it.
  void kick(const std::string& user = {});
  // Any other doveadm command, e.g. {"mailbox", "status", "-u", "tester", "messages", "INBOX"};
  // returns its stdout.
  std::string doveadm(const std::vector<std::string>& args);

  // The server process. stop() ends it and every session at once (SIGKILL, as in a crash: clients see the
  // connections drop; mail saved is kept); start() brings it back on the same ports with the same mail;
  // restart() is both.
  void stop();
  void start();
  void restart();
  bool running() const;
  // Freezes every server process (SIGSTOP): connections stay open and nothing is answered, for a
  // client's time-outs. resume() lets them go on. The doveadm helpers must not be called in between.
  void pause();
  void resume();
  bool paused() const { return paused_; }

 private:
  void write_files();
  void write_config();
  std::string computed_capabilities();
  bool launch(std::string& failure);
  std::vector<std::string> as_server_user(std::vector<std::string> argv) const;
  const std::string& user_or_default(const std::string& user) const;
  void change_flags(const char* verb, const std::string& mailbox, uint32_t uid,
                    const std::vector<std::string>& flags, const std::string& user);
  void require_usable(const char* what) const;

  Options options_;
  std::shared_ptr<const TestCertificate> certificate_;
  std::string host_ = "127.0.0.1";
  uint16_t imap_port_ = 0;
  uint16_t imaps_port_ = 0;
  std::string dir_;
  std::string config_path_;
  std::string capability_line_;  // the imap_capability value written, empty for Dovecot's own
  unsigned server_uid_ = 0;
  unsigned server_gid_ = 0;
  std::string server_user_;
  std::string server_group_;
  std::unique_ptr<ChildProcess> process_;
  // The ports while the server is down (see stop()).
  std::vector<std::unique_ptr<HeldLoopbackPort>> held_ports_;
  bool paused_ = false;
};

}  // namespace Halcyra::Test
