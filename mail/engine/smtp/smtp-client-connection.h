#pragma once
// One connection to an SMTP server through its endpoint: reads reply lines into typed replies,
// writes requests, and offers the exchanges the session strings together. One exchange at a time,
// on the main loop.
//
// Credentials are never sent over a plain connection, unless the server is on a loopback address or
// allow_cleartext_auth() was set from the account's settings; when the server offers STARTTLS the
// connection upgrades even where the endpoint does not ask for it.
#include <giomm/cancellable.h>
#include <giomm/iostream.h>
#include <giomm/socketconnection.h>

#include <memory>
#include <optional>
#include <string>

#include "common/task.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/smtp/server-endpoint.h"
#include "mail/engine/smtp/smtp-authenticator.h"
#include "mail/engine/smtp/smtp-capabilities.h"
#include "mail/engine/smtp/smtp-greeting.h"
#include "mail/engine/smtp/smtp-request.h"
#include "mail/engine/smtp/smtp-response.h"

namespace Mirel::Smtp {

namespace detail {
class LineReader;
}

class ClientConnection {
 public:
  using CancellableRef = Glib::RefPtr<Gio::Cancellable>;

  explicit ClientConnection(std::shared_ptr<ServerEndpoint> endpoint);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  bool is_connected() const { return bool(stream_); }
  // A read or write failed other than by cancelling (a time-out, a reset, the end of the stream):
  // the server is out of step, and a QUIT would only wait for an answer that is not coming.
  bool get_stream_failed() const { return stream_failed_; }
  // Of the last successful EHLO; null before one and after QUIT.
  std::shared_ptr<const Capabilities> get_capabilities() const { return capabilities_; }
  const std::shared_ptr<ServerEndpoint>& get_endpoint() const { return endpoint_; }
  std::string to_string() const { return endpoint_->to_string(); }
  // The protocol runs over TLS (from the first byte or after STARTTLS).
  bool is_encrypted() const;

  // Longest reply line accepted, CRLF included (RFC 5321 section 4.5.3.1.5).
  size_t get_max_reply_line_length() const { return max_reply_line_length_; }
  void set_max_reply_line_length(size_t length) { max_reply_line_length_ = length; }
  // Lets AUTH go over a plain connection to a server that is not on loopback.
  // Most lines one reply may have; a server that never ends a reply is cut off there.
  size_t get_max_reply_lines() const { return max_reply_lines_; }
  void set_max_reply_lines(size_t lines) { max_reply_lines_ = lines; }
  bool get_allow_cleartext_auth() const { return allow_cleartext_auth_; }
  void set_allow_cleartext_auth(bool allow) { allow_cleartext_auth_ = allow; }
  // A server on a loopback address is reached without crossing the network, so AUTH may go in clear.
  bool get_cleartext_auth_to_loopback() const { return cleartext_auth_to_loopback_; }
  void set_cleartext_auth_to_loopback(bool allow) { cleartext_auth_to_loopback_ = allow; }

  // The greeting, or none when already connected.
  Halcyra::Task<std::optional<Greeting>> connect_async(CancellableRef cancellable = {});
  // Hello, STARTTLS when wanted or offered, hello again; the last hello reply.
  Halcyra::Task<Response> establish_connection_async(CancellableRef cancellable = {});
  // EHLO, falling back to HELO; the accepted reply.
  Halcyra::Task<Response> say_hello_async(CancellableRef cancellable = {});
  // The server's final reply of the exchange, success or not.
  Halcyra::Task<Response> authenticate_async(std::shared_ptr<const Authenticator> authenticator,
                                             CancellableRef cancellable = {});
  // DATA, then the buffer (already dot-stuffed with CRLF line ends when `already_network`), then the
  // end marker; the reply after the data, or the reply to DATA when that was not 354.
  Halcyra::Task<Response> send_data_async(std::shared_ptr<const Memory::Buffer> buffer, bool already_network,
                                          CancellableRef cancellable = {});
  Halcyra::Task<Response> transaction_async(Request request, CancellableRef cancellable = {});
  Halcyra::Task<void> send_request_async(Request request, CancellableRef cancellable = {});
  Halcyra::Task<Response> recv_response_async(CancellableRef cancellable = {});
  Halcyra::Task<Response> quit_async(CancellableRef cancellable = {});
  // True when a stream was closed, false when there was none.
  Halcyra::Task<bool> disconnect_async(CancellableRef cancellable = {});

 private:
  void check_connected() const;
  bool remote_is_loopback() const;
  void set_data_streams(Glib::RefPtr<Gio::IOStream> stream);
  Halcyra::Task<std::string> read_line_async(CancellableRef cancellable);
  Halcyra::Task<std::vector<ResponseLine>> recv_response_lines_async(CancellableRef cancellable);
  Halcyra::Task<void> write_async(std::string bytes, CancellableRef cancellable);

  std::shared_ptr<ServerEndpoint> endpoint_;
  std::shared_ptr<const Capabilities> capabilities_;
  Glib::RefPtr<Gio::SocketConnection> socket_;
  Glib::RefPtr<Gio::IOStream> stream_;
  std::unique_ptr<detail::LineReader> reader_;
  Glib::RefPtr<Gio::OutputStream> out_;
  size_t max_reply_line_length_ = 512;
  size_t max_reply_lines_ = 1000;
  bool stream_failed_ = false;
  bool allow_cleartext_auth_ = false;
  bool cleartext_auth_to_loopback_ = true;
};

}  // namespace Mirel::Smtp
