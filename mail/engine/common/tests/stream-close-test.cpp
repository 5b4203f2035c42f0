#include "mail/engine/common/stream-close.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/awaiters.h"
#include "common/time-scale.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// A TCP connection to a peer on a thread of its own, which reads until this side's end, notes it, and
// only then closes its own side (as a mail server does); or, silent, keeps its side open until the
// case lets it go (as a hung or hostile server would).
struct Peer {
  Owned<GSocketListener> listener{g_socket_listener_new()};
  Owned<GCancellable> release{g_cancellable_new()};
  std::thread thread;
  bool saw_end_first = false;
  uint16_t port = 0;

  explicit Peer(bool silent = false) {
    port = g_socket_listener_add_any_inet_port(listener.get(), nullptr, nullptr);
    thread = std::thread([this, silent] {
      Owned<GSocketConnection> accepted(g_socket_listener_accept(listener.get(), nullptr, nullptr, nullptr));
      if (!accepted) return;
      GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(accepted.get()));
      char buffer[64];
      while (g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr) > 0) {
      }
      saw_end_first = true;
      // Blocks until the case lets it go.
      if (silent) g_input_stream_read(in, buffer, sizeof buffer, release.get(), nullptr);
      g_io_stream_close(G_IO_STREAM(accepted.get()), nullptr, nullptr);
    });
  }
  ~Peer() {
    g_cancellable_cancel(release.get());
    thread.join();
  }
};

// A graceful close shuts this side down, waits for the peer's close and then closes; afterwards
// nothing holds the connection any more (GLib's own graceful close keeps it for good). A plain close
// does not wait, and a cancelled one ends at once as cancelled.
TEST(StreamClose, GracefulCloseWaitsForThePeerAndLetsTheConnectionGo) {
  Gio::init();
  const struct {
    bool graceful;
    bool cancelled;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graceful ? (c.cancelled ? "graceful, cancelled" : "graceful") : "plain");
    Peer peer;
    Owned<GSocketClient> client(g_socket_client_new());
    GSocketConnection* raw =
        g_socket_client_connect_to_host(client.get(), "127.0.0.1", peer.port, nullptr, nullptr);
    ASSERT_TRUE(raw);
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(raw), c.graceful);
    GWeakRef gone;
    g_weak_ref_init(&gone, raw);
    {
      auto stream = Glib::wrap(G_IO_STREAM(raw));
      auto cancellable = Gio::Cancellable::create();
      if (c.cancelled) cancellable->cancel();
      try {
        run_task(close_stream_async(stream, cancellable));
        EXPECT_FALSE(c.cancelled);
        EXPECT_TRUE(g_io_stream_is_closed(stream->gobj()));
      } catch (const Glib::Error& error) {
        EXPECT_TRUE(c.cancelled && Halcyra::is_cancelled(error)) << error.what();
      }
      if (c.graceful && !c.cancelled) {
        EXPECT_TRUE(peer.saw_end_first);
      }
    }
    // A late callback of the close would hold the connection for a turn or two of the loop.
    EXPECT_TRUE(run_until([&] {
      GObject* still = static_cast<GObject*>(g_weak_ref_get(&gone));
      if (still) g_object_unref(still);
      return still == nullptr;
    }));
    g_weak_ref_clear(&gone);
  }
}

// A graceful close ends though the peer never closes: after its wait at the latest, or at once when
// another owner closes the socket under it (a failed TLS connection closes the one it wrapped when
// it goes). Either way the stream ends closed.
TEST(StreamClose, AGracefulCloseEndsThoughThePeerNeverCloses) {
  Gio::init();
  // The wait for the peer is then well under the case's own time-out.
  Halcyra::set_time_scale(0.01);
  for (const bool closed_under : {false, true}) {
    SCOPED_TRACE(closed_under ? "the socket closed under the wait" : "the peer silent");
    Peer peer(/*silent=*/true);
    Owned<GSocketClient> client(g_socket_client_new());
    GSocketConnection* raw =
        g_socket_client_connect_to_host(client.get(), "127.0.0.1", peer.port, nullptr, nullptr);
    ASSERT_TRUE(raw);
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(raw), TRUE);
    auto stream = Glib::wrap(G_IO_STREAM(raw));
    GSocket* socket = g_socket_connection_get_socket(raw);
    if (closed_under) {
      // Closed once the wait has begun: the close's first step runs before the loop turns.
      g_idle_add_once([](gpointer socket) { g_socket_close(G_SOCKET(socket), nullptr); }, socket);
    }
    try {
      run_task(close_stream_async(stream), 10000);
    } catch (const Glib::Error& error) {
      // The stream's own close may find the socket closed already.
      EXPECT_TRUE(closed_under) << error.what();
    }
    EXPECT_TRUE(g_socket_is_closed(socket));
  }
  Halcyra::set_time_scale(1.0);
}

}  // namespace
}  // namespace Mirel
