/*
 * Runs a throw-away Dovecot as a child process and works its mail store through doveadm. The
 * constructor settles accounts and server user, writes the fixed files once, then repeats a round
 * of ports, configuration and launch until the server answers or the attempts run out. The server
 * and doveadm read the same file at config_path_. process_ and paused_ record the server's state,
 * and the mail helpers check them before running doveadm. Mail results come from parsing doveadm's
 * text output. stop() trades the server for placeholders on its ports, and start() gives those up
 * just before launching again.
 */
#include "tests/support/dovecot-fixture.h"

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/ustring.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/failure-probe.h"
#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace Halcyra::Test {
namespace {

// Names and passwords go into a passwd-file and into paths.
void check_account(const DovecotFixture::User& u) {
  // An allow-list, since the name becomes the first field of a passwd-file line and a folder under
  // home/: "a:b" would end the field early and "a/b" would add a path level, so both throw.
  if (u.name.empty() ||
      u.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-@") !=
          std::string::npos)
    throw std::invalid_argument("DovecotFixture: unusable user name '" + u.name + "'");
  // A ':' would push the uid, gid and home fields out of place, and a line break would begin
  // another account. An empty password passes.
  if (u.password.find_first_of(":\n\r") != std::string::npos)
    throw std::invalid_argument("DovecotFixture: a password may not hold ':' or line breaks");
}

// The separator goes in once s holds text, so {"\\Seen", "$Label1"} becomes "\\Seen $Label1" and
// an empty list becomes an empty string.
std::string joined(const std::vector<std::string>& items, const char* sep = " ") {
  std::string s;
  for (const auto& i : items) {
    if (!s.empty()) s += sep;
    s += i;
  }
  return s;
}

// Splits on runs of whitespace, so repeated blanks and line ends give no empty words.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A failed open leaves the stream in its failed state, so the one test after the write catches
// that as well. An existing file is replaced, which write_config() needs when it runs again.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Walks back one line break per line wanted. For "a\nb\nc" and 2, pos goes 5, 3, 1 and the result
// is "b\nc". Text with fewer breaks than that comes back whole.
std::string tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  while (lines-- > 0 && pos > 0) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  // pos stands on the line break before the first wanted line, which is skipped. With lines == 0
  // pos is still text.size(), hence the bound check before text[pos].
  return text.substr(pos + (pos < text.size() && text[pos] == '\n' ? 1 : 0));
}

}  // namespace

DovecotFixture::DovecotFixture() : DovecotFixture(Options{}) {}

