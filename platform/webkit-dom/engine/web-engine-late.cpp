#include <dlfcn.h>
#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/webkit-dom/engine/web-engine.h"

// The tables of the generated stubs (make-engine-stubs.cmake).
extern "C" {
extern const unsigned halcyra_engine_count;
extern const unsigned halcyra_engine_library_count;
extern void* halcyra_engine_slots[];
extern const char* const halcyra_engine_names[];
extern const char* const halcyra_engine_sonames[];
extern const unsigned char halcyra_engine_owners[];
// Called by a stub's first call, with the caller's arguments saved: the function's address.
__attribute__((visibility("hidden"))) void* halcyra_engine_resolve(unsigned index);
}

namespace {

constexpr unsigned kMaxLibraries = 4;
std::once_flag opened;
void* handles[kMaxLibraries];
std::atomic<bool> loaded{false};

void open_libraries() {
  if (halcyra_engine_library_count > kMaxLibraries) HLOG_FATAL("Too many web engine libraries");
  const gint64 start = g_get_monotonic_time();
  for (unsigned i = 0; i < halcyra_engine_library_count; ++i) {
    // Global: the toolkit finds the engine's types by name, and its libraries each other's symbols.
    handles[i] = dlopen(halcyra_engine_sonames[i], RTLD_NOW | RTLD_GLOBAL);
    if (!handles[i]) HLOG_FATAL("Unable to load the web engine: %s", dlerror());
  }
  HLOG_DEBUG("Loaded the web engine in %lld ms",
             static_cast<long long>((g_get_monotonic_time() - start) / 1000));
  loaded.store(true, std::memory_order_release);
}

}  // namespace

void* halcyra_engine_resolve(unsigned index) {
  if (index >= halcyra_engine_count) HLOG_FATAL("No web engine function %u", index);
  std::call_once(opened, open_libraries);
  void* address = dlsym(handles[halcyra_engine_owners[index]], halcyra_engine_names[index]);
  if (!address) HLOG_FATAL("The web engine has no %s: %s", halcyra_engine_names[index], dlerror());
  __atomic_store_n(&halcyra_engine_slots[index], address, __ATOMIC_RELEASE);
  return address;
}

namespace WebKitDom {

bool engine_loaded() { return loaded.load(std::memory_order_acquire); }

Halcyra::Task<void> load_engine_async() {
  if (engine_loaded()) co_return;
  // On the main loop, once it is idle: the engine's constructors run under the loader's lock, and
  // a worker holding it deadlocks against GIO loading a module (the TLS backend at a first connection)
  // on another thread.
  co_await Halcyra::idle(G_PRIORITY_LOW);
  std::call_once(opened, open_libraries);
}

}  // namespace WebKitDom
