// Whole-process time of one IMAP session fetching (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE) for every
// message of a mailbox shaped like real mail (see bench-corpus.h), beside a minimal Python imaplib client
// sending the same command to the same Dovecot. The peer only splits the answer into lines and
// literals; ours decodes every envelope into typed values (dates, addresses, encoded-word names).
//
//   imap-session-fetch-bench [--messages 10000] [--pairs 5] [--python /usr/bin/python3]
//
// Rows: plain, TLS, plain+COMPRESS and TLS+COMPRESS (COMPRESS=DEFLATE switched on for both clients).
// Each client runs as its own process, so start-up, TLS, login, decoding and exit all count; both
// print how many messages they fetched, which must be the mailbox's count. The first run of each is a
// warm-up (Dovecot builds its index and cache then).
#include <gio/gio.h>
#include <giomm/converterinputstream.h>
#include <giomm/converteroutputstream.h>
#include <giomm/datainputstream.h>
#include <giomm/init.h>
#include <giomm/networkaddress.h>
#include <giomm/socketclient.h>
#include <giomm/tlsclientconnection.h>
#include <giomm/zlibcompressor.h>
#include <giomm/zlibdecompressor.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "mail/engine/imap/transport/client-session.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

// The client under test, in a process of its own.
int run_client(const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& mode) {
  Gio::init();
  auto flags = mode == "tls" ? EndpointFlags::SSL : EndpointFlags::NONE;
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
    auto inbox = Imap::MailboxSpecifier::get_inbox();
    co_await s->examine_async(inbox);
    std::shared_ptr<Imap::Command> cmd = Imap::FetchCommand::create(
        *Imap::MessageSet::create_custom("1:*"),
        {Imap::FetchDataSpecifier::UID, Imap::FetchDataSpecifier::FLAGS, Imap::FetchDataSpecifier::ENVELOPE,
         Imap::FetchDataSpecifier::INTERNALDATE, Imap::FetchDataSpecifier::RFC822_SIZE});
    auto done = co_await s->send_command_async(cmd);
    if (done->get_status() != Imap::Status::OK)
      throw std::runtime_error("FETCH failed: " + done->to_string());
    co_await s->logout_async();
    co_await s->disconnect_async();
  };
  return Halcyra::Bench::run_guarded("client failed", [&] {
    Halcyra::run_until_complete(work(session, Credentials::create(user, password)));
    std::cout << fetched << "\n";
  });
}

