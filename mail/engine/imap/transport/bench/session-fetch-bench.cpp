// Whole-process time of one IMAP session fetching (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE) for every
// message of a large mailbox, against a minimal Python imaplib client sending the same command to the
// same Dovecot, plain and over TLS with COMPRESS=DEFLATE.
//
//   imap-session-fetch-bench [--messages 10000] [--runs 5] [--python /usr/bin/python3]
//                            [--corpus-inbox DIR]   # copy cur/ and new/ of a Maildir instead
//
// Each client runs as its own process, started and waited for by this program, so start-up, TLS, login,
// decoding and exit all count. The first run of each client is a warm-up (Dovecot builds its index and
// cache then); the figures are the median of the runs that follow.
#include <gio/gio.h>
#include <giomm/init.h>
#include <glibmm/spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-session.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

const char* const PYTHON_CLIENT = R"PY(
import imaplib, ssl, sys, zlib

host, port, user, password, mode, cafile = sys.argv[1:7]
imaplib.Commands.setdefault('COMPRESS', ('AUTH',))

class Deflating(imaplib.IMAP4_SSL):
    """IMAP4_SSL that can switch on COMPRESS=DEFLATE (RFC 4978): raw deflate both ways."""
    def start_compress(self):
        typ, _ = self._simple_command('COMPRESS', 'DEFLATE')
        if typ != 'OK':
            return
        self._deflate = zlib.compressobj(-1, zlib.DEFLATED, -15)
        self._inflate = zlib.decompressobj(-15)
        self._pending = b''
    def send(self, data):
        if getattr(self, '_deflate', None):
            data = self._deflate.compress(data) + self._deflate.flush(zlib.Z_SYNC_FLUSH)
        super().send(data)
    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise imaplib.IMAP4.abort('socket closed')
        self._pending += self._inflate.decompress(chunk)
    def read(self, size):
        if not getattr(self, '_inflate', None):
            return super().read(size)
        while len(self._pending) < size:
            self._fill()
        data, self._pending = self._pending[:size], self._pending[size:]
        return data
    def readline(self):
        if not getattr(self, '_inflate', None):
            return super().readline()
        while b'\n' not in self._pending:
            self._fill()
        i = self._pending.index(b'\n') + 1
        line, self._pending = self._pending[:i], self._pending[i:]
        return line

if mode == 'plain':
    imap = imaplib.IMAP4(host, int(port))
else:
    imap = Deflating(host, int(port), ssl_context=ssl.create_default_context(cafile=cafile))
imap.login(user, password)
if mode != 'plain':
    imap.start_compress()
imap.select('INBOX', readonly=True)
typ, data = imap.fetch('1:*', '(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)')
count = sum(1 for d in data if isinstance(d, tuple) or (isinstance(d, bytes) and d != b')'))
imap.logout()
print(count)
)PY";

