// Sends one message file through the engine's SMTP session as a whole process, so that it can be
// timed beside other clients that do the same (msmtp, swaks) against the same server.
//
//   mail-engine-smtp-send --host HOST --port PORT [--starttls | --tls] [--ca-file PEM]
//                         [--user USER --password-file FILE] --from ADDRESS --to ADDRESS... MESSAGE
//
// Without --ca-file the engine's endpoint connects and the system's trusted certificates decide;
// with it, only that certificate file is trusted. The password is read from a file so
// that it never shows in a process listing. Exit status 0 when the server accepted the message.
#include <gio/gio.h>
#include <giomm/init.h>
#include <giomm/tlsdatabase.h>
#include <glibmm/fileutils.h>
#include <glibmm/wrap.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/tests/loopback-endpoint.h"

namespace {

using Mirel::Smtp::Test::LoopbackEndpoint;

// The file's lines with CRLF ends, a leading "." doubled (RFC 5321 4.5.2).
class FileMessage : public Mirel::Smtp::OutgoingMessage {
 public:
  FileMessage(const std::string& text, std::vector<std::string> recipients)
      : recipients_(std::move(recipients)) {
    std::string network;
    network.reserve(text.size() + text.size() / 32 + 2);
    bool line_start = true;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (line_start && c == '.') network += '.';
      if (c == '\n' && (i == 0 || text[i - 1] != '\r')) network += '\r';
      network += c;
      line_start = c == '\n';
    }
    if (!network.empty() && !network.ends_with("\r\n")) network += "\r\n";
    buffer_ = Mirel::Memory::StringBuffer::create(std::move(network));
  }
  bool has_sender() const override { return true; }
  std::vector<std::string> get_recipient_addresses() const override { return recipients_; }
  std::shared_ptr<const Mirel::Memory::Buffer> get_network_buffer_without_bcc() const override {
    return buffer_;
  }

 private:
  std::vector<std::string> recipients_;
  std::shared_ptr<const Mirel::Memory::Buffer> buffer_;
};

struct Options {
  std::string host, ca_file, user, password_file, from, message;
  unsigned port = 0;
  LoopbackEndpoint::Tls tls = LoopbackEndpoint::Tls::NONE;
  std::vector<std::string> to;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(
      stderr,
      "%s\nusage: mail-engine-smtp-send --host HOST --port PORT [--starttls | --tls] [--ca-file PEM]\n"
      "       [--user USER --password-file FILE] --from ADDRESS --to ADDRESS... MESSAGE\n",
      why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value of " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--host")
      o.host = value();
    else if (arg == "--port")
      o.port = unsigned(std::stoul(value()));
    else if (arg == "--starttls")
      o.tls = LoopbackEndpoint::Tls::STARTTLS;
    else if (arg == "--tls")
      o.tls = LoopbackEndpoint::Tls::IMPLICIT;
    else if (arg == "--ca-file")
      o.ca_file = value();
    else if (arg == "--user")
      o.user = value();
    else if (arg == "--password-file")
      o.password_file = value();
    else if (arg == "--from")
      o.from = value();
    else if (arg == "--to")
      o.to.push_back(value());
    else if (arg.starts_with("--"))
      usage(("unknown option " + arg).c_str());
    else if (o.message.empty())
      o.message = arg;
    else
      usage("more than one message");
  }
  if (o.host.empty() || o.port == 0 || o.port > 65535 || o.from.empty() || o.to.empty() || o.message.empty())
    usage("host, port, sender, recipient and message are required");
  if (o.user.empty() != o.password_file.empty()) usage("--user and --password-file go together");
  return o;
}

Halcyra::Task<void> send(Options o) {
  std::shared_ptr<Mirel::Smtp::ClientSession> session;
  if (o.ca_file.empty()) {
    // The engine's own endpoint, as an account reaches its server.
    auto flags = o.tls == LoopbackEndpoint::Tls::IMPLICIT   ? Mirel::EndpointFlags::SSL
                 : o.tls == LoopbackEndpoint::Tls::STARTTLS ? Mirel::EndpointFlags::STARTTLS
                                                            : Mirel::EndpointFlags::NONE;
    session = Mirel::Smtp::ClientSession::create(Mirel::Endpoint::create(
        o.host, uint16_t(o.port), flags | Mirel::EndpointFlags::GRACEFUL_DISCONNECT, 20));
  } else {
    GError* error = nullptr;
    GTlsDatabase* db = g_tls_file_database_new(o.ca_file.c_str(), &error);
    if (!db) Glib::Error::throw_exception(error);
    session = Mirel::Smtp::ClientSession::create(
        std::make_shared<LoopbackEndpoint>(o.host, uint16_t(o.port), o.tls, Glib::wrap(db)));
  }
  std::shared_ptr<const Mirel::Credentials> credentials;
  if (!o.user.empty()) {
    std::string password = Glib::file_get_contents(o.password_file);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    credentials = Mirel::Credentials::create(o.user, password);
  }
  std::shared_ptr<const Mirel::Smtp::OutgoingMessage> message =
      std::make_shared<FileMessage>(Glib::file_get_contents(o.message), o.to);
  co_await session->login_async(credentials);
  std::exception_ptr failed;
  try {
    co_await session->send_email_async(o.from, message);
  } catch (...) {
    failed = std::current_exception();
  }
  co_await session->logout_async(false);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  Gio::init();
  try {
    Halcyra::run_until_complete(send(std::move(options)));
  } catch (const Glib::Error& e) {
    std::fprintf(stderr, "mail-engine-smtp-send: %s\n", e.what().c_str());
    return 1;
  }
  return 0;
}
