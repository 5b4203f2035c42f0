/*
 * Runs a Python SMTP server as a child process and turns the files it writes into structs that a
 * test can assert on. The constructor prepares a temporary folder and calls launch(), which passes
 * the options as arguments and learns the two ports from the child's first line of stdout. The
 * ports stay in members across stop() and start(), so a restart asks for the same ones. sessions()
 * and messages() cache nothing: each call reads the records folder again, which also works while
 * the server is stopped.
 */
#include "tests/support/smtp-fixture.h"

#include <unistd.h>

#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/failure-probe.h"
#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace Halcyra::Test {
namespace {

// Without a space, find() gives npos and substr() keeps the whole command: "MAIL FROM:<a@b>"
// yields "MAIL", "STARTTLS" yields itself.
std::string verb_of(const std::string& command) { return command.substr(0, command.find(' ')); }

// The records of one kind ("session", "message") by id; a file being replaced is never half-written.
std::map<int, std::string> record_files(const std::string& folder, const std::string& kind) {
  // Keyed by number, not by name, so id 10 comes after id 9; sorted as text, "session-10.ini"
  // would come before "session-9.ini". sessions() and messages() take their order from this map.
  std::map<int, std::string> files;
  std::error_code ec;
  const std::string prefix = kind + "-";
  // With the error code, a folder that cannot be opened gives an empty map instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || entry.path().extension() != ".ini") continue;
    try {
      // stoi() stops at the first character that is not a digit: for "session-12.ini" the rest
      // after the prefix is "12.ini", so the key is 12. A name with no number there throws and is
      // skipped.
      files[std::stoi(name.substr(prefix.size()))] = entry.path().string();
    } catch (const std::exception&) {
    }
  }
  return files;
}

// A file that is missing or cannot be parsed throws a Glib error, which sessions() and messages()
// let through to the test.
Glib::KeyFile load(const std::string& path) {
  Glib::KeyFile kf;
  kf.load_from_file(path);
  return kf;
}

std::vector<std::string> string_list(const Glib::KeyFile& kf, const char* group, const char* key) {
  std::vector<std::string> out;
  for (const auto& s : kf.get_string_list(group, key)) out.push_back(s);
  return out;
}

// Keeps the end, where the last output before a failure stands: of 10000 bytes, the ones from
// offset 6000 on.
std::string tail_of(const std::string& text) {
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

}  // namespace

// Compares the whole verb and its case, so "mail" does not match a recorded "MAIL FROM:<a@b>".
int SmtpSession::count(const std::string& verb) const {
  return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                        [&](const std::string& c) { return verb_of(c) == verb; }));
}

std::vector<std::string> SmtpSession::verbs() const {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(verb_of(c));
  return out;
}

SmtpFixture::SmtpFixture() : SmtpFixture(Options{}) {}

// The records folder must exist before launch(), which hands its path to the server.
SmtpFixture::SmtpFixture(Options options) : options_(std::move(options)) {
  certificate_ = options_.certificate ? options_.certificate : TestCertificate::shared();
  dir_ = make_temp_subdir("smtp");
  std::filesystem::create_directory(dir_ + "/records");
  launch();
}

