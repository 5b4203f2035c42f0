#include "mail/engine/smtp/smtp-client-connection.h"

#include <gio/gio.h>
#include <giomm/error.h>
#include <giomm/inetsocketaddress.h>
#include <giomm/resolver.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/common/stream-close.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"
#include "mail/engine/smtp/detail/line-reader.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/smtp/smtp-log.h"
#include "mail/engine/util/util-stream.h"

namespace Mirel::Smtp {

namespace {

std::string trimmed(const std::string& text) {
  const char* ws = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(ws);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

// The buffer's bytes without copying where it lends them; `hold` keeps a block alive otherwise.
std::span<const uint8_t> bytes_of(const Memory::Buffer& buffer, Glib::RefPtr<const Glib::Bytes>& hold) {
  if (auto lender = dynamic_cast<const Memory::UnownedBytesBuffer*>(&buffer))
    return lender->to_unowned_uint8_array();
  hold = buffer.get_bytes();
  gsize size = 0;
  auto data = static_cast<const uint8_t*>(hold->get_data(size));
  return {data, size};
}

// Lines end at CRLF, CR or LF; each goes out with CRLF, a leading "." doubled (RFC 5321 4.5.2).
std::string to_network_form(std::span<const uint8_t> data) {
  std::string out;
  out.reserve(data.size() + data.size() / 32 + 2);
  size_t i = 0;
  while (i < data.size()) {
    size_t end = i;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
    if (end > i && data[i] == '.') out += '.';
    out.append(reinterpret_cast<const char*>(data.data()) + i, end - i);
    out += "\r\n";
    if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return out;
}

}  // namespace

ClientConnection::ClientConnection(std::shared_ptr<ServerEndpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

ClientConnection::~ClientConnection() = default;

bool ClientConnection::is_encrypted() const {
  if (!stream_) return false;
  GIOStream* stream = stream_->gobj();
  if (G_IS_TCP_WRAPPER_CONNECTION(stream))
    stream = g_tcp_wrapper_connection_get_base_io_stream(G_TCP_WRAPPER_CONNECTION(stream));
  return G_IS_TLS_CONNECTION(stream);
}

bool ClientConnection::remote_is_loopback() const {
  if (!socket_) return false;
  try {
    auto inet = Glib::RefPtr<Gio::InetSocketAddress>::cast_dynamic(socket_->get_remote_address());
    return inet && inet->get_address()->get_is_loopback();
  } catch (const Glib::Error&) {
    return false;
  }
}

void ClientConnection::check_connected() const {
  if (!stream_) raise(Error::NO_CONNECTION, Halcyra::format("Not connected to %s", to_string().c_str()));
}

void ClientConnection::set_data_streams(Glib::RefPtr<Gio::IOStream> stream) {
  if (reader_ && reader_->buffered() > 0) {
    // Bytes the server sent before the switch were not protected by it; they are never read as if
    // they had come over the new stream.
    HLOG_DEBUG("[%s] Discarding %zu bytes read ahead of the stream switch", to_string().c_str(),
               reader_->buffered());
  }
  stream_ = std::move(stream);
  reader_ = std::make_unique<detail::LineReader>(stream_->get_input_stream(), max_reply_line_length_);
  out_ = stream_->get_output_stream();
}

Halcyra::Task<std::string> ClientConnection::read_line_async(CancellableRef cancellable) {
  std::optional<std::string> line;
  try {
    auto peer = to_string();
    line = co_await reader_->read_line_async(peer, cancellable);
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e)) stream_failed_ = true;
    throw;
  }
  if (!line || line->empty()) {
    stream_failed_ = true;
    throw Gio::Error(Gio::Error::CLOSED,
                     Halcyra::format("End of stream detected on %s", to_string().c_str()));
  }
  co_return std::move(*line);
}

Halcyra::Task<std::vector<ResponseLine>> ClientConnection::recv_response_lines_async(
    CancellableRef cancellable) {
  check_connected();
  std::vector<ResponseLine> lines;
  for (;;) {
    if (lines.size() >= max_reply_lines_)
      raise(Error::MALFORMED,
            Halcyra::format("Reply of more than %zu lines from %s", max_reply_lines_, to_string().c_str()));
    lines.push_back(ResponseLine::deserialize(co_await read_line_async(cancellable)));
    if (!lines.back().get_continued()) break;
  }
  co_return lines;
}

Halcyra::Task<Response> ClientConnection::recv_response_async(CancellableRef cancellable) {
  Response response(co_await recv_response_lines_async(cancellable));
  SMTP_LOG_NETWORK("[%s] SMTP Response: %s", to_string().c_str(), response.to_string().c_str());
  co_return response;
}

Halcyra::Task<void> ClientConnection::write_async(std::string bytes, CancellableRef cancellable) {
  try {
    co_await Stream::write_string_async(out_, std::move(bytes), cancellable);
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e)) stream_failed_ = true;
    throw;
  }
}

