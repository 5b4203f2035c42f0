#pragma once
// Test support: server lines read by the response reader and classified, commands turned into their
// wire bytes, and a small blocking client that records a real server's answers.
#include <giomm/datainputstream.h>
#include <giomm/init.h>
#include <giomm/memoryoutputstream.h>
#include <giomm/networkaddress.h>
#include <giomm/socketclient.h>
#include <giomm/tlsclientconnection.h>
#include <giomm/tlsdatabase.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "mail/engine/memory/string-buffer.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-certificate.h"

namespace Mirel::Imap::Test {

// One server line (with its literals, ending in CR LF) through the response reader, classified.
inline std::shared_ptr<ServerResponse> response(std::string_view wire) {
  auto reading = read_all(std::string(wire));
  if (reading->lines.size() != 1)
    throw std::runtime_error(
        "not one server line: " + std::string(wire) +
        (reading->des->get_parse_error() ? reading->des->get_parse_error()->what().raw() : ""));
  return ServerResponse::migrate_from_server(*reading->lines.front());
}

inline std::shared_ptr<ServerData> server_data(std::string_view wire) {
  auto data = std::dynamic_pointer_cast<ServerData>(response(wire));
  if (!data) throw std::runtime_error("not server data: " + std::string(wire));
  return data;
}

inline std::shared_ptr<StatusResponse> status_response(std::string_view wire) {
  auto status = std::dynamic_pointer_cast<StatusResponse>(response(wire));
  if (!status) throw std::runtime_error("not a status response: " + std::string(wire));
  return status;
}

// The bytes a command puts on the wire with the tag "a001", literals included.
inline std::string wire(Command& command) {
  Gio::init();
  auto out = Glib::wrap(G_MEMORY_OUTPUT_STREAM(g_memory_output_stream_new_resizable()));
  auto ser = Serializer::create("test", out);
  auto tag = Tag::create("a001");
  if (!command.get_tag()->is_assigned()) command.assign_tag(tag);
  command.serialize(*ser, tag);
  while (Halcyra::Test::run_task(ser->flush_async(true))) {
  }
  out->close();
  auto bytes = out->steal_as_bytes();
  gsize size = 0;
  auto data = static_cast<const char*>(bytes->get_data(size));
  return std::string(data, size);
}

// A logged-in session with a real server over TLS, one command at a time. Each answer is the list
// of complete responses, a literal kept inside the response it belongs to.
class RecordingClient {
 public:
  explicit RecordingClient(Halcyra::Test::DovecotFixture& server) {
    Gio::init();
    auto client = Gio::SocketClient::create();
    tcp_ = client->connect_to_host(server.host(), server.imaps_port());
    tcp_->get_socket()->set_timeout(30);
    tls_ =
        Gio::TlsClientConnection::create(tcp_, Gio::NetworkAddress::create("localhost", server.imaps_port()));
    tls_->set_database(server.certificate().database());
    tls_->handshake();
    in_ = Gio::DataInputStream::create(tls_->get_input_stream());
    in_->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_CR_LF);
    greeting_ = read_response();
    command("l", "LOGIN " + server.user() + " " + server.password());
  }

  const std::string& greeting() const { return greeting_; }

  // Sends "tag line" and returns every response up to and including the tagged completion.
  std::vector<std::string> command(const std::string& tag, const std::string& line) {
    write(tag + " " + line + "\r\n");
    return collect(tag);
  }

  // Sends the wire bytes of a command, waiting for the server's go-ahead before each literal.
  std::vector<std::string> send(Command& command_, const std::string& tag) {
    const std::string bytes = wire(command_);
    // wire() tags with a001; the tag here must be that one.
    size_t start = 0;
    std::vector<std::string> before;
    while (true) {
      const size_t open = bytes.find("}\r\n", start);
      if (open == std::string::npos) break;
      const size_t brace = bytes.rfind('{', open);
      const size_t size = std::stoul(bytes.substr(brace + 1, open - brace - 1));
      write(bytes.substr(start, open + 3 - start));
      const std::string go_ahead = read_response();
      if (go_ahead.rfind("+", 0) != 0) return {go_ahead};
      write(bytes.substr(open + 3, size));
      start = open + 3 + size;
    }
    write(bytes.substr(start));
    return collect(tag);
  }

 private:
  void write(const std::string& bytes) {
    gsize written = 0;
    tls_->get_output_stream()->write_all(bytes, written);
  }

  std::vector<std::string> collect(const std::string& tag) {
    std::vector<std::string> responses;
    while (true) {
      responses.push_back(read_response());
      if (responses.back().rfind(tag + " ", 0) == 0) return responses;
    }
  }

  // One line with its literals, ending in CR LF.
  std::string read_response() {
    std::string response;
    while (true) {
      std::string line;
      if (!in_->read_line(line)) throw std::runtime_error("the server closed the connection");
      response += line + "\r\n";
      if (line.empty() || line.back() != '}') return response;
      const size_t brace = line.rfind('{');
      const size_t size = std::stoul(line.substr(brace + 1, line.size() - brace - 2));
      std::string bytes(size, '\0');
      gsize got = 0;
      if (size > 0) in_->read_all(bytes.data(), size, got);
      response += bytes;
    }
  }

  Glib::RefPtr<Gio::SocketConnection> tcp_;
  Glib::RefPtr<Gio::TlsClientConnection> tls_;
  Glib::RefPtr<Gio::DataInputStream> in_;
  std::string greeting_;
};

}  // namespace Mirel::Imap::Test
