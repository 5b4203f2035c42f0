#include <dlfcn.h>
#include <gio/gio.h>
#include <giomm/cancellable.h>
#include <link.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/webkit-dom/engine/gl-display-ahead.h"
#include "platform/webkit-dom/engine/library-prefetch.h"
#include "platform/webkit-dom/engine/web-engine.h"

// The tables of the generated stubs (make-engine-stubs.cmake).
extern "C" {
extern const unsigned halcyra_engine_count;
extern const unsigned halcyra_engine_library_count;
extern void* halcyra_engine_slots[];
extern const char* const halcyra_engine_names[];
extern const char* const halcyra_engine_sonames[];
extern const unsigned char halcyra_engine_owners[];
// What the libraries bring in with them, leaves first; plain: no GLib below it.
extern const unsigned halcyra_engine_dependency_count;
extern const char* const halcyra_engine_dependency_sonames[];
extern const unsigned char halcyra_engine_dependency_plain[];
// Called by a stub's first call, with the caller's arguments saved: the function's address.
__attribute__((visibility("hidden"))) void* halcyra_engine_resolve(unsigned index);
}

namespace {

constexpr unsigned kMaxLibraries = 4;
std::once_flag opened;
void* handles[kMaxLibraries];
std::atomic<bool> loaded{false};
// The load ahead under way, and who waits for its end; on the main loop only.
bool loading_ahead = false;
// Set at the program's exit: the load ahead takes no further step.
bool ahead_stopped = false;
class AheadAwaiter;
std::vector<AheadAwaiter*> ahead_waiters;

// A caller waiting for the load ahead. Its cancellable (cancelled on the main loop) lets it go before
// the load ends: it then resumes with the cancelled error, as every awaiter does, so its frame ends when
// its owner goes, whether the load ever ends or not (its idles do not run once the program's loop has
// stopped). Woken by the load's end or by the cancellation, whichever comes first, once.
class AheadAwaiter {
 public:
  // `until_end`: also when the engine is in already (a first call opened it), until the load ahead is over.
  explicit AheadAwaiter(Glib::RefPtr<Gio::Cancellable> cancellable, bool until_end = false)
      : cancellable_(std::move(cancellable)), until_end_(until_end) {}
  AheadAwaiter(const AheadAwaiter&) = delete;
  AheadAwaiter& operator=(const AheadAwaiter&) = delete;
  // A frame destroyed while it waits leaves no record for the load's end to wake.
  ~AheadAwaiter() {
    disconnect();
    std::erase(ahead_waiters, this);
  }

  bool await_ready() const noexcept {
    return !loading_ahead || (!until_end_ && loaded.load(std::memory_order_acquire)) ||
           (cancellable_ && cancellable_->is_cancelled());
  }
  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    ahead_waiters.push_back(this);
    if (cancellable_)
      cancel_id_ = g_signal_connect(cancellable_->gobj(), "cancelled", G_CALLBACK(&AheadAwaiter::on_cancelled), this);
  }
  void await_resume() {
    disconnect();
    Halcyra::check_cancelled(cancellable_);
  }

  void wake() {
    if (std::exchange(woken_, true)) return;
    Halcyra::resume_later(waiter_, G_PRIORITY_LOW);
  }

 private:
  static void on_cancelled(GCancellable*, gpointer self) {
    auto* awaiter = static_cast<AheadAwaiter*>(self);
    std::erase(ahead_waiters, awaiter);
    awaiter->wake();
  }
  void disconnect() {
    if (cancel_id_) g_signal_handler_disconnect(cancellable_->gobj(), std::exchange(cancel_id_, 0));
  }

  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::coroutine_handle<> waiter_;
  gulong cancel_id_ = 0;
  bool until_end_;
  bool woken_ = false;
};

// Whichever way the load ahead ends (done, or overtaken by a first call that opened the rest).
struct AheadEnd {
  ~AheadEnd() {
    loading_ahead = false;
    for (auto* waiter : std::exchange(ahead_waiters, {})) waiter->wake();
  }
};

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

bool in_process(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle;
}

// Local: they join the global scope with the engine that needs them. A library missing here (the
// system changed since the build) is left to the engine's own open, which says so.
void open_ahead(const char* soname) {
  if (!dlopen(soname, RTLD_NOW | RTLD_LOCAL)) HLOG_DEBUG("Not loading %s ahead: %s", soname, dlerror());
}

// Off the main loop, before the open: the open then reads nothing from the disk under the loader's lock.
void prefetch(const char* soname) { WebKitDom::prefetch_library(soname); }

// The engine's own libraries and everything below them not in the process yet, in one pass.
void prefetch_engine() {
  for (unsigned i = 0; i < halcyra_engine_library_count; ++i) prefetch(halcyra_engine_sonames[i]);
}

void prefetch_and_open(const char* soname) {
  prefetch(soname);
  open_ahead(soname);
}

