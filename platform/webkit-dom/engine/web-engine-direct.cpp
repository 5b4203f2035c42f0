/*
 * Reports the engine as always loaded, so neither task waits for anything.
 */
#include "platform/webkit-dom/engine/web-engine.h"

namespace WebKitDom {

bool engine_loaded() { return true; }

// An already cancelled cancellable raises no error here.
Halcyra::Task<void> load_engine_async(Glib::RefPtr<Gio::Cancellable>) { co_return; }

Halcyra::Task<void> stop_loading_ahead_async() { co_return; }

}  // namespace WebKitDom
