#include "stub-http-server.h"

#include <stdexcept>

#include "common/printf.h"

StubHttpServer::StubHttpServer(GTlsCertificate* certificate)
    : certificate_(certificate ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : nullptr) {
  service_ = g_threaded_socket_service_new(8);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(address);
  if (!ok) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("the stub HTTP server cannot listen: " + message);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_signal_connect(service_, "run", G_CALLBACK(&StubHttpServer::on_run), this);
  g_socket_service_start(service_);
}

StubHttpServer::~StubHttpServer() {
  g_cancellable_cancel(stop_);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  // Dropping the last reference waits for the connection threads to end.
  g_object_unref(service_);
  g_object_unref(stop_);
  if (certificate_) g_object_unref(certificate_);
}

void StubHttpServer::set_reply(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string StubHttpServer::url(const std::string& path) const {
  return Halcyra::format("%s://127.0.0.1:%u%s", certificate_ ? "https" : "http", unsigned(port_), path.c_str());
}

std::vector<std::string> StubHttpServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

gboolean StubHttpServer::on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                                gpointer data) {
  auto* self = static_cast<StubHttpServer*>(data);
  GIOStream* stream = G_IO_STREAM(g_object_ref(connection));
  if (self->certificate_) {
    GIOStream* tls = g_tls_server_connection_new(stream, self->certificate_, nullptr);
    g_object_unref(stream);
    if (!tls) return TRUE;
    stream = tls;
  }
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(stream));
  g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_ANY);
  gchar* request_line = g_data_input_stream_read_line(in, nullptr, self->stop_, nullptr);
  std::string path;
  if (request_line) {
    const std::string line = request_line;
    g_free(request_line);
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    if (first != std::string::npos) path = line.substr(first + 1, second - first - 1);
    // The headers, up to the empty line.
    while (gchar* header = g_data_input_stream_read_line(in, nullptr, self->stop_, nullptr)) {
      const bool end = header[0] == '\0';
      g_free(header);
      if (end) break;
    }
  }
  Reply reply;
  reply.status = 404;
  {
    std::lock_guard lock(self->mutex_);
    if (!path.empty()) self->requests_.push_back(path);
    if (auto it = self->replies_.find(path); it != self->replies_.end()) reply = it->second;
  }
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  if (reply.hang) {
    // Until the client gives up or the server stops.
    char byte;
    while (g_input_stream_read(G_INPUT_STREAM(in), &byte, 1, self->stop_, nullptr) > 0) {
    }
  } else if (!path.empty()) {
    std::string response = Halcyra::format("HTTP/1.1 %u Stub\r\nContent-Length: %zu\r\nConnection: close\r\n",
                                           reply.status, reply.body.size());
    for (const auto& header : reply.headers) response += header + "\r\n";
    response += "\r\n" + reply.body;
    g_output_stream_write_all(out, response.data(), response.size(), nullptr, self->stop_, nullptr);
  }
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(in);
  g_object_unref(stream);
  return TRUE;
}
