// One message sent over a whole session (connect, STARTTLS, AUTH PLAIN, MAIL, RCPT, DATA, QUIT) by
// our client as a process of its own, beside msmtp and swaks doing the same, all against one aiosmtpd
// server that this program starts on loopback; and the send alone on a session already logged in,
// in-process, as our own floor.
//
//   mail-engine-smtp-bench [--pairs N] [--sizes BYTES,BYTES...] [--sender PATH]
//
// Every process writes its output to /dev/null. Ours and msmtp check the server's certificate
// against the test certificate; swaks checks none (its default), which only spares it work.
#include <glib.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Bench::interleave;
using Halcyra::Bench::time_process;
using Mirel::Smtp::Test::LoopbackEndpoint;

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

// A message already in network form, for the in-process send.
class NetworkMessage : public Mirel::Smtp::OutgoingMessage {
 public:
  explicit NetworkMessage(const std::string& text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
      if (line_start && c == '.') out += '.';
      out += c;
      line_start = c == '\n';
    }
    buffer_ = Mirel::Memory::StringBuffer::create(std::move(out));
  }
  bool has_sender() const override { return true; }
  std::vector<std::string> get_recipient_addresses() const override { return {"bob@example.org"}; }
  std::shared_ptr<const Mirel::Memory::Buffer> get_network_buffer_without_bcc() const override {
    return buffer_;
  }

 private:
  std::shared_ptr<const Mirel::Memory::Buffer> buffer_;
};

void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

std::string label(size_t size) {
  if (size >= 1024 * 1024 && size % (1024 * 1024) == 0) return std::to_string(size / (1024 * 1024)) + " MB";
  if (size >= 1024 && size % 1024 == 0) return std::to_string(size / 1024) + " KB";
  return std::to_string(size) + " B";
}

