#pragma once
// Closing a connection's stream, gracefully where its connection asks for it (a TCP connection with
// graceful-disconnect set): the sending side is shut down and the peer's own close awaited before the
// stream closes. GLib's own graceful close (2.74) keeps a reference to its task for good once the peer
// has closed, and with it the connection, its socket and its streams; this one takes the same steps
// and leaves nothing behind.
#include <giomm/cancellable.h>
#include <giomm/iostream.h>

#include "common/task.h"

namespace Mirel {

// Raises the close's error; a cancellation ends the wait for the peer, and the close fails as
// cancelled, as GIO's own does.
Halcyra::Task<void> close_stream_async(Glib::RefPtr<Gio::IOStream> stream,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {});

}  // namespace Mirel