Halcyra::Task<void> ClientConnection::send_request_async(Request request, CancellableRef cancellable) {
  check_connected();
  SMTP_LOG_NETWORK("[%s] SMTP Request: %s", to_string().c_str(), request.to_string().c_str());
  std::string line = request.serialize();
  line.append("\r\n");
  co_await write_async(std::move(line), cancellable);
}

Halcyra::Task<Response> ClientConnection::transaction_async(Request request, CancellableRef cancellable) {
  co_await send_request_async(std::move(request), cancellable);
  co_return co_await recv_response_async(cancellable);
}

Halcyra::Task<std::optional<Greeting>> ClientConnection::connect_async(CancellableRef cancellable) {
  if (stream_) {
    HLOG_DEBUG("Already connected to %s", to_string().c_str());
    co_return std::nullopt;
  }
  auto socket = co_await endpoint_->connect_async(cancellable);
  // Every write is a whole command or the end of the data, and a reply is awaited after it: holding a
  // small write back for an acknowledgement the server delays only adds latency.
  try {
    if (auto s = socket->get_socket()) s->set_option(IPPROTO_TCP, TCP_NODELAY, 1);
  } catch (const Glib::Error&) {
    // Not a TCP socket: nothing to tune.
  }
  socket_ = socket;
  stream_failed_ = false;
  reader_.reset();
  set_data_streams(socket);
  Greeting greeting(co_await recv_response_lines_async(cancellable));
  SMTP_LOG_NETWORK("[%s] SMTP Greeting: %s", to_string().c_str(), greeting.to_string().c_str());
  co_return greeting;
}

Halcyra::Task<Response> ClientConnection::say_hello_async(CancellableRef cancellable) {
  check_connected();
  auto inet_socket = Glib::RefPtr<Gio::InetSocketAddress>::cast_dynamic(socket_->get_local_address());
  if (!inet_socket) throw Gio::Error(Gio::Error::NOT_SUPPORTED, "Local address is not an internet address");
  auto address = inet_socket->get_address();

  std::string name;
  if (!address->get_is_link_local() && !address->get_is_loopback() && !address->get_is_site_local()) {
    auto resolver = Gio::Resolver::get_default();
    try {
      auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        resolver->lookup_by_address_async(address, slot, cancellable);
      });
      name = resolver->lookup_by_address_finish(result);
    } catch (const Glib::Error& e) {
      if (Halcyra::is_cancelled(e)) throw;
      HLOG_DEBUG("[%s] Unable to lookup local address for %s: %s", to_string().c_str(),
                 address->to_string().c_str(), e.what().c_str());
    }
  }

  auto ehlo = name.empty() ? EhloRequest::for_local_address(address) : EhloRequest(name);
  Response reply = co_await transaction_async(ehlo, cancellable);
  if (reply.get_code().is_success_completed()) {
    auto capabilities = std::make_shared<Capabilities>();
    capabilities->add_ehlo_response(reply);
    capabilities_ = std::move(capabilities);
    co_return reply;
  }

  const std::string ehlo_text = trimmed(reply.to_string());
  auto helo = name.empty() ? HeloRequest::for_local_address(address) : HeloRequest(name);
  Response helo_reply = co_await transaction_async(helo, cancellable);
  if (helo_reply.get_code().is_success_completed()) co_return helo_reply;
  raise(Error::SERVER_REFUSED, Halcyra::format("Refused service: \"%s\" and \"%s\"", ehlo_text.c_str(),
                                               trimmed(helo_reply.to_string()).c_str()));
}

