#pragma once
// A plain synchronous line client over GIO for proving the fixtures: TCP, then TLS from the start or
// after STARTTLS, trusting only the fixture's certificate.
#include <giomm/datainputstream.h>
#include <giomm/iostream.h>
#include <giomm/socketconnection.h>
#include <giomm/tlsclientconnection.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Halcyra::Test {

class TestCertificate;

class LineClient {
 public:
  // Connects to host:port. Reads fail with G_IO_ERROR_TIMED_OUT after `timeout_seconds`.
  LineClient(const std::string& host, uint16_t port, unsigned timeout_seconds = 30);

  // Switches to TLS (implicit TLS right after connecting, or after the server agreed to STARTTLS),
  // verifying the server as `identity_host` against `trusted` only. Throws Glib::Error when the
  // handshake or the verification fails.
  void start_tls(const TestCertificate& trusted, const std::string& identity_host = "127.0.0.1");
  bool tls() const { return bool(tls_); }
  Glib::RefPtr<Gio::TlsCertificate> peer_certificate() const;

  void set_timeout(unsigned seconds);
  void send_line(const std::string& line);  // adds CRLF
  // The next line without CRLF; throws std::runtime_error at the end of the stream.
  std::string read_line();
  // True when the server closed the connection (the next read finds the end of the stream).
  bool at_end();

  // IMAP: sends "<tag> <command>" and returns the lines up to and including the tagged one.
  std::vector<std::string> imap(const std::string& tag, const std::string& command);
  // SMTP: the lines of one reply ("250-..." up to "250 ...").
  std::vector<std::string> smtp_reply();
  std::vector<std::string> smtp(const std::string& command);

 private:
  void reset_reader();

  Glib::RefPtr<Gio::SocketConnection> tcp_;
  Glib::RefPtr<Gio::TlsClientConnection> tls_;
  Glib::RefPtr<Gio::DataInputStream> in_;
  std::string host_;
  uint16_t port_;
};

// Helpers on reply lines.
bool any_line_has(const std::vector<std::string>& lines, const std::string& text);
std::string base64(const std::string& bytes);

}  // namespace Halcyra::Test