// The client under test, in a process of its own.
int run_client(const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& mode) {
  Gio::init();
  auto flags = mode == "plain" ? EndpointFlags::NONE : EndpointFlags::SSL;
  auto endpoint = Endpoint::create(host, uint16_t(port), flags, 60);
  // The fixture's self-signed certificate, accepted for who it names.
  endpoint->set_tls_validation_flags(
      GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  auto session = Imap::ClientSession::create(endpoint);
  int fetched = 0;
  session->signal_fetch().connect([&](const auto&) { ++fetched; });
  auto work = [](std::shared_ptr<Imap::ClientSession> s,
                 std::shared_ptr<Credentials> c) -> Halcyra::Task<void> {
    co_await s->connect_async();
    co_await s->initiate_session_async(c);
    co_await s->examine_async(Imap::MailboxSpecifier::get_inbox());
    auto cmd = Imap::FetchCommand::create(
        *Imap::MessageSet::create_custom("1:*"),
        {Imap::FetchDataSpecifier::UID, Imap::FetchDataSpecifier::FLAGS, Imap::FetchDataSpecifier::ENVELOPE,
         Imap::FetchDataSpecifier::INTERNALDATE, Imap::FetchDataSpecifier::RFC822_SIZE});
    auto done = co_await s->send_command_async(cmd);
    if (done->get_status() != Imap::Status::OK)
      throw std::runtime_error("FETCH failed: " + done->to_string());
    co_await s->logout_async();
    co_await s->disconnect_async();
  };
  try {
    Halcyra::run_until_complete(work(session, Credentials::create(user, password)));
  } catch (const Glib::Error& err) {
    std::cerr << "client failed: " << err.what() << "\n";
    return 1;
  } catch (const std::exception& err) {
    std::cerr << "client failed: " << err.what() << "\n";
    return 1;
  }
  std::cout << fetched << "\n";
  return 0;
}

std::string message(int i) {
  static const char* const words[] = {"project", "review", "meeting", "update",   "plan",   "release",
                                      "budget",  "draft",  "notes",   "schedule", "design", "report"};
  char date[64];
  std::snprintf(date, sizeof date, "Mon, %d Jun 2025 %02d:%02d:%02d +0000", 1 + i % 28, i % 24, i % 60,
                (i * 7) % 60);
  std::string subject = std::string(words[i % 12]) + " " + words[(i / 12) % 12] + " #" + std::to_string(i);
  std::string text = "Return-Path: <sender" + std::to_string(i % 97) + "@example.org>\r\n";
  text +=
      "From: Sender " + std::to_string(i % 97) + " <sender" + std::to_string(i % 97) + "@example.org>\r\n";
  text += "To: Tester <tester@example.org>, Team <team@example.org>\r\n";
  if (i % 3 == 0) text += "Cc: Boss <boss@example.org>\r\n";
  text += "Subject: " + subject + "\r\nDate: " + std::string(date) + "\r\n";
  text += "Message-ID: <" + std::to_string(i) + ".bench@example.org>\r\n";
  if (i % 5 == 1) text += "In-Reply-To: <" + std::to_string(i - 1) + ".bench@example.org>\r\n";
  text += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  for (int line = 0; line < 20 + i % 40; ++line)
    text += "Line " + std::to_string(line) + " of message about " + subject + ".\r\n";
  return text;
}

void fill_inbox(const Halcyra::Test::DovecotFixture& server, int count, const std::string& corpus_inbox) {
  fs::path maildir = server.maildir();
  struct stat owner {};
  stat((fs::path(server.dir()) / "home" / server.user()).c_str(), &owner);
  for (const char* sub : {"cur", "new", "tmp"}) {
    fs::create_directories(maildir / sub);
    if (chown((maildir / sub).c_str(), owner.st_uid, owner.st_gid) != 0) perror("chown");
  }
  if (chown(maildir.c_str(), owner.st_uid, owner.st_gid) != 0) perror("chown");
  auto place = [&](const fs::path& path) {
    if (chown(path.c_str(), owner.st_uid, owner.st_gid) != 0) perror("chown");
  };
  if (!corpus_inbox.empty()) {
    for (const char* sub : {"cur", "new"}) {
      if (!fs::exists(fs::path(corpus_inbox) / sub)) continue;
      for (const auto& entry : fs::directory_iterator(fs::path(corpus_inbox) / sub)) {
        auto to = maildir / sub / entry.path().filename();
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
        place(to);
      }
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    auto to = maildir / "cur" /
              (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2," + (i % 10 ? "S" : ""));
    std::ofstream(to, std::ios::binary) << message(i);
    place(to);
  }
}

struct Run {
  double seconds;
  std::string output;
};

Run timed(const std::vector<std::string>& argv) {
  auto start = std::chrono::steady_clock::now();
  std::string out, err;
  int status = 0;
  Glib::spawn_sync("", argv, Glib::SPAWN_DEFAULT, {}, &out, &err, &status);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) throw std::runtime_error(argv[0] + " failed: " + err);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return {seconds, out};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--client")
    return run_client(argv[2], std::stoi(argv[3]), argv[4], argv[5], argv[6]);

  int messages = 10000, runs = 5;
  std::string python = "/usr/bin/python3", corpus_inbox;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--runs")
      runs = std::stoi(argv[i + 1]);
    else if (opt == "--python")
      python = argv[i + 1];
    else if (opt == "--corpus-inbox")
      corpus_inbox = argv[i + 1];
  }
  Gio::init();
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string script = Halcyra::Test::temp_dir() + "/imaplib-fetch.py";
  std::ofstream(script) << PYTHON_CLIENT;

  std::printf("%-18s %10s %12s %12s %8s\n", "mode", "messages", "ours (s)", "imaplib (s)", "ratio");
  for (std::string mode : {"plain", "tls+compress"}) {
    Halcyra::Test::DovecotFixture::Options options;
    options.compress = mode != "plain";
    Halcyra::Test::DovecotFixture server(options);
    fill_inbox(server, messages, corpus_inbox);
    int port = mode == "plain" ? server.imap_port() : server.imaps_port();
    std::vector<std::string> ours = {self,
                                     "--client",
                                     server.host(),
                                     std::to_string(port),
                                     server.user(),
                                     server.password(),
                                     mode == "plain" ? "plain" : "tls"};
    std::vector<std::string> theirs = {python,
                                       script,
                                       server.host(),
                                       std::to_string(port),
                                       server.user(),
                                       server.password(),
                                       mode == "plain" ? "plain" : "tls",
                                       server.cert_pem_path()};
    auto warm_ours = timed(ours);
    auto warm_theirs = timed(theirs);
    if (warm_ours.output != warm_theirs.output)
      std::fprintf(stderr, "%s: counts differ: ours %s, imaplib %s\n", mode.c_str(), warm_ours.output.c_str(),
                   warm_theirs.output.c_str());
    std::vector<double> ours_s, theirs_s;
    for (int r = 0; r < runs; ++r) {
      ours_s.push_back(timed(ours).seconds);
      theirs_s.push_back(timed(theirs).seconds);
    }
    double a = median(ours_s), b = median(theirs_s);
    std::printf("%-18s %10s %12.3f %12.3f %8.2f\n", mode.c_str(), warm_ours.output.c_str(), a, b, a / b);
  }
  return 0;
}
