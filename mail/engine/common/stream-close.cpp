#include "mail/engine/common/stream-close.h"

#include <gio/gio.h>

#include <coroutine>
#include <memory>

#include "common/awaiters.h"
#include "common/time-scale.h"

namespace Mirel {

namespace {

// How long a graceful close waits for the peer's own close: a peer that never closes (or a socket
// another owner closed under the wait) must not hold the connection, and its user, for good.
constexpr uint64_t PEER_CLOSE_WAIT_MS = 5000;

// Resumes once the socket has something to read (or its peer's end, or an error), the cancellable
// is cancelled, or `timeout_ms` of real time has passed. The two sources hold the
// waiter until both are gone, so a frame whose main loop stops turning stays reachable rather than
// lost.
class SocketReadable {
 public:
  SocketReadable(GSocket* socket, GCancellable* cancellable, uint64_t timeout_ms)
      : socket_(socket), cancellable_(cancellable), timeout_ms_(timeout_ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto* wait = new Wait{waiter};
    // A descriptor closed under the wait polls as invalid: that ends the wait too.
    wait->readable =
        g_socket_create_source(socket_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL), cancellable_);
    g_source_set_callback(wait->readable, G_SOURCE_FUNC(&SocketReadable::readable), wait, &Wait::release);
    wait->timer = g_timeout_source_new(guint(timeout_ms_));
    g_source_set_callback(wait->timer, &SocketReadable::timed_out, wait, &Wait::release);
    GMainContext* context = Halcyra::detail::iteration_context(nullptr);
    g_source_attach(wait->readable, context);
    g_source_attach(wait->timer, context);
  }
  void await_resume() const noexcept {}

 private:
  struct Wait {
    std::coroutine_handle<> waiter;
    GSource* readable = nullptr;
    GSource* timer = nullptr;
    int sources = 2;
    static void release(gpointer data) {
      auto* wait = static_cast<Wait*>(data);
      if (--wait->sources == 0) {
        g_source_unref(wait->readable);
        g_source_unref(wait->timer);
        delete wait;
      }
    }
    // Only the first of the two fires: the other, destroyed here, is never dispatched. The last
    // destroy frees this record.
    void fire() {
      Halcyra::resume_later(waiter, G_PRIORITY_DEFAULT);
      GSource* const both[] = {readable, timer};
      for (GSource* source : both) g_source_destroy(source);
    }
  };
  static gboolean readable(GSocket*, GIOCondition, gpointer data) {
    static_cast<Wait*>(data)->fire();
    return G_SOURCE_REMOVE;
  }
  static gboolean timed_out(gpointer data) {
    static_cast<Wait*>(data)->fire();
    return G_SOURCE_REMOVE;
  }
  GSocket* socket_;
  GCancellable* cancellable_;
  uint64_t timeout_ms_;
};

// What the peer still sends is read and dropped until its end: only then has it seen everything
// this side sent, the last reply's acknowledgement included. The wait ends as well when the socket
// is closed under it (a TLS connection that failed closes the one it wrapped when it goes) and after
// PEER_CLOSE_WAIT_MS in all.
Halcyra::Task<void> await_peer_close(GSocket* socket, Glib::RefPtr<Gio::Cancellable> cancellable) {
  GCancellable* c = cancellable ? cancellable->gobj() : nullptr;
  if (!g_socket_shutdown(socket, FALSE, TRUE, nullptr)) co_return;
  const gint64 until = g_get_monotonic_time() + gint64(Halcyra::scaled_ms(PEER_CLOSE_WAIT_MS)) * 1000;
  char buffer[1024];
  for (;;) {
    const gint64 left_us = until - g_get_monotonic_time();
    // A closed socket's source would never fire.
    if (left_us <= 0 || g_socket_is_closed(socket)) co_return;
    co_await SocketReadable(socket, c, uint64_t(left_us / 1000) + 1);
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