// The engine's first view brings up EGL, and with it the GL driver (Mesa's, with LLVM below it: a
// quarter of a second of relocations on the main loop). Mesa's drivers are one file under many names
// in its driver folder, so opening one ahead opens the one EGL picks.
void open_gl_driver() {
  prefetch("libEGL_mesa.so.0");
  void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!egl) return;
  std::string folder;
  if (const char* path = g_getenv("LIBGL_DRIVERS_PATH"); path && *path) {
    folder = path;
    folder = folder.substr(0, folder.find(':'));
  } else if (link_map* map = nullptr; dlinfo(egl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
    char* dir = g_path_get_dirname(map->l_name);
    folder = std::string(dir) + "/dri";
    g_free(dir);
  }
  const std::string driver = folder + "/swrast_dri.so";
  if (!folder.empty() && g_file_test(driver.c_str(), G_FILE_TEST_IS_REGULAR)) prefetch_and_open(driver.c_str());
}

// Runs `open` on a thread of its own, then resumes on the main loop, where the thread is joined. A load
// holds the loader's lock through its relocations (tens of milliseconds), and a thread the program starts
// meanwhile waits for it: on a thread of GIO's pool, a load took the idle thread the program's next write
// would have used, and that write started one and waited. What runs here takes no lock of GLib in its
// constructors that a thread waiting for the loader's lock may hold.
struct OffThread {
  std::function<void()> open;
  mutable std::thread thread;

  explicit OffThread(std::function<void()> run) : open(std::move(run)) {}
  OffThread(const OffThread&) = delete;
  OffThread& operator=(const OffThread&) = delete;
  // A frame destroyed unresumed (its loop gone) leaves its thread to end alone.
  ~OffThread() {
    if (thread.joinable()) thread.detach();
  }
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiter) const {
    GMainContext* context = Halcyra::capture_context();
    try {
      thread = std::thread([open = open, waiter, context] {
        open();
        Halcyra::resume_later(waiter, G_PRIORITY_LOW, context);
        g_main_context_unref(context);
      });
      return true;
    } catch (const std::system_error&) {
      g_main_context_unref(context);
      open();
      return false;
    }
  }
  // Only the thread's last steps may remain: the wait is short, and nothing of it outlives the step.
  void await_resume() const {
    if (thread.joinable()) thread.join();
  }
};

// Whether the load ahead is to end at this step: the engine is in, or the program is ending.
bool ahead_over() { return ahead_stopped || loaded.load(std::memory_order_acquire); }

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

// The load itself is a task of its own, so that a caller that goes leaves it running, and no idle of
// it resumes a frame that is gone.
static Halcyra::Task<void> load_ahead_async() {
  loading_ahead = true;
  const AheadEnd end;
  // One library a turn of the main loop, so that a turn holds it for one library's relocations (the
  // whole engine at once held it a quarter of a second on a busy machine). Those with GLib below them
  // open on the main loop itself: their constructors run under the loader's lock, and on a worker
  // deadlocked against GIO loading a module (the TLS backend at a first connection) on another thread.
  co_await Halcyra::idle(G_PRIORITY_LOW);
  if (ahead_over()) co_return;
  const gint64 start = g_get_monotonic_time();
  // Each from a turn of the main loop with nothing else to do: a frame then seldom starts a thread
  // while a load holds the loader's lock.
  for (unsigned i = 0; i < halcyra_engine_dependency_count; ++i) {
    const char* soname = halcyra_engine_dependency_sonames[i];
    if (!halcyra_engine_dependency_plain[i] || in_process(soname)) continue;
    co_await Halcyra::idle(G_PRIORITY_LOW);
    if (ahead_over()) co_return;
    const OffThread open_one{[soname] { prefetch_and_open(soname); }};
    co_await open_one;
  }
  co_await Halcyra::idle(G_PRIORITY_LOW);
  const OffThread open_driver{open_gl_driver};
  co_await open_driver;
  if (ahead_stopped) co_return;
  if (void* native = WebKitDom::engine_gl_display()) {
    const OffThread bring_up{[native] { WebKitDom::bring_up_gl_display(native); }};
    co_await bring_up;
    if (ahead_stopped) co_return;
  }
  const OffThread prefetch_rest{prefetch_engine};
  co_await prefetch_rest;
  for (unsigned i = 0; i < halcyra_engine_dependency_count; ++i) {
    if (ahead_over()) co_return;
    const char* soname = halcyra_engine_dependency_sonames[i];
    if (halcyra_engine_dependency_plain[i] || in_process(soname)) continue;
    co_await Halcyra::idle(G_PRIORITY_LOW);
    if (ahead_over()) co_return;
    open_ahead(soname);
  }
  HLOG_DEBUG("Opened what the web engine needs ahead in %lld ms",
             static_cast<long long>((g_get_monotonic_time() - start) / 1000));
  // The engine's own, the script library (listed after the engine, which needs it) first; opening
  // them for good then only makes them global.
  for (unsigned i = halcyra_engine_library_count; i-- > 0;) {
    co_await Halcyra::idle(G_PRIORITY_LOW);
    if (ahead_over()) co_return;
    open_ahead(halcyra_engine_sonames[i]);
  }
  std::call_once(opened, open_libraries);
}

Halcyra::Task<void> load_engine_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (engine_loaded()) co_return;
  Halcyra::check_cancelled(cancellable);
  if (!loading_ahead && !ahead_stopped) Halcyra::spawn(load_ahead_async(), "web engine: load ahead");
  co_await AheadAwaiter{std::move(cancellable)};
}

Halcyra::Task<void> stop_loading_ahead_async() {
  ahead_stopped = true;
  co_await AheadAwaiter{{}, true};
}

}  // namespace WebKitDom
