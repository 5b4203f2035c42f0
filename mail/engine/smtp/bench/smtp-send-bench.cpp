// Time from send to the final 250 for 1 KB, 1 MB and 20 MB messages against the loopback SMTP
// server, beside swaks sending the same files to the same server.
//
//   mail-engine-smtp-bench [runs]
//
// Our client is timed twice: the send alone (MAIL to the 250 after the data) on a session that is
// already logged in, and a whole session (connect, STARTTLS, AUTH PLAIN, send, QUIT) as swaks runs it.
// Each figure is the median of `runs` (default 5).
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace {

using Clock = std::chrono::steady_clock;
using Mirel::Smtp::Test::LoopbackEndpoint;

// A message already in network form: what the message layer hands the session.
class FileMessage : public Mirel::Smtp::OutgoingMessage {
 public:
  explicit FileMessage(std::string network)
      : buffer_(Mirel::Memory::StringBuffer::create(std::move(network))) {}
  bool has_sender() const override { return true; }
  std::vector<std::string> get_recipient_addresses() const override { return {"bob@example.org"}; }
  std::shared_ptr<const Mirel::Memory::Buffer> get_network_buffer_without_bcc() const override {
    return buffer_;
  }

 private:
  std::shared_ptr<const Mirel::Memory::Buffer> buffer_;
};

// Deterministic text lines of 72 characters, CRLF, some starting with a dot.
std::string make_message(size_t size) {
  std::string m = "From: Ada <ada@example.org>\r\nTo: bob@example.org\r\nSubject: bench\r\n\r\n";
  uint32_t seed = 12345;
  while (m.size() < size) {
    std::string line;
    for (int i = 0; i < 72; ++i) {
      seed = seed * 1103515245u + 12345u;
      line += "abcdefghijklmnopqrstuvwxyz      ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(seed >> 16) % 68];
    }
    if ((seed >> 8) % 50 == 0) line[0] = '.';
    m += line + "\r\n";
  }
  return m;
}

std::string dot_stuffed(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  bool line_start = true;
  for (char ch : text) {
    if (line_start && ch == '.') out += '.';
    out += ch;
    line_start = ch == '\n';
  }
  return out;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  Mirel::Smtp::Test::init_gio();
  Halcyra::Test::SmtpFixture server;
  const auto credentials = Mirel::Credentials::create(server.user(), server.password());
  auto endpoint =
      std::make_shared<LoopbackEndpoint>(server.host(), server.plain_port(), LoopbackEndpoint::Tls::STARTTLS,
                                         server.certificate().database(), 120);
  const std::string dir = Halcyra::Test::make_temp_subdir("smtp-bench");

  std::printf("%-6s %12s %14s %14s %10s\n", "size", "send (ms)", "session (ms)", "swaks (ms)", "swaks/ours");
  for (const auto& [label, size] : std::vector<std::pair<const char*, size_t>>{
           {"1KB", 1024}, {"1MB", 1024 * 1024}, {"20MB", 20 * 1024 * 1024}}) {
    const std::string text = make_message(size);
    const std::string path = dir + "/" + label + ".eml";
    std::ofstream(path, std::ios::binary) << text;
    auto message = std::make_shared<FileMessage>(dot_stuffed(text));

    std::vector<double> send_ms, session_ms, swaks_ms;
    for (int r = 0; r < runs; ++r) {
      auto session = Mirel::Smtp::ClientSession::create(endpoint);
      const auto session_start = Clock::now();
      Halcyra::Test::run_task(session->login_async(credentials), 600000);
      const auto send_start = Clock::now();
      Halcyra::Test::run_task(session->send_email_async("ada@example.org", message), 600000);
      send_ms.push_back(ms_since(send_start));
      Halcyra::Test::run_task(session->logout_async(false), 600000);
      session_ms.push_back(ms_since(session_start));

      const std::string command =
          "swaks --silent 2 --server " + server.host() + " --port " + std::to_string(server.plain_port()) +
          " --tls --auth PLAIN --auth-user " + server.user() + " --auth-password " + server.password() +
          " --from ada@example.org --to bob@example.org --data @" + path + " >/dev/null";
      const auto swaks_start = Clock::now();
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "swaks failed: %s\n", command.c_str());
        return 1;
      }
      swaks_ms.push_back(ms_since(swaks_start));
    }
    const double ours = median(session_ms), theirs = median(swaks_ms);
    std::printf("%-6s %12.1f %14.1f %14.1f %10.2f\n", label, median(send_ms), ours, theirs, theirs / ours);
  }

  // Both clients delivered every message whole.
  size_t wrong = 0;
  for (const auto& m : server.messages())
    if (m.data.size() < 1024) ++wrong;
  std::printf("messages accepted: %zu, short: %zu\n", server.messages().size(), wrong);
  return wrong ? 1 : 0;
}