Halcyra::Task<Response> ClientConnection::establish_connection_async(CancellableRef cancellable) {
  check_connected();
  Response reply = co_await say_hello_async(cancellable);

  const bool offered = capabilities_ && capabilities_->has_capability("starttls");
  AttemptStarttls decision = endpoint_->attempt_starttls(offered);
  // A server that offers STARTTLS gets it even where the endpoint did not ask: nothing that follows,
  // credentials least of all, needs to cross the network in clear.
  if (decision == AttemptStarttls::NO && offered && !is_encrypted()) decision = AttemptStarttls::YES;

  switch (decision) {
    case AttemptStarttls::NO:
      co_return reply;
    case AttemptStarttls::HALT:
      raise(Error::STARTTLS_UNAVAILABLE,
            Halcyra::format("STARTTLS not available for %s", to_string().c_str()));
    case AttemptStarttls::YES:
      break;
  }

  // The request and its reply are not cancellable: a half-done STARTTLS leaves the stream unusable.
  Request request(Command::STARTTLS);
  Response starttls = co_await transaction_async(request, {});
  if (!starttls.get_code().is_starttls_ready())
    raise(Error::TLS_UPGRADE_FAILED,
          Halcyra::format("STARTTLS failed: %s", trimmed(starttls.to_string()).c_str()));

  Glib::RefPtr<Gio::TlsClientConnection> tls;
  try {
    tls = co_await endpoint_->starttls_handshake_async(stream_, cancellable);
  } catch (...) {
    // Whatever stopped it, a half-done handshake leaves the stream fit for nothing, QUIT included.
    stream_failed_ = true;
    throw;
  }
  set_data_streams(tls);
  co_return co_await say_hello_async(cancellable);
}

Halcyra::Task<Response> ClientConnection::authenticate_async(
    std::shared_ptr<const Authenticator> authenticator, CancellableRef cancellable) {
  check_connected();
  if (!is_encrypted() && !allow_cleartext_auth_ && !(cleartext_auth_to_loopback_ && remote_is_loopback()))
    raise(Error::STARTTLS_UNAVAILABLE, Halcyra::format("STARTTLS not available for %s", to_string().c_str()));

  Request initial = authenticator->initiate();
  Response reply = co_await transaction_async(initial, cancellable);
  SMTP_LOG_NETWORK("[%s] Initiated SMTP %s authentication", to_string().c_str(),
                   authenticator->to_string().c_str());

  int step = 0;
  while (reply.get_code().is_success_intermediate()) {
    auto answer = authenticator->challenge(step++, reply);
    const std::string text = answer ? answer->to_string() : std::string();
    const bool cancelling = text.empty();
    std::string line;
    line.reserve(text.size() + 3);
    line.append(cancelling ? std::string_view("*")
                           : std::string_view(text));  // "*" ends the exchange (RFC 4954)
    line.append("\r\n");
    SMTP_LOG_NETWORK("[%s] SMTP AUTH Challenge recvd", to_string().c_str());
    co_await write_async(std::move(line), cancellable);
    reply = co_await recv_response_async(cancellable);
    // A server that keeps challenging after the exchange was called off would keep us here forever.
    if (cancelling && reply.get_code().is_success_intermediate())
      reply.throw_error(Halcyra::format("%s authentication not ended by %s",
                                        authenticator->to_string().c_str(), to_string().c_str()));
  }
  co_return reply;
}

Halcyra::Task<Response> ClientConnection::send_data_async(std::shared_ptr<const Memory::Buffer> buffer,
                                                          bool already_network, CancellableRef cancellable) {
  check_connected();
  Request request(Command::DATA);
  Response reply = co_await transaction_async(request, cancellable);
  if (!reply.get_code().is_start_data()) co_return reply;

  SMTP_LOG_NETWORK("[%s] SMTP Data: <%ldb>", to_string().c_str(), long(buffer->get_size()));
  Glib::RefPtr<const Glib::Bytes> hold;
  const auto data = bytes_of(*buffer, hold);
  bool ends_with_line_break;
  if (already_network) {
    try {
      co_await Stream::write_all_async(out_, buffer, cancellable);
    } catch (const Glib::Error& e) {
      if (!Halcyra::is_cancelled(e)) stream_failed_ = true;
      throw;
    }
    ends_with_line_break =
        data.empty() || (data.size() >= 2 && data[data.size() - 2] == '\r' && data.back() == '\n');
  } else {
    auto network = to_network_form(data);
    co_await write_async(std::move(network), cancellable);
    ends_with_line_break = true;
  }
  // The end marker is CRLF "." CRLF, and data that already ends with CRLF supplies the first CRLF.
  std::string end_marker = ends_with_line_break ? ".\r\n" : "\r\n.\r\n";
  co_await write_async(std::move(end_marker), cancellable);
  co_return co_await recv_response_async(cancellable);
}

Halcyra::Task<Response> ClientConnection::quit_async(CancellableRef cancellable) {
  capabilities_.reset();
  Request request(Command::QUIT);
  co_return co_await transaction_async(request, cancellable);
}

Halcyra::Task<bool> ClientConnection::disconnect_async(CancellableRef cancellable) {
  if (!stream_) co_return false;
  auto stream = std::move(stream_);
  stream_.reset();
  Halcyra::Task<void> closing = close_stream_async(stream, cancellable);
  co_await std::move(closing);
  co_return true;
}

}  // namespace Mirel::Smtp
