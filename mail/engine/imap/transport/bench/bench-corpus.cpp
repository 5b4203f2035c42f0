#include "mail/engine/imap/transport/bench/bench-corpus.h"

#include <giomm/datainputstream.h>
#include <giomm/init.h>
#include <giomm/socketclient.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/bench/bench.h"
#include "tests/support/dovecot-fixture.h"

namespace fs = std::filesystem;

namespace Mirel::Imap::Bench {

namespace {

// A small deterministic generator, so a corpus is the same on every machine.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool percent(int p) { return below(100) < p; }
};

const char* const FIRST_NAMES[] = {"Anna", "Ben",   "Carla", "David", "Emma",  "Frank", "Grace", "Hugo",
                                   "Ines", "Jonas", "Kate",  "Liam",  "Maria", "Noah",  "Olga",  "Paul"};
const char* const LAST_NAMES[] = {"Smith", "Jones", "Weber", "Rossi", "Dubois", "Novak", "Larsen", "Brown"};
// Names beyond ASCII, as UTF-8.
const char* const UTF8_NAMES[] = {"Jörg Müller",   "Zoë Álvarez", "Łukasz Wąs",      "Søren Ærø",
                                  "Ирина Петрова", "山田 太郎",   "François Hébert", "Çağla Öztürk"};
const char* const WORDS[] = {"project", "review",  "meeting", "update", "plan",   "release",
                             "budget",  "draft",   "notes",   "status", "design", "report",
                             "server",  "invoice", "travel",  "access"};
const char* const UTF8_SUBJECTS[] = {"Grüße aus dem Büro", "Réunion de l'équipe", "Überprüfung der Zahlen",
                                     "Отчёт за неделю",    "会議の資料",          "Año nuevo, mañana"};

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// RFC 2047: B encoding of UTF-8 text.
std::string encoded_word(const std::string& utf8) { return "=?UTF-8?B?" + base64(utf8) + "?="; }

// RFC 2047: Q encoding of UTF-8 text.
std::string q_word(const std::string& utf8) {
  std::string out = "=?UTF-8?Q?";
  for (unsigned char ch : utf8) {
    if (ch == ' ') {
      out += '_';
    } else if (ch < 128 && (std::isalnum(ch) || ch == '.' || ch == ',')) {
      out += static_cast<char>(ch);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", ch);
      out += hex;
    }
  }
  return out + "?=";
}

// A display name in one of the forms mail really carries, and its address.
std::string mailbox(Random& r) {
  std::string local = std::string(FIRST_NAMES[r.below(16)]) + "." + LAST_NAMES[r.below(8)];
  for (auto& ch : local) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string address = local + "@" + (r.percent(50) ? "example.org" : "mail.example.com");
  int kind = r.below(10);
  if (kind < 5)
    return std::string(FIRST_NAMES[r.below(16)]) + " " + LAST_NAMES[r.below(8)] + " <" + address + ">";
  if (kind < 6)
    return "\"" + std::string(LAST_NAMES[r.below(8)]) + ", " + FIRST_NAMES[r.below(16)] + "\" <" + address +
           ">";
  if (kind < 8) return encoded_word(UTF8_NAMES[r.below(8)]) + " <" + address + ">";
  if (kind < 9) return std::string(UTF8_NAMES[r.below(8)]) + " <" + address + ">";
  return address;
}

std::string subject(Random& r, int index) {
  int kind = r.below(10);
  std::string text;
  if (kind < 6) {
    text = std::string(WORDS[r.below(16)]) + " " + WORDS[r.below(16)] + " #" + std::to_string(index);
  } else if (kind < 8) {
    text = encoded_word(UTF8_SUBJECTS[r.below(6)]) + " " + std::to_string(index);
  } else if (kind < 9) {
    text = q_word(UTF8_SUBJECTS[r.below(6)]);
  } else {
    text = UTF8_SUBJECTS[r.below(6)];
  }
  return text;
}

std::string paragraph(Random& r, int words) {
  std::string text;
  for (int w = 0; w < words; ++w) {
    text += WORDS[r.below(16)];
    text += (w % 12 == 11) ? "\r\n" : " ";
  }
  return text + "\r\n";
}

}  // namespace