std::string sibling_sender(const char* argv0) {
  std::string self = argv0;
  size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/mail-engine-smtp-send";
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 5;
  std::vector<size_t> sizes = {1024, 1024 * 1024};
  std::string sender = sibling_sender(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--pairs N] [--sizes BYTES,...] [--sender PATH]\n", argv[0]);
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--pairs") {
      pairs = std::max(5, std::stoi(value));
    } else if (arg == "--sizes") {
      sizes.clear();
      std::istringstream in(value);
      for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::stoul(part));
    } else if (arg == "--sender") {
      sender = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }

  Mirel::Smtp::Test::init_gio();
  Halcyra::Test::SmtpFixture server;
  const std::string dir = Halcyra::Test::make_temp_subdir("smtp-bench");
  const std::string cert = server.certificate().cert_path();
  const std::string port = std::to_string(server.plain_port());
  write_file(dir + "/password", server.password() + "\n", 0600);
  // msmtp refuses a configuration that others may read, since it holds the password; it adds no
  // headers of its own, so every client sends the same bytes.
  write_file(dir + "/msmtprc",
             "defaults\nlogfile /dev/null\naccount bench\nhost " + server.host() + "\nport " + port +
                 "\ntls on\ntls_starttls on\ntls_trust_file " + cert + "\nauth plain\nuser " + server.user() +
                 "\npassword " + server.password() +
                 "\nfrom ada@example.org\nset_from_header off\nset_date_header off\nset_msgid_header off\n"
                 "account default : bench\n",
             0600);

  // What the sink itself costs a client per session (connect, STARTTLS, AUTH PLAIN, QUIT with no
  // message): part of every whole-session row on both sides.
  std::vector<double> bare;
  for (int r = 0; r < pairs; ++r)
    bare.push_back(Halcyra::Bench::time_call([&] {
      auto endpoint = std::make_shared<LoopbackEndpoint>(server.host(), server.plain_port(),
                                                         LoopbackEndpoint::Tls::STARTTLS,
                                                         server.certificate().database(), 120);
      auto session = Mirel::Smtp::ClientSession::create(endpoint);
      Halcyra::run_until_complete(
          session->login_async(Mirel::Credentials::create(server.user(), server.password())));
      Halcyra::run_until_complete(session->logout_async(false));
    }));
  const auto sink = Halcyra::Bench::stats(bare);
  Halcyra::Bench::report({"one session with no message (connect, STARTTLS, AUTH PLAIN, QUIT)",
                          "aiosmtpd on loopback",
                          "in-process",
                          sink,
                          "",
                          {},
                          "the sink's cost per session, in every whole-session row on both sides"});
  const std::string sink_note = Halcyra::format("; the sink's session %.2f ms of each", sink.median * 1e3);

  size_t expected = 0;
  std::vector<std::string> texts;
  for (size_t size : sizes) {
    const std::string text = make_message(size);
    texts.push_back(text);
    const std::string path = dir + "/" + std::to_string(size) + ".eml";
    write_file(path, text);

    auto ours = [&] {
      return time_process({sender, "--host", server.host(), "--port", port, "--starttls", "--ca-file", cert,
                           "--user", server.user(), "--password-file", dir + "/password", "--from",
                           "ada@example.org", "--to", "bob@example.org", path});
    };
    auto msmtp = [&] {
      Halcyra::Bench::ProcessOptions options;
      options.stdin_path = path;
      return time_process({"msmtp", "-C", dir + "/msmtprc", "-f", "ada@example.org", "bob@example.org"},
                          options);
    };
    auto swaks = [&] {
      return time_process({"swaks",
                           "--silent",
                           "2",
                           "--server",
                           server.host(),
                           "--port",
                           port,
                           "--tls",
                           "--auth",
                           "PLAIN",
                           "--auth-user",
                           server.user(),
                           "--auth-password",
                           server.password(),
                           "--from",
                           "ada@example.org",
                           "--to",
                           "bob@example.org",
                           "--data",
                           "@" + path});
    };
    const std::string work = "send one message over a whole session";
    const std::string input = label(size) + ", STARTTLS + AUTH PLAIN, aiosmtpd on loopback";
    auto vs_msmtp = interleave(pairs, ours, msmtp);
    Halcyra::Bench::report({work, input, "whole-process", vs_msmtp.ours, "msmtp", vs_msmtp.peer,
                            "both check the certificate" + sink_note});
    auto vs_swaks = interleave(pairs, ours, swaks);
    Halcyra::Bench::report({work, input, "whole-process", vs_swaks.ours, "swaks", vs_swaks.peer,
                            "swaks checks no certificate" + sink_note});
    expected += 4 * size_t(pairs);

    // The send alone (MAIL to the 250 after the data) on sessions already logged in.
    auto endpoint = std::make_shared<LoopbackEndpoint>(server.host(), server.plain_port(),
                                                       LoopbackEndpoint::Tls::STARTTLS,
                                                       server.certificate().database(), 120);
    auto session = Mirel::Smtp::ClientSession::create(endpoint);
    auto message = std::make_shared<NetworkMessage>(text);
    Halcyra::run_until_complete(
        session->login_async(Mirel::Credentials::create(server.user(), server.password())));
    std::vector<double> sends;
    for (int r = 0; r < pairs; ++r)
      sends.push_back(Halcyra::Bench::time_call(
          [&] { Halcyra::run_until_complete(session->send_email_async("ada@example.org", message)); }));
    Halcyra::run_until_complete(session->logout_async(false));
    expected += size_t(pairs);
    Halcyra::Bench::report({"send one message on a logged-in session",
                            label(size) + ", STARTTLS, aiosmtpd",
                            "in-process",
                            Halcyra::Bench::stats(sends),
                            "",
                            {},
                            "our floor, no peer"});
  }

  // Every client delivered every message whole, byte for byte but for the line breaks at its end
  // (swaks adds one of its own).
  auto trimmed = [](std::string text) {
    while (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
  };
  for (auto& text : texts) text = trimmed(text);
  size_t whole = 0;
  for (const auto& m : server.messages())
    if (std::find(texts.begin(), texts.end(), trimmed(m.data)) != texts.end()) ++whole;
  if (server.messages().size() != expected || whole != expected) {
    std::fprintf(stderr, "expected %zu messages, the server accepted %zu (%zu whole)\n", expected,
                 server.messages().size(), whole);
    return 1;
  }
  return 0;
}