DovecotFixture::DovecotFixture(Options options) : options_(std::move(options)) {
  // Checked before anything is created, so an unusable account throws with no folder made.
  check_account({options_.user, options_.password});
  for (const auto& u : options_.extra_users) check_account(u);
  certificate_ = options_.certificate ? options_.certificate : TestCertificate::shared();

  // Dovecot refuses mail access as root: as root, everything runs as nobody.
  const passwd* pw = geteuid() == 0 ? getpwnam("nobody") : getpwuid(geteuid());
  if (!pw) throw std::runtime_error("DovecotFixture: no user to run the server as");
  // The passwd entry lies in static storage that a later lookup may overwrite, so its fields are
  // copied straight away.
  server_uid_ = pw->pw_uid;
  server_user_ = pw->pw_name;
  // Without root the process cannot move to another group, so the group it really has is taken,
  // not the one in the passwd entry.
  server_gid_ = geteuid() == 0 ? pw->pw_gid : getegid();
  const group* gr = getgrgid(server_gid_);
  if (!gr) throw std::runtime_error("DovecotFixture: no group to run the server as");
  server_group_ = gr->gr_name;

  dir_ = make_temp_subdir("dovecot");
  config_path_ = dir_ + "/dovecot.conf";
  // Nothing written here depends on the ports, so it stays outside the retry loop.
  write_files();

  for (int attempt = 1;; ++attempt) {
    auto ports = free_loopback_ports(options_.tls ? 2 : 1);
    imap_port_ = ports[0];
    imaps_port_ = options_.tls ? ports[1] : 0;
    // Must be empty for the first write_config() of a round: with an imap_capability line in the
    // file, computed_capabilities() would read back that line and not Dovecot's own list.
    capability_line_.clear();
    write_config();
    // An explicit list wins: hidden_capabilities has an effect only while `capabilities` is empty.
    // The list can be computed only once a configuration exists, so this path writes the file
    // twice.
    if (options_.capabilities.empty() && !options_.hidden_capabilities.empty()) {
      capability_line_ = computed_capabilities();
      write_config();
    } else {
      capability_line_ = options_.capabilities;
      if (!capability_line_.empty()) write_config();
    }
    std::string failure;
    if (launch(failure)) break;
    // Another process took a port between picking and binding: new ports, new try.
    const bool clash = log().find("Address already in use") != std::string::npos;
    // Only a port clash is worth another round; a different failure throws at once, and so does a
    // clash on the fifth attempt.
    if (!clash || attempt >= 5) {
      std::string text = "DovecotFixture: the server did not start: " + failure + "\n" + tail(log(), 40);
      process_.reset();
      throw std::runtime_error(text);
    }
    process_.reset();
    std::error_code ec;
    // log() is searched for the clash text after each failed launch. An old log left here would
    // make a later, different failure look like a clash. The error_code overload keeps a missing
    // file from throwing.
    std::filesystem::remove(log_path(), ec);
    std::filesystem::remove(dir_ + "/dovecot.out", ec);
  }
}