std::string corpus_message(int index) {
  Random r(static_cast<uint64_t>(index) + 1);
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const DAYS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  char date[80];
  std::snprintf(date, sizeof date, "%s, %d %s %d %02d:%02d:%02d %s", DAYS[index % 7], 1 + r.below(28),
                MONTHS[r.below(12)], 2024 + r.below(2), r.below(24), r.below(60), r.below(60),
                r.percent(50) ? "+0000" : "-0500");
  const bool reply = r.percent(40);
  std::string text = "Return-Path: <bounce-" + std::to_string(index % 211) + "@example.org>\r\n";
  text += "From: " + mailbox(r) + "\r\n";
  text += "To: " + mailbox(r);
  for (int extra = r.below(3); extra > 0; --extra) text += ",\r\n " + mailbox(r);
  text += "\r\n";
  if (r.percent(30)) text += "Cc: " + mailbox(r) + "\r\n";
  text += "Subject: " + std::string(reply ? "Re: " : "") + subject(r, index) + "\r\n";
  text += "Date: " + std::string(date) + "\r\n";
  text +=
      "Message-ID: <" + std::to_string(index) + "." + std::to_string(r.next()) + "@bench.example.org>\r\n";
  if (reply && index > 0) {
    std::string parent = "<" + std::to_string(r.below(index)) + ".parent@bench.example.org>";
    text += "In-Reply-To: " + parent + "\r\nReferences: " + parent + "\r\n";
  }
  text += "MIME-Version: 1.0\r\n";
  const std::string body = paragraph(r, 40 + r.below(600));
  const bool attachment = r.percent(5);
  const bool alternative = !attachment && r.percent(30);
  if (!attachment && !alternative) return text + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
  const std::string boundary = "=_bench_" + std::to_string(index);
  text += "Content-Type: multipart/" + std::string(attachment ? "mixed" : "alternative") + "; boundary=\"" +
          boundary + "\"\r\n\r\n";
  text += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
  if (alternative) {
    text += "--" + boundary + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + body +
            "</p></body></html>\r\n";
  } else {
    // 20 to 200 KB of data, base64 in 76-column lines.
    std::string data(static_cast<size_t>(20000 + r.below(180000)), '\0');
    for (auto& byte : data) byte = static_cast<char>(r.next());
    const std::string encoded = base64(data);
    text += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n" +
            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"data-" +
            std::to_string(index) + ".bin\"\r\n\r\n";
    for (size_t at = 0; at < encoded.size(); at += 76) text += encoded.substr(at, 76) + "\r\n";
  }
  return text + "--" + boundary + "--\r\n";
}

namespace {

// Makes `path` the server user's, as Dovecot (dropping its privileges) must own its mail.
class ServerOwner {
 public:
  explicit ServerOwner(const Halcyra::Test::DovecotFixture& server) : top_(server.dir()) {
    if (stat((top_ / "home" / server.user()).c_str(), &owner_) != 0)
      throw std::runtime_error("no home folder for " + server.user());
  }
  void own(const fs::path& path) const {
    if (chown(path.c_str(), owner_.st_uid, owner_.st_gid) != 0)
      throw std::runtime_error("chown " + path.string());
  }
  // `dir` and every folder above it up to the fixture's own.
  void own_up(fs::path dir) const {
    for (; dir != top_ && dir.has_relative_path(); dir = dir.parent_path()) own(dir);
  }

 private:
  fs::path top_;
  struct stat owner_ {};
};

// Message `i` as a file of the Maildir's cur folder; one in ten unseen.
fs::path write_message(const fs::path& maildir, int i) {
  const fs::path to =
      maildir / "cur" /
      (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2," + (i % 10 ? "S" : ""));
  std::ofstream(to, std::ios::binary) << corpus_message(i);
  return to;
}

}  // namespace

void fill_inbox(const Halcyra::Test::DovecotFixture& server, int count) {
  const fs::path maildir = server.maildir();
  const ServerOwner owner(server);
  for (const char* sub : {"cur", "new", "tmp"}) {
    fs::create_directories(maildir / sub);
    owner.own(maildir / sub);
  }
  owner.own(maildir);
  for (int i = 0; i < count; ++i) owner.own(write_message(maildir, i));
}

void write_maildir(const std::string& dir, int count) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(fs::path(dir) / sub);
  for (int i = 0; i < count; ++i) write_message(dir, i);
}

std::string corpus_dir(const std::string& given) {
  if (!given.empty()) return given;
  const char* env = g_getenv("HALCYRA_BENCH_CORPUS");
  return env ? env : "";
}

size_t copy_maildir(const Halcyra::Test::DovecotFixture& server, const std::string& from, bool into_inbox) {
  const fs::path root = server.maildir();
  const ServerOwner owner(server);
  fs::create_directories(into_inbox ? root / "cur" : root);
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const auto rel = fs::relative(entry.path(), from);
    const auto parent = entry.path().parent_path().filename();
    if (entry.is_directory()) {
      if (!into_inbox) fs::create_directories(root / rel);
    } else if (entry.is_regular_file() && (parent == "cur" || parent == "new")) {
      const fs::path to = into_inbox ? root / "cur" / entry.path().filename() : root / rel;
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
      fs::last_write_time(to, fs::last_write_time(entry.path()));
      ++count;
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) owner.own(entry.path());
  owner.own_up(root);
  return count;
}

