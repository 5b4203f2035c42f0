/*
 * Sends and reads CRLF-terminated lines over one blocking TCP connection that can be switched to
 * TLS midway. Writes take the TLS stream once there is one and the plain stream before that, while
 * reads go through a single buffered reader that is rebuilt when the stream beneath it changes.
 * The IMAP and SMTP helpers build on send_line and read_line and differ in how they recognise the
 * end of a reply, so replies must be read in the order the commands went out.
 */
#include "tests/support/tests/line-client.h"

#include <giomm/init.h>
#include <giomm/networkaddress.h>
#include <giomm/outputstream.h>
#include <giomm/socket.h>
#include <giomm/socketclient.h>
#include <giomm/tlscertificate.h>
#include <giomm/tlsdatabase.h>
#include <glibmm/base64.h>

#include <iostream>
#include <stdexcept>

#include "tests/support/test-certificate.h"

namespace Halcyra::Test {

LineClient::LineClient(const std::string& host, uint16_t port, unsigned timeout_seconds)
    : host_(host), port_(port) {
  Gio::init();
  auto client = Gio::SocketClient::create();
  tcp_ = client->connect_to_host(host, port);
  set_timeout(timeout_seconds);
  reset_reader();
}

// Set on the TCP socket, so it goes on applying once TLS runs over it.
void LineClient::set_timeout(unsigned seconds) { tcp_->get_socket()->set_timeout(seconds); }

void LineClient::reset_reader() {
  Glib::RefPtr<Gio::IOStream> stream =
      tls_ ? Glib::RefPtr<Gio::IOStream>(tls_) : Glib::RefPtr<Gio::IOStream>(tcp_);
  in_ = Gio::DataInputStream::create(stream->get_input_stream());
  in_->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_CR_LF);
  // A reader dropped for the next one (after STARTTLS) must leave the connection open.
  in_->set_close_base_stream(false);
}

void LineClient::start_tls(const TestCertificate& trusted, const std::string& identity_host) {
  // identity_host is the name the certificate is checked against; the connection itself already
  // exists.
  tls_ = Gio::TlsClientConnection::create(tcp_, Gio::NetworkAddress::create(identity_host, port_));
  tls_->set_database(trusted.database());
  try {
    tls_->handshake();
  } catch (const Glib::Error& e) {
    // gtest shows nothing of an exception outside std::exception.
    std::cerr << "LineClient: TLS handshake with " << host_ << ":" << port_ << " as " << identity_host
              << " failed: " << e.what() << "\n";
    throw;
  }
  // The old reader sits on the plain stream and would see encrypted bytes.
  reset_reader();
}

Glib::RefPtr<Gio::TlsCertificate> LineClient::peer_certificate() const {
  return tls_ ? tls_->get_peer_certificate() : Glib::RefPtr<Gio::TlsCertificate>();
}

void LineClient::send_line(const std::string& line) {
  Glib::RefPtr<Gio::IOStream> stream =
      tls_ ? Glib::RefPtr<Gio::IOStream>(tls_) : Glib::RefPtr<Gio::IOStream>(tcp_);
  gsize written = 0;
  stream->get_output_stream()->write_all(line + "\r\n", written);
}

std::string LineClient::read_line() {
  std::string line;
  try {
    if (!in_->read_line(line)) throw std::runtime_error("the server closed the connection");
  } catch (const Glib::Error& e) {
    std::cerr << "LineClient: read from " << host_ << ":" << port_ << " failed: " << e.what() << "\n";
    throw;
  }
  return line;
}

// A line that does arrive is consumed and lost.
bool LineClient::at_end() {
  std::string line;
  try {
    return !in_->read_line(line);
  } catch (const Glib::Error&) {
    return true;  // reset by the peer
  }
}

std::vector<std::string> LineClient::imap(const std::string& tag, const std::string& command) {
  send_line(tag + " " + command);
  std::vector<std::string> lines;
  for (;;) {
    lines.push_back(read_line());
    // The space is part of the match: with tag "a1", "a1 OK" ends the loop but "a10 OK" does not.
    if (lines.back().compare(0, tag.size() + 1, tag + " ") == 0) return lines;
  }
}

std::vector<std::string> LineClient::smtp_reply() {
  std::vector<std::string> lines;
  // "250-SIZE" continues and "250 OK" ends the reply; the size test keeps index 3 in range.
  do {
    lines.push_back(read_line());
  } while (lines.back().size() > 3 && lines.back()[3] == '-');
  return lines;
}

std::vector<std::string> LineClient::smtp(const std::string& command) {
  send_line(command);
  return smtp_reply();
}

bool any_line_has(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

std::string base64(const std::string& bytes) { return Glib::Base64::encode(bytes); }

}  // namespace Halcyra::Test