DovecotFixture::~DovecotFixture() {
  // Has to come first, because the log is deleted with the folder below.
  if (current_test_failed())
    std::cerr << "---- end of the Dovecot log (" << log_path() << ") ----\n"
              << tail(log(), 40) << "---- end ----\n";
  // An exception leaving a destructor would end the test program. The server is stopped before the
  // folder goes, so that it does not write into it meanwhile.
  try {
    stop();
  } catch (...) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

const std::string& DovecotFixture::cert_pem_path() const { return certificate_->cert_path(); }
std::string DovecotFixture::log_path() const { return dir_ + "/dovecot.log"; }

// Joins what the process printed itself with Dovecot's own log, in that order. A file that does
// not exist yet adds nothing, so this can be called at any stage.
std::string DovecotFixture::log() const {
  std::string text;
  for (const char* name : {"/dovecot.out", "/dovecot.log"}) {
    try {
      text += Glib::file_get_contents(dir_ + name);
    } catch (const Glib::Error&) {
    }
  }
  return text;
}

std::string DovecotFixture::rawlog_dir() const { return dir_ + "/rawlog"; }
std::string DovecotFixture::maildir(const std::string& user) const {
  return dir_ + "/home/" + user_or_default(user) + "/Maildir";
}

// Returns a reference either to the option or to the argument itself, so the result must not
// outlive the string passed in.
const std::string& DovecotFixture::user_or_default(const std::string& user) const {
  return user.empty() ? options_.user : user;
}

void DovecotFixture::write_files() {
  std::vector<User> users = {{options_.user, options_.password}};
  users.insert(users.end(), options_.extra_users.begin(), options_.extra_users.end());
  std::string passwd;
  for (const auto& u : users) {
    const std::string home = dir_ + "/home/" + u.name;
    g_mkdir_with_parents(home.c_str(), 0700);
    // The configuration names this folder with %u, which Dovecot replaces with the user name, so
    // each account needs its own.
    if (options_.rawlog) g_mkdir_with_parents((rawlog_dir() + "/" + u.name).c_str(), 0755);
    // With uid and gid 1000 the default account gives
    // "tester:{PLAIN}tester-secret:1000:1000::<home>::". The empty fields are the comment, the
    // shell and the extra fields.
    passwd += u.name + ":{PLAIN}" + u.password + ":" + std::to_string(server_uid_) + ":" +
              std::to_string(server_gid_) + "::" + home + "::\n";
  }
  write_file(dir_ + "/passwd", passwd);
  g_mkdir_with_parents((dir_ + "/run").c_str(), 0755);
  g_mkdir_with_parents((dir_ + "/state").c_str(), 0755);
  // The folder from make_temp_subdir() is private to us; the server user must reach into it.
  g_chmod(dir_.c_str(), 0755);
  // Comes last so that it covers everything created above. The iterator does not yield dir_
  // itself, hence the separate chown(); lchown() changes a link and not its target.
  if (geteuid() == 0) {
    std::error_code ec;
    if (chown(dir_.c_str(), server_uid_, server_gid_) != 0) throw std::runtime_error("cannot chown " + dir_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
      if (lchown(entry.path().c_str(), server_uid_, server_gid_) != 0)
        throw std::runtime_error("cannot chown " + entry.path().string());
  }
}

// Rewrites the whole file from the current ports and capability_line_, so both must be set before
// the call. A running server is not told of the change.
void DovecotFixture::write_config() {
  std::ostringstream c;
  c << "# Throw-away configuration of a test server; everything runs as " << server_user_ << ".\n"
    << "protocols = imap\n"
    << "listen = 127.0.0.1\n"
    << "base_dir = " << dir_ << "/run\n"
    << "state_dir = " << dir_ << "/state\n"
    << "log_path = " << log_path() << "\n"
    << "default_internal_user = " << server_user_ << "\n"
    << "default_internal_group = " << server_group_ << "\n"
    << "default_login_user = " << server_user_ << "\n"
    << "first_valid_uid = 1\n"
    << "first_valid_gid = 1\n"
    << "mail_location = maildir:~/Maildir\n"
    << "mail_fsync = never\n"
    << "auth_mechanisms = plain login\n"
    << "auth_verbose = yes\n"
    // Tests open many sessions at once (pools, IDLE beside a fetch); Dovecot's default is 10.
    << "mail_max_userip_connections = 100\n";
  if (options_.tls)
    c << "ssl = yes\n"
      << "ssl_cert = <" << certificate_->cert_path() << "\n"
      << "ssl_key = <" << certificate_->key_path() << "\n";
  else
    c << "ssl = no\n";
  // Left out when empty, as even an empty setting would be a statement about the list; without the
  // line Dovecot works out its own.
  if (!capability_line_.empty()) c << "imap_capability = " << capability_line_ << "\n";
  if (options_.compress) c << "mail_plugins = $mail_plugins zlib\n";
  c << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " << dir_ << "/passwd\n}\n"
    << "userdb {\n  driver = passwd-file\n  args = " << dir_ << "/passwd\n}\n"
    << "namespace inbox {\n  inbox = yes\n  separator = " << options_.hierarchy_separator << "\n";
  // These blocks sit inside the inbox namespace, which is closed after the loop. The doubled
  // backslash yields one, as in "special_use = \Sent".
  for (const char* name : {"Drafts", "Sent", "Junk", "Trash", "Archive"})
    c << "  mailbox " << name << " {\n    special_use = \\" << name << "\n    auto = subscribe\n  }\n";
  c << "}\n";
  c << "protocol imap {\n";
  if (options_.compress) c << "  mail_plugins = $mail_plugins imap_zlib\n";
  if (options_.rawlog) c << "  rawlog_dir = " << rawlog_dir() << "/%u\n";
  // The master has no root rights, so the chroots are cleared and auth-worker gets the server's
  // own user. Without TLS imaps_port_ is 0, which turns that listener off.
  c << "}\n"
    << "service imap-login {\n  chroot =\n"
    << "  inet_listener imap {\n    address = 127.0.0.1\n    port = " << imap_port_ << "\n  }\n"
    << "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << imaps_port_
    << "\n    ssl = yes\n  }\n"
    << "}\n"
    << "service anvil {\n  chroot =\n}\n"
    << "service auth-worker {\n  user = $default_internal_user\n}\n";
  for (const auto& line : options_.extra_config) c << line << "\n";
  write_file(config_path_, c.str());
  // write_files() changed the owners before this file existed, so as root it needs its own
  // chown().
  if (geteuid() == 0 && chown(config_path_.c_str(), server_uid_, server_gid_) != 0)
    throw std::runtime_error("cannot chown " + config_path_);
}

// Dovecot's own list after login, from a one-off pre-authenticated session on a pipe, less the hidden
// names.
std::string DovecotFixture::computed_capabilities() {
  const std::string home = dir_ + "/home/" + options_.user;
  // env -i keeps the test's environment away from the session, which gets PATH, USER and HOME
  // alone. The LOGOUT on its input makes the session end by itself after the greeting.
  CommandResult r =
      run_command(as_server_user({"env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "USER=" + options_.user,
                                  "HOME=" + home, "doveadm", "-c", config_path_, "exec", "imap"}),
                  "x LOGOUT\r\n");
  const std::string marker = "[CAPABILITY ";
  auto start = r.out.find(marker);
  // A missing marker carries npos over into `end`, so one test below covers both a missing list
  // and an unclosed one. From "* PREAUTH [CAPABILITY IMAP4rev1 IDLE] ..." the words between are
  // "IMAP4rev1 IDLE".
  auto end = start == std::string::npos ? start : r.out.find(']', start);
  if (end == std::string::npos)
    throw std::runtime_error("DovecotFixture: cannot learn the server's capabilities: " + r.out + r.err +
                             log());
  // Names are compared in upper case and as a whole: hiding "idle" removes IDLE, while hiding
  // "SORT" leaves SORT=DISPLAY. What is kept retains Dovecot's spelling and order.
  std::set<std::string> hidden;
  for (const auto& h : options_.hidden_capabilities) hidden.insert(Glib::ustring(h).uppercase());
  std::vector<std::string> kept;
  for (const auto& cap : words(r.out.substr(start + marker.size(), end - start - marker.size())))
    if (!hidden.count(Glib::ustring(cap).uppercase())) kept.push_back(cap);
  // The plugin announces itself only when the list is Dovecot's own.
  if (options_.compress && !hidden.count("COMPRESS=DEFLATE") &&
      std::find(kept.begin(), kept.end(), "COMPRESS=DEFLATE") == kept.end())
    kept.push_back("COMPRESS=DEFLATE");
  return joined(kept);
}

std::vector<std::string> DovecotFixture::as_server_user(std::vector<std::string> argv) const {
  if (geteuid() != 0) return argv;
  // Changing the uid clears the parent-death signal; setpriv sets it again afterwards.
  std::vector<std::string> full = {"setpriv",
                                   "--reuid=" + std::to_string(server_uid_),
                                   "--regid=" + std::to_string(server_gid_),
                                   "--clear-groups",
                                   "--pdeathsig",
                                   "KILL"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// On false, `failure` is filled and process_ is still set, possibly with a live process; the
// caller reads the log and then resets it.
bool DovecotFixture::launch(std::string& failure) {
  ChildProcess::Options po;
  po.output_path = dir_ + "/dovecot.out";
  process_ = std::make_unique<ChildProcess>(as_server_user({"dovecot", "-F", "-c", config_path_}), po);
  paused_ = false;
  const auto deadline = std::chrono::steady_clock::now() + options_.start_timeout;
  // The process is looked at before the ports, so an early exit is reported with its status
  // without waiting out the time limit. The implicit-TLS port is probed without a greeting text,
  // since there the greeting travels inside TLS.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process_->running()) {
      failure = "dovecot ended with status " + std::to_string(process_->exit_status().value_or(-1));
      return false;
    }
    // The greeting comes from a login process: past it the server takes sessions.
    if (loopback_port_ready(imap_port_, std::chrono::seconds(5), "* OK") &&
        (imaps_port_ == 0 || loopback_port_ready(imaps_port_, std::chrono::seconds(5))))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure = "its ports did not accept connections in time";
  return false;
}

void DovecotFixture::stop() {
  // Makes a second stop() harmless, such as the destructor's after a test has stopped the server
  // itself.
  if (!process_) return;
  // Dovecot's own shutdown takes a second or more; what it saved is on disk already, and a server that
  // dies at once is what a client must cope with anyway.
  process_->kill_now();
  process_.reset();
  paused_ = false;
  // Login processes hold the listening sockets too and may take a moment longer to go. As each port is
  // let go it stays the test's while the server is down: a client meets refused connections, and no
  // other program takes the port meanwhile.
  std::vector<uint16_t> ports = {imap_port_};
  if (imaps_port_) ports.push_back(imaps_port_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Works from the back of the list and stays on a port until it can be held. When the time runs
  // out, ports not yet held are left so, without an error.
  while (!ports.empty() && std::chrono::steady_clock::now() < deadline) {
    auto held = std::make_unique<HeldLoopbackPort>(ports.back(), geteuid());
    if (held->held()) {
      held_ports_.push_back(std::move(held));
      ports.pop_back();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void DovecotFixture::start() {
  if (running()) return;
  // Dovecot's own sharing of a port left connections unanswered here: the ports are let go just before
  // it starts, which leaves another program only that moment to take one.
  held_ports_.clear();
  // Unlike the constructor this makes a single attempt and never picks new ports, because clients
  // already know the old ones. A port taken meanwhile therefore ends in an exception.
  std::string failure;
  if (!launch(failure)) {
    std::string text = "DovecotFixture: the server did not start again: " + failure + "\n" + tail(log(), 40);
    process_.reset();
    throw std::runtime_error(text);
  }
}

void DovecotFixture::restart() {
  stop();
  start();
}

bool DovecotFixture::running() const { return process_ && process_->running(); }

void DovecotFixture::pause() {
  if (!running()) throw std::logic_error("DovecotFixture::pause: the server is not running");
  // Signals the whole group, as the sessions live in processes of their own and would go on
  // answering if the master alone were frozen.
  process_->signal_group(SIGSTOP);
  paused_ = true;
}

void DovecotFixture::resume() {
  // Does nothing without a server, whereas pause() throws.
  if (!process_) return;
  process_->signal_group(SIGCONT);
  paused_ = false;
}

void DovecotFixture::require_usable(const char* what) const {
  // Tested first to give the clearer message: a frozen process has not ended, and a doveadm
  // command that needs its answer would hang.
  if (paused_) throw std::logic_error(std::string("DovecotFixture::") + what + ": the server is paused");
  if (!running())
    throw std::logic_error(std::string("DovecotFixture::") + what + ": the server is not running");
}

std::string DovecotFixture::doveadm(const std::vector<std::string>& args) {
  require_usable("doveadm");
  std::vector<std::string> argv = {"doveadm", "-c", config_path_};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_checked(as_server_user(argv));
}

uint32_t DovecotFixture::deliver(const std::string& mailbox, const std::string& message,
                                 const std::vector<std::string>& flags, const std::string& user) {
  require_usable("deliver");
  const std::string& u = user_or_default(user);
  run_checked(as_server_user({"doveadm", "-c", config_path_, "save", "-u", u, "-m", mailbox}), message);
  // The new message is taken to be the one with the highest UID, as UIDs grow with each arrival:
  // {3, 4, 9} gives 9. Another delivery to the same mailbox between the two commands would be
  // mistaken for it.
  auto all = uids(mailbox, u);
  if (all.empty()) throw std::runtime_error("DovecotFixture::deliver: the message is not in " + mailbox);
  // Flags are set by a second command, so a connected client may first see the message without
  // them.
  if (!flags.empty()) add_flags(mailbox, all.back(), flags, u);
  return all.back();
}

std::multiset<std::string> DovecotFixture::message_ids(const std::string& mailbox, const std::string& user) {
  std::multiset<std::string> found;
  auto out = doveadm({"fetch", "-u", user_or_default(user), "hdr.message-id", "mailbox", mailbox});
  size_t at = 0;
  // Looks only for the angle brackets and ignores doveadm's field labels. In "hdr.message-id:
  // <a@x>" `at` is 16 and `end` 20, so five characters are taken, brackets included. A message
  // without the header adds nothing.
  while ((at = out.find('<', at)) != std::string::npos) {
    auto end = out.find('>', at);
    if (end == std::string::npos) break;
    found.insert(out.substr(at, end + 1 - at));
    at = end;
  }
  return found;
}

void DovecotFixture::create_mailbox(const std::string& mailbox, const std::string& user) {
  doveadm({"mailbox", "create", "-u", user_or_default(user), mailbox});
}

void DovecotFixture::delete_mailbox(const std::string& mailbox, const std::string& user) {
  doveadm({"mailbox", "delete", "-u", user_or_default(user), mailbox});
}

std::vector<uint32_t> DovecotFixture::uids(const std::string& mailbox, const std::string& user) {
  // Lines of "<mailbox guid> <uid>".
  std::istringstream out(doveadm({"search", "-u", user_or_default(user), "mailbox", mailbox, "all"}));
  std::vector<uint32_t> result;
  // Reads in pairs and drops the guid. An empty mailbox prints nothing and gives an empty result.
  for (std::string guid, uid; out >> guid >> uid;) result.push_back(static_cast<uint32_t>(std::stoul(uid)));
  // deliver() relies on this order when it takes the last element.
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::string> DovecotFixture::flags(const std::string& mailbox, uint32_t uid,
                                               const std::string& user) {
  // "flags: \Seen \Recent"; \Recent belongs to a session, not to the message.
  std::string out = doveadm(
      {"fetch", "-u", user_or_default(user), "flags", "mailbox", mailbox, "uid", std::to_string(uid)});
  // A search that matches no message prints no "flags:" line, so the prefix tells a missing
  // message from one without flags, which gives an empty list.
  auto colon = out.find(':');
  if (out.compare(0, 6, "flags:") != 0 || colon == std::string::npos)
    throw std::runtime_error("DovecotFixture::flags: no message " + std::to_string(uid) + " in " + mailbox);
  std::vector<std::string> result;
  for (auto& f : words(out.substr(colon + 1)))
    if (f != "\\Recent") result.push_back(f);
  return result;
}

void DovecotFixture::change_flags(const char* verb, const std::string& mailbox, uint32_t uid,
                                  const std::vector<std::string>& flags, const std::string& user) {
  // doveadm takes the flags as one argument, so they are joined with blanks and not passed one by
  // one.
  doveadm({"flags", verb, "-u", user_or_default(user), joined(flags), "mailbox", mailbox, "uid",
           std::to_string(uid)});
}

void DovecotFixture::add_flags(const std::string& mailbox, uint32_t uid,
                               const std::vector<std::string>& flags, const std::string& user) {
  change_flags("add", mailbox, uid, flags, user);
}

void DovecotFixture::remove_flags(const std::string& mailbox, uint32_t uid,
                                  const std::vector<std::string>& flags, const std::string& user) {
  change_flags("remove", mailbox, uid, flags, user);
}

void DovecotFixture::replace_flags(const std::string& mailbox, uint32_t uid,
                                   const std::vector<std::string>& flags, const std::string& user) {
  change_flags("replace", mailbox, uid, flags, user);
}

void DovecotFixture::expunge(const std::string& mailbox, uint32_t uid, const std::string& user) {
  doveadm({"expunge", "-u", user_or_default(user), "mailbox", mailbox, "uid", std::to_string(uid)});
}

void DovecotFixture::kick(const std::string& user) {
  // Checked here because the command below bypasses doveadm(), which would throw on status 68 as
  // well.
  require_usable("kick");
  // Status 68 only says nobody was logged in.
  CommandResult r =
      run_command(as_server_user({"doveadm", "-c", config_path_, "kick", user_or_default(user)}));
  if (r.exit_status != 0 && r.exit_status != 68)
    throw std::runtime_error("DovecotFixture::kick failed: " + r.err + r.out);
}

}  // namespace Halcyra::Test
