#pragma once
// When the web engine's libraries come into the process. The mail program links them late: they load
// with the first call into the engine (stubs stand in for its functions until then), so the program
// starts without them. Elsewhere they are linked as usual and are always in.
#include <giomm/cancellable.h>

#include "common/task.h"

namespace WebKitDom {

// True once the engine's libraries are in the process.
bool engine_loaded();
// Brings them in from idles of the caller's main loop, one library a turn, after the frames waiting to
// be drawn (the libraries without GLib below them on a worker). At once when they are in already; a
// second caller meanwhile waits for the first one's load. A caller whose `cancellable` is cancelled (on
// the main loop) stops waiting with the cancelled error, and the load goes on without it.
Halcyra::Task<void> load_engine_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
// For the program's exit: the load ahead takes no further step, and this ends once the step under way
// has, with its worker. A library loading on a worker when the process exits runs its constructors
// against the exit's destructors (a crash, or a hang in the loader). Loads nothing ahead after it.
Halcyra::Task<void> stop_loading_ahead_async();

}  // namespace WebKitDom