std::string record_envelope_fetch(const Halcyra::Test::DovecotFixture& server) {
  Gio::init();
  auto cx = Gio::SocketClient::create()->connect_to_host(server.host(), server.imap_port());
  cx->get_socket()->set_timeout(120);
  auto in = Gio::DataInputStream::create(cx->get_input_stream());
  in->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_CR_LF);
  auto out = cx->get_output_stream();
  // Reads one response (a line with its literals) and appends its bytes to `record`.
  auto response = [&](std::string& record) {
    std::string first;
    while (true) {
      std::string line;
      if (!in->read_line(line)) throw std::runtime_error("the server closed the connection");
      if (first.empty()) first = line;
      record += line + "\r\n";
      if (line.empty() || line.back() != '}') return first;
      const size_t brace = line.rfind('{');
      const size_t size = std::stoul(line.substr(brace + 1, line.size() - brace - 2));
      std::string bytes(size, '\0');
      gsize got = 0;
      if (size > 0) in->read_all(bytes.data(), size, got);
      record += bytes;
    }
  };
  auto command = [&](const std::string& tag, const std::string& text) {
    gsize written = 0;
    out->write_all(tag + " " + text + "\r\n", written);
    std::string record;
    while (true) {
      const std::string first = response(record);
      if (first.rfind(tag + " ", 0) == 0) {
        if (first.rfind(tag + " OK", 0) != 0) throw std::runtime_error(text + ": " + first);
        return record;
      }
    }
  };
  std::string greeting;
  response(greeting);
  command("l", "LOGIN " + server.user() + " " + server.password());
  command("e", "EXAMINE INBOX");
  std::string fetched = command("f", std::string("FETCH 1:* ") + ENVELOPE_ITEMS);
  command("o", "LOGOUT");
  return fetched;
}

const char* const IMAPLIB_PEER = R"PY(
import imaplib, re, ssl, sys, zlib

host, port, user, password, mode, compress, cafile, select_mode, items = sys.argv[1:10]
imaplib.Commands.setdefault('COMPRESS', ('AUTH',))

class Deflating:
    """COMPRESS=DEFLATE (RFC 4978) for an imaplib client: raw deflate both ways."""
    def start_compress(self):
        typ, _ = self._simple_command('COMPRESS', 'DEFLATE')
        if typ != 'OK':
            raise SystemExit('COMPRESS refused')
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

class Plain(Deflating, imaplib.IMAP4):
    pass

class Tls(Deflating, imaplib.IMAP4_SSL):
    pass

if mode == 'plain':
    imap = Plain(host, int(port))
else:
    # The system's trust store as well as the fixture's certificate, as ours loads it.
    context = ssl.create_default_context()
    context.load_verify_locations(cafile=cafile)
    imap = Tls(host, int(port), ssl_context=context)
imap.login(user, password)
if compress == 'compress':
    imap.start_compress()
imap.select('INBOX', readonly=(select_mode == 'examine'))
typ, data = imap.fetch('1:*', items)
# A response whose envelope holds literals comes as several items: (text, literal) tuples and the text
# after each literal. Only a response's first item starts with its sequence number.
start = re.compile(rb'^\d+ \(')
count = sum(1 for d in data if start.match(d[0] if isinstance(d, tuple) else d))
imap.logout()
print(count)
)PY";

// Seconds of one whole run of `argv`; its output (the count) goes to `out_path`, which is checked.
double timed_checked(const std::vector<std::string>& argv, const std::string& out_path, int expected,
                     const char* who) {
  Halcyra::Bench::ProcessOptions options;
  options.stdout_path = out_path;
  options.stderr_path = out_path + ".err";
  double seconds = 0;
  try {
    seconds = Halcyra::Bench::time_process(argv, options);
  } catch (const std::exception& err) {
    std::ifstream why(options.stderr_path);
    throw std::runtime_error(
        std::string(err.what()) + ": " +
        std::string(std::istreambuf_iterator<char>(why), std::istreambuf_iterator<char>()));
  }
  std::ifstream in(out_path);
  int count = -1;
  in >> count;
  if (count != expected)
    throw std::runtime_error(std::string(who) + " fetched " + std::to_string(count) + " of " +
                             std::to_string(expected) + " messages");
  return seconds;
}

}  // namespace Mirel::Imap::Bench