// The log is printed first because remove_all() deletes it with the folder, and the child is
// stopped before its folder goes. The error code keeps a failed removal from throwing out of the
// destructor.
SmtpFixture::~SmtpFixture() {
  if (current_test_failed())
    std::cerr << "---- SMTP server output ----\n" << tail_of(log()) << "---- end ----\n";
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

const std::string& SmtpFixture::cert_pem_path() const { return certificate_->cert_path(); }

// An unreadable log counts as empty, so the failure paths that print it do not fail themselves.
std::string SmtpFixture::log() const {
  try {
    return Glib::file_get_contents(dir_ + "/server.log");
  } catch (const Glib::Error&) {
    return {};
  }
}

// Used for the first start and for restarts. Both port members are 0 at first; later they hold the
// ports of the last successful launch.
void SmtpFixture::launch() {
  std::string mechanisms;
  for (const auto& m : options_.auth_mechanisms) mechanisms += (mechanisms.empty() ? "" : ",") + m;
  // The script binds port 0 itself the first time and tells the ports; a restart asks for the same.
  std::vector<std::string> argv = {system_python(),
                                   std::string(source_dir()) + "/tests/support/smtp-server.py",
                                   "--dir",
                                   dir_ + "/records",
                                   "--cert",
                                   certificate_->cert_path(),
                                   "--key",
                                   certificate_->key_path(),
                                   "--user",
                                   options_.user,
                                   "--mechanisms=" + mechanisms,
                                   "--plain-port",
                                   std::to_string(plain_port_),
                                   "--tls-port",
                                   std::to_string(tls_port_)};
  if (options_.refuse_auth) argv.push_back("--refuse-auth");
  if (options_.require_auth) argv.push_back("--require-auth");
  if (!options_.starttls) argv.push_back("--no-starttls");
  if (options_.auth_without_tls) argv.push_back("--auth-without-tls");
  for (const auto& r : options_.refused_recipients) argv.push_back("--refuse-recipient=" + r);
  ChildProcess::Options po;
  po.output_path = dir_ + "/server.log";
  po.stdout_pipe = true;
  // The password goes through the environment, which keeps it off the command line that process
  // listings show.
  po.env = {"HALCYRA_SMTP_PASSWORD=" + options_.password, "PYTHONDONTWRITEBYTECODE=1"};
  process_ = std::make_unique<ChildProcess>(argv, po);
  std::optional<std::string> line;
  // A timeout leaves `line` empty, so it ends in the same error below as a child that closed
  // stdout.
  try {
    line = process_->read_line(options_.start_timeout);
  } catch (const std::runtime_error&) {
  }
  unsigned plain = 0, tls = 0;
  // The range is checked before the casts to 16 bits, where 70000 would silently become 4464. A
  // line such as "ports 40001 40002" passes.
  if (!line || std::sscanf(line->c_str(), "ports %u %u", &plain, &tls) != 2 || plain == 0 || tls == 0 ||
      plain > 65535 || tls > 65535) {
    // The child is ended before its log is read for the message. The port members are still
    // untouched here, so a failed restart keeps the earlier ports.
    process_.reset();
    throw std::runtime_error("SmtpFixture: the server did not start: " + line.value_or("(no ports)") + "\n" +
                             tail_of(log()));
  }
  plain_port_ = static_cast<uint16_t>(plain);
  tls_port_ = static_cast<uint16_t>(tls);
}

// A second call returns early, so the ports are not held twice. A child that ended by itself still
// has its process_ and goes through the full path.
void SmtpFixture::stop() {
  if (!process_) return;
  process_->stop();
  process_.reset();
  // The ports stay the test's while the server is down: a client meets refused connections, and the
  // server comes back on them.
  for (uint16_t port : {plain_port_, tls_port_})
    held_ports_.push_back(std::make_unique<HeldLoopbackPort>(port, geteuid()));
}

// The held ports are released only after launch() succeeds; if it throws, they stay held.
void SmtpFixture::start() {
  if (running()) return;
  launch();
  held_ports_.clear();
}

bool SmtpFixture::running() const { return process_ && process_->running(); }

// A paused server can still be stopped, since ChildProcess::stop() sends SIGCONT first.
void SmtpFixture::pause() {
  if (!running()) throw std::logic_error("SmtpFixture::pause: the server is not running");
  process_->signal_group(SIGSTOP);
}

void SmtpFixture::resume() {
  if (process_) process_->signal_group(SIGCONT);
}

std::vector<SmtpSession> SmtpFixture::sessions() const {
  std::vector<SmtpSession> out;
  for (const auto& [id, path] : record_files(dir_ + "/records", "session")) {
    Glib::KeyFile kf = load(path);
    SmtpSession s;
    s.id = kf.get_integer("session", "id");
    s.port = kf.get_string("session", "port");
    s.tls = kf.get_boolean("session", "tls");
    s.starttls = kf.get_boolean("session", "starttls");
    s.authenticated = kf.get_boolean("session", "authenticated");
    s.auth_mechanism = kf.get_string("session", "auth_mechanism");
    s.auth_user = kf.get_string("session", "auth_user");
    s.auth_failures = kf.get_integer("session", "auth_failures");
    s.commands = string_list(kf, "session", "commands");
    for (int m : kf.get_integer_list("session", "messages")) s.message_ids.push_back(m);
    s.closed = kf.get_boolean("session", "closed");
    out.push_back(std::move(s));
  }
  return out;
}

// Each record "message-3.ini" has its bytes beside it in "message-3.eml"; the path is formed by
// cutting the four characters of ".ini".
std::vector<SmtpMessage> SmtpFixture::messages() const {
  std::vector<SmtpMessage> out;
  for (const auto& [id, path] : record_files(dir_ + "/records", "message")) {
    Glib::KeyFile kf = load(path);
    SmtpMessage m;
    m.id = kf.get_integer("message", "id");
    m.session = kf.get_integer("message", "session");
    m.mail_from = kf.get_string("message", "mail_from");
    m.rcpt_to = string_list(kf, "message", "rcpt_to");
    m.tls = kf.get_boolean("message", "tls");
    m.authenticated = kf.get_boolean("message", "authenticated");
    m.auth_user = kf.get_string("message", "auth_user");
    // The bytes are written before the record that names them.
    m.data = Glib::file_get_contents(path.substr(0, path.size() - 4) + ".eml");
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace Halcyra::Test
