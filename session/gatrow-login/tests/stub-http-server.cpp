/*
 * Serves canned replies from a threaded socket service: the constructor binds and starts it, and
 * on_run handles each connection on a worker thread, looking the request's path up in the shared
 * State. The test's thread and the workers meet there, under a mutex that guards the reply map and
 * the request log. A reply must be set before the client asks for its path, or the answer is 404.
 * The destructor cancels the token in State, which ends reads that would otherwise block.
 */
#include "stub-http-server.h"

#include <mutex>
#include <stdexcept>

#include "common/printf.h"

struct StubHttpServer::State {
  explicit State(GTlsCertificate* c) : certificate(c ? G_TLS_CERTIFICATE(g_object_ref(c)) : nullptr) {}
  ~State() {
    g_object_unref(stop);
    if (certificate) g_object_unref(certificate);
  }
  std::mutex mutex;
  std::map<std::string, Reply> replies;
  std::vector<std::string> requests;
  GCancellable* stop = g_cancellable_new();
  GTlsCertificate* certificate;
};

StubHttpServer::StubHttpServer(GTlsCertificate* certificate)
    : tls_(certificate != nullptr), state_(new State(certificate)) {
  // At most eight connections are served at once, and a hanging reply occupies one of those
  // threads until it ends.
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
    g_object_unref(service_);
    // The signal's destroy notify, which otherwise frees the state, is not connected yet, and a
    // throwing constructor never reaches the destructor.
    delete state_;
    throw std::runtime_error("the stub HTTP server cannot listen: " + message);
  }
  // Binding to port 0 lets the system choose, so the real port is known only from the bound
  // address.
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // Every connection holds the service; the state goes with the service's last reference.
  g_signal_connect_data(service_, "run", G_CALLBACK(&StubHttpServer::on_run), state_,
                        [](gpointer state, GClosure*) { delete static_cast<State*>(state); }, GConnectFlags(0));
  g_socket_service_start(service_);
}

StubHttpServer::~StubHttpServer() {
  // Cancelled first, while this object still holds the service: the unref below may be the last
  // one and free state_.
  g_cancellable_cancel(state_->stop);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

void StubHttpServer::set_reply(const std::string& path, Reply reply) {
  std::lock_guard lock(state_->mutex);
  state_->replies[path] = std::move(reply);
}

std::string StubHttpServer::url(const std::string& path) const {
  return Halcyra::format("%s://127.0.0.1:%u%s", tls_ ? "https" : "http", unsigned(port_), path.c_str());
}

std::vector<std::string> StubHttpServer::requests() {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

gboolean StubHttpServer::on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                                gpointer data) {
  auto* self = static_cast<State*>(data);
  GIOStream* stream = G_IO_STREAM(g_object_ref(connection));
  if (self->certificate) {
    // The TLS stream holds its own reference to the connection, so either way one reference is
    // left to drop at the end.
    GIOStream* tls = g_tls_server_connection_new(stream, self->certificate, nullptr);
    g_object_unref(stream);
    if (!tls) return TRUE;
    stream = tls;
  }
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(stream));
  g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_ANY);
  gchar* request_line = g_data_input_stream_read_line(in, nullptr, self->stop, nullptr);
  std::string path;
  if (request_line) {
    const std::string line = request_line;
    g_free(request_line);
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so substr(4, 2) gives "/a". Without a
    // second space the path runs to the end of the line.
    if (first != std::string::npos) path = line.substr(first + 1, second - first - 1);
    // The headers, up to the empty line.
    while (gchar* header = g_data_input_stream_read_line(in, nullptr, self->stop, nullptr)) {
      const bool end = header[0] == '\0';
      g_free(header);
      if (end) break;
    }
  }
  Reply reply;
  reply.status = 404;
  {
    // The reply is copied out under the lock, so a slow or hanging answer does not block
    // set_reply() or requests().
    std::lock_guard lock(self->mutex);
    if (!path.empty()) self->requests.push_back(path);
    if (auto it = self->replies.find(path); it != self->replies.end()) reply = it->second;
  }
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  if (reply.hang) {
    // Until the client gives up or the server stops.
    char byte;
    // Bytes are discarded; end of stream gives 0 and cancellation gives -1, and both end the loop.
    while (g_input_stream_read(G_INPUT_STREAM(in), &byte, 1, self->stop, nullptr) > 0) {
    }
  } else if (!path.empty()) {
    std::string response = Halcyra::format("HTTP/1.1 %u Stub\r\nContent-Length: %zu\r\nConnection: close\r\n",
                                           reply.status, reply.body.size());
    for (const auto& header : reply.headers) response += header + "\r\n";
    response += "\r\n" + reply.body;
    g_output_stream_write_all(out, response.data(), response.size(), nullptr, self->stop, nullptr);
  }
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(in);
  g_object_unref(stream);
  return TRUE;
}