// The raw floor, in a process of its own: the same exchange over a bare stream (TLS and COMPRESS as
// asked), reading the answer as lines and literals and building nothing.
int run_raw_client(const std::string& host, int port, const std::string& user, const std::string& password,
                   const std::string& mode, bool compress) {
  return Halcyra::Bench::run_guarded("raw client failed", [&] {
    Gio::init();
    auto cx = Gio::SocketClient::create()->connect_to_host(host, uint16_t(port));
    Glib::RefPtr<Gio::IOStream> stream = cx;
    if (mode == "tls") {
      auto tls = Gio::TlsClientConnection::create(cx, Gio::NetworkAddress::create(host, uint16_t(port)));
      tls->signal_accept_certificate().connect(
          [](const Glib::RefPtr<const Gio::TlsCertificate>&, Gio::TlsCertificateFlags) { return true; });
      tls->handshake();
      stream = tls;
    }
    Glib::RefPtr<Gio::InputStream> raw_in = stream->get_input_stream();
    Glib::RefPtr<Gio::OutputStream> out = stream->get_output_stream();
    auto in = Gio::DataInputStream::create(raw_in);
    // Replaced at COMPRESS; the socket's stream must stay open.
    in->set_close_base_stream(false);
    in->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_CR_LF);
    int fetched = 0;
    auto response = [&]() {
      std::string first;
      while (true) {
        std::string line;
        if (!in->read_line(line)) throw std::runtime_error("closed");
        if (first.empty()) first = line;
        if (line.empty() || line.back() != '}') break;
        const size_t brace = line.rfind('{');
        std::string bytes(std::stoul(line.substr(brace + 1, line.size() - brace - 2)), '\0');
        gsize got = 0;
        if (!bytes.empty()) in->read_all(bytes.data(), bytes.size(), got);
      }
      if (first.rfind("* ", 0) == 0 && first.find(" FETCH (", 2) != std::string::npos) ++fetched;
      return first;
    };
    auto command = [&](const std::string& tag, const std::string& text) {
      gsize written = 0;
      out->write_all(tag + " " + text + "\r\n", written);
      out->flush();
      while (response().rfind(tag + " ", 0) != 0) {
      }
    };
    response();
    command("l", "LOGIN " + user + " " + password);
    if (compress) {
      command("z", "COMPRESS DEFLATE");
      out = Gio::ConverterOutputStream::create(
          out, Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1));
      in = Gio::DataInputStream::create(Gio::ConverterInputStream::create(
          raw_in, Gio::ZlibDecompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW)));
      in->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_CR_LF);
    }
    command("e", "EXAMINE INBOX");
    command("f", std::string("FETCH 1:* ") + Mirel::Imap::Bench::ENVELOPE_ITEMS);
    command("o", "LOGOUT");
    std::cout << fetched << "\n";
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--client")
    return run_client(argv[2], std::stoi(argv[3]), argv[4], argv[5], argv[6]);
  if (argc >= 8 && std::string(argv[1]) == "--raw")
    return run_raw_client(argv[2], std::stoi(argv[3]), argv[4], argv[5], argv[6],
                          std::string(argv[7]) == "compress");

  int messages = 10000, pairs = 5;
  std::string python = "/usr/bin/python3";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--pairs" || opt == "--runs")
      pairs = std::stoi(argv[i + 1]);
    else if (opt == "--python")
      python = argv[i + 1];
  }
  Gio::init();
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string script = Halcyra::Test::temp_dir() + "/imaplib-fetch.py";
  std::ofstream(script) << Mirel::Imap::Bench::IMAPLIB_PEER;
  const std::string ours_out = Halcyra::Test::temp_dir() + "/ours.out";
  const std::string peer_out = Halcyra::Test::temp_dir() + "/peer.out";

  return Halcyra::Bench::run_guarded("imap-session-fetch-bench", [&] {
    for (bool compress : {false, true}) {
      Halcyra::Test::DovecotFixture::Options options;
      options.compress = compress;
      Halcyra::Test::DovecotFixture server(options);
      Mirel::Imap::Bench::fill_inbox(server, messages);
      for (bool tls : {false, true}) {
        const std::string port = std::to_string(tls ? server.imaps_port() : server.imap_port());
        const std::string mode = tls ? "tls" : "plain";
        // Ours uses COMPRESS whenever the server offers it; the fixture offers it only in the
        // compressed rows.
        std::vector<std::string> ours = {self,          "--client",        server.host(), port,
                                         server.user(), server.password(), mode};
        std::vector<std::string> peer = {python,
                                         script,
                                         server.host(),
                                         port,
                                         server.user(),
                                         server.password(),
                                         mode,
                                         compress ? "compress" : "none",
                                         server.cert_pem_path(),
                                         "examine",
                                         Mirel::Imap::Bench::ENVELOPE_ITEMS};
        std::vector<std::string> raw = {
            self,          "--raw",           server.host(), port,
            server.user(), server.password(), mode,          compress ? "compress" : "none"};
        Mirel::Imap::Bench::timed_checked(ours, ours_out, messages, "ours");
        Mirel::Imap::Bench::timed_checked(peer, peer_out, messages, "imaplib");
        Mirel::Imap::Bench::timed_checked(raw, peer_out, messages, "raw floor");
        const std::string input =
            std::string("bench corpus, ") + (tls ? "TLS" : "plain") + (compress ? "+COMPRESS" : "");
        auto report = [&](const Halcyra::Bench::Pair& pair, const char* peer_name, const char* note) {
          Halcyra::Bench::Row row;
          row.work = "fetch " + std::to_string(messages) + " envelopes";
          row.input = input;
          row.scope = "whole-process";
          row.ours = pair.ours;
          row.peer = peer_name;
          row.peer_stats = pair.peer;
          row.note = note;
          Halcyra::Bench::report(row);
        };
        auto run_ours = [&] { return Mirel::Imap::Bench::timed_checked(ours, ours_out, messages, "ours"); };
        report(Halcyra::Bench::interleave(
                   pairs, run_ours,
                   [&] { return Mirel::Imap::Bench::timed_checked(peer, peer_out, messages, "imaplib"); }),
               "python3 imaplib", "the peer does not decode envelopes; ours decodes every one");
        report(Halcyra::Bench::interleave(
                   pairs, run_ours,
                   [&] { return Mirel::Imap::Bench::timed_checked(raw, peer_out, messages, "raw floor"); }),
               "raw floor", "same exchange over a bare stream, answer split into lines and literals only");
      }
    }
  });
}
