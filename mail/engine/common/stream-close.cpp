#include "mail/engine/common/stream-close.h"

#include <gio/gio.h>

#include <coroutine>
#include <memory>

#include "common/awaiters.h"

namespace Mirel {

namespace {

// Resumes once the socket has something to read (or its peer's end, or an error), or the
// cancellable is cancelled. The source holds the waiter until it fires, so a frame whose main loop
// stops turning stays reachable rather than lost.
class SocketReadable {
 public:
  SocketReadable(GSocket* socket, GCancellable* cancellable) : socket_(socket), cancellable_(cancellable) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    GSource* source =
        g_socket_create_source(socket_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), cancellable_);
    g_source_set_callback(source, G_SOURCE_FUNC(&SocketReadable::ready), new std::coroutine_handle<>(waiter),
                          [](gpointer data) { delete static_cast<std::coroutine_handle<>*>(data); });
    g_source_attach(source, Halcyra::detail::iteration_context(nullptr));
    g_source_unref(source);
  }
  void await_resume() const noexcept {}

 private:
  static gboolean ready(GSocket*, GIOCondition, gpointer data) {
    Halcyra::resume_later(*static_cast<std::coroutine_handle<>*>(data), G_PRIORITY_DEFAULT);
    return G_SOURCE_REMOVE;
  }
  GSocket* socket_;
  GCancellable* cancellable_;
};

// What the peer still sends is read and dropped until its end: only then has it seen everything
// this side sent, the last reply's acknowledgement included.
Halcyra::Task<void> await_peer_close(GSocket* socket, Glib::RefPtr<Gio::Cancellable> cancellable) {
  GCancellable* c = cancellable ? cancellable->gobj() : nullptr;
  if (!g_socket_shutdown(socket, FALSE, TRUE, nullptr)) co_return;
  char buffer[1024];
  for (;;) {
    co_await SocketReadable(socket, c);
    if (g_cancellable_is_cancelled(c)) co_return;
    GError* error = nullptr;
    const gssize got = g_socket_receive_with_blocking(socket, buffer, sizeof buffer, FALSE, c, &error);
    if (got == 0) co_return;
    if (got < 0) {
      const bool again = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_error_free(error);
      if (!again) co_return;
    }
  }
}

}  // namespace

Halcyra::Task<void> close_stream_async(Glib::RefPtr<Gio::IOStream> stream,
                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  GIOStream* ios = stream->gobj();
  if (G_IS_TCP_CONNECTION(ios) && g_tcp_connection_get_graceful_disconnect(G_TCP_CONNECTION(ios))) {
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(ios), FALSE);
    if (!cancellable || !cancellable->is_cancelled()) {
      GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(ios));
      Halcyra::Task<void> peer_closed = await_peer_close(socket, cancellable);
      co_await std::move(peer_closed);
    }
  }
  GCancellable* c = cancellable ? cancellable->gobj() : nullptr;
  auto result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_io_stream_close_async(ios, G_PRIORITY_DEFAULT, c, callback, data);
  });
  GError* error = nullptr;
  if (!g_io_stream_close_finish(ios, result->gobj(), &error)) Glib::Error::throw_exception(error);
}

}  // namespace Mirel
