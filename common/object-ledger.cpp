#include "common/object-ledger.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fnmatch.h>
#include <glib-object.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Made {
  GType type = 0;
  bool disposed = false;
  int depth = 0;
  std::array<void*, 48> frames{};
};

// Never freed: the check at exit reads it after every static destructor may have run. The objects
// are kept by their address inverted, so that the ledger itself keeps none reachable for
// LeakSanitizer.
std::mutex* ledger_lock;
std::unordered_map<std::uintptr_t, Made>* ledger;

std::uintptr_t key(GObject* object) { return ~reinterpret_cast<std::uintptr_t>(object); }
GObject* object_of(std::uintptr_t key) { return reinterpret_cast<GObject*>(~key); }
void (*original_constructed)(GObject*);
void (*original_finalize)(GObject*);
void (*original_dispose)(GObject*);

// The toolkit's types, known once it has registered them (a program without GTK never does).
constexpr const char* model_names[] = {"GtkEntryBuffer", "GtkTextBuffer", "GtkAdjustment"};
std::atomic<GType> widget_type{0};
std::atomic<GType> window_type{0};
std::atomic<GType> menu_type{0};
std::atomic<GType> model_types[std::size(model_names)];

GType known(std::atomic<GType>& slot, const char* name) {
  GType type = slot.load(std::memory_order_relaxed);
  if (!type) {
    type = g_type_from_name(name);
    if (type) slot.store(type, std::memory_order_relaxed);
  }
  return type;
}

bool is_model(GType type) {
  for (std::size_t i = 0; i < std::size(model_names); ++i)
    if (GType model = known(model_types[i], model_names[i]); model && g_type_is_a(type, model)) return true;
  return false;
}

bool is_widget(GType type) {
  GType widget = known(widget_type, "GtkWidget");
  return widget && g_type_is_a(type, widget);
}

// The proof that a program is checked (HALCYRA_LEAK_PROBE=1): a box of its own, never released.
bool probe_wanted = false;
std::atomic<bool> probed{false};

__attribute__((noinline)) void widget_leaked_by_the_program_under_test() {
  using BoxNew = GObject* (*)(int, int);
  if (auto box_new = reinterpret_cast<BoxNew>(dlsym(RTLD_DEFAULT, "gtk_box_new"))) g_object_ref_sink(box_new(0, 0));
}

void noted_constructed(GObject* object) {
  original_constructed(object);
  const GType type = G_OBJECT_TYPE(object);
  if (!is_widget(type) && !is_model(type)) return;
  Made made;
  made.type = type;
  made.depth = backtrace(made.frames.data(), static_cast<int>(made.frames.size()));
  {
    std::lock_guard<std::mutex> hold(*ledger_lock);
    (*ledger)[key(object)] = made;
  }
  // At the first window the toolkit is surely up.
  if (probe_wanted) {
    GType window = known(window_type, "GtkWindow");
    if (window && g_type_is_a(type, window) && !probed.exchange(true)) widget_leaked_by_the_program_under_test();
  }
}

void noted_dispose(GObject* object) {
  {
    std::lock_guard<std::mutex> hold(*ledger_lock);
    if (auto it = ledger->find(key(object)); it != ledger->end()) it->second.disposed = true;
  }
  original_dispose(object);
}

void noted_finalize(GObject* object) {
  {
    std::lock_guard<std::mutex> hold(*ledger_lock);
    ledger->erase(key(object));
  }
  original_finalize(object);
}

// Classes already made copied GObject's functions when they were: they get the ledger's too.
void hook_classes_below(GType type) {
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) {
    if (auto* klass = static_cast<GObjectClass*>(g_type_class_peek(children[i]))) {
      if (klass->constructed == original_constructed) klass->constructed = noted_constructed;
      if (klass->finalize == original_finalize) klass->finalize = noted_finalize;
      if (klass->dispose == original_dispose) klass->dispose = noted_dispose;
    }
    hook_classes_below(children[i]);
  }
  g_free(children);
}

// Whether a frame is in a library of the system (GLib, GTK, WebKit, the C++ bindings, ...), not in
// our own programs and libraries, which the build makes.
bool in_toolkit(void* pc) {
  Dl_info info;
  if (!dladdr(pc, &info) || !info.dli_fname) return false;
  return std::strncmp(info.dli_fname, "/lib/", 5) == 0 || std::strncmp(info.dli_fname, "/usr/lib/", 9) == 0;
}

bool in_gobject(void* pc) {
  Dl_info info;
  return dladdr(pc, &info) && info.dli_fname && std::strstr(info.dli_fname, "libgobject-2.0.so");
}

// Whether a library made the object for itself: inside the making of another object (a header bar's
// sizing box, a button's label, a web view's parts), or in the toolkit's own handling of an event.
// Such a part is the library's to keep, and goes with the object it belongs to, judged itself.
// The first frame of the object's making proper: the ledger's own frames, and those of the class's
// own constructed handlers that chain up to it, come before.
int first_frame(const Made& made) {
  for (int i = 0; i < made.depth; ++i)
    if (in_gobject(made.frames[i])) return i;
  return made.depth;
}

bool made_by_the_toolkit(const Made& made) {
  int i = first_frame(made);
  while (i < made.depth && in_gobject(made.frames[i])) ++i;  // the object's own making
  bool left_gobject = false;
  for (; i < made.depth && in_toolkit(made.frames[i]); ++i) {
    Dl_info info;
    const char* name = dladdr(made.frames[i], &info) ? info.dli_sname : nullptr;
    if (name && (std::strcmp(name, "g_main_context_dispatch") == 0 || std::strcmp(name, "gtk_main_do_event") == 0))
      return true;
    if (!in_gobject(made.frames[i]))
      left_gobject = true;
    else if (left_gobject)
      return true;  // back in GObject after the toolkit's code: an object under construction made it
  }
  return false;
}

// A frame's function and place, as the sanitizer's symbolizer names them.
std::string symbolized(void* frame) {
  char where[512];
  auto pc = reinterpret_cast<std::uintptr_t>(frame);
  __sanitizer_symbolize_pc(reinterpret_cast<void*>(pc - 1), "%F %L", where, sizeof where);
  return where;
}

void print_made_at(const Made& made) {
  for (int i = first_frame(made); i < made.depth; ++i)
    std::fprintf(stderr, "    #%d %p %s\n", i - first_frame(made), made.frames[i], symbolized(made.frames[i]).c_str());
}

// An object kept on purpose, by type and the function that made it (see object-ledger.h).
struct Kept {
  GType type = 0;
  std::string function;
};

std::vector<Kept> kept_on_purpose() {
  std::vector<Kept> kept;
  const char* path = g_getenv("HALCYRA_OBJECT_LEAK_EXCEPTIONS");
  if (!path || !*path) return kept;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string program, type, function;
    if (!(fields >> program >> type >> function) || program[0] == '#') continue;
    if (fnmatch(program.c_str(), program_invocation_short_name, 0) != 0) continue;
    // A type the program never registered has no objects to excuse.
    if (GType t = g_type_from_name(type.c_str())) kept.push_back({t, function});
  }
  return kept;
}

bool is_kept_on_purpose(const Made& made, const std::vector<Kept>& kept) {
  for (const Kept& k : kept) {
    if (!g_type_is_a(made.type, k.type)) continue;
    for (int i = first_frame(made); i < made.depth; ++i)
      if (symbolized(made.frames[i]).find(k.function) != std::string::npos) return true;
  }
  return false;
}

template <typename F>
F toolkit_function(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Returns how many it reported.
int report_objects_left() {
  std::vector<std::pair<GObject*, Made>> alive;
  {
    std::lock_guard<std::mutex> hold(*ledger_lock);
    for (const auto& [kept, made] : *ledger) {
      // One a library freed past GObject's finalization is gone all the same.
      GObject* object = object_of(kept);
      if (__asan_region_is_poisoned(object, sizeof(GObject)) || object->ref_count == 0 ||
          !G_TYPE_CHECK_INSTANCE_TYPE(object, made.type))
        continue;
      alive.emplace_back(object, made);
    }
  }
  if (alive.empty()) return 0;
  auto parent_of = toolkit_function<GObject* (*)(GObject*)>("gtk_widget_get_parent");
  auto is_visible = toolkit_function<gboolean (*)(GObject*)>("gtk_widget_get_visible");
  auto list_toplevels = toolkit_function<GList* (*)()>("gtk_window_list_toplevels");
  auto attached_to = toolkit_function<GObject* (*)(GObject*)>("gtk_menu_get_attach_widget");
  if (!parent_of || !is_visible || !list_toplevels || !attached_to) return 0;
  const GType widget = widget_type.load();
  const GType menu = known(menu_type, "GtkMenu");
  auto is_live_widget = [&](GObject* object) {
    return object && !__asan_region_is_poisoned(object, sizeof(GObject)) && G_TYPE_CHECK_INSTANCE_TYPE(object, widget);
  };
  // The windows that are open: listed by the toolkit and shown. A window hidden and never destroyed (a
  // forgotten dialog, the popup of a menu made for one click) and one destroyed but still referenced
  // are listed or alive all the same, and hold nothing.
  std::unordered_set<GObject*> open;
  GList* toplevels = list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (is_live_widget(static_cast<GObject*>(l->data)) && is_visible(static_cast<GObject*>(l->data)))
      open.insert(static_cast<GObject*>(l->data));
  g_list_free(toplevels);
  // A widget is held by an open window's tree; a menu in the tree of its popup by the widget it is
  // attached to, while that one is held.
  auto held_widget = [&](GObject* object) {
    for (int hops = 0; hops < 16 && is_live_widget(object); ++hops) {
      GObject* next = nullptr;
      for (GObject* up = object; is_live_widget(up); up = parent_of(up)) {
        if (menu && G_TYPE_CHECK_INSTANCE_TYPE(up, menu) && (next = attached_to(up))) break;
        if (!parent_of(up)) return open.count(up) > 0;
      }
      if (!next) return false;
      object = next;
    }
    return false;
  };
  // What the held widgets show through their properties (an entry's buffer, a view's adjustments) is
  // held as long as they are.
  std::unordered_set<GObject*> held;
  std::vector<GObject*> todo;
  // The toolkit's clipboards share one window of their own for the display's life, made whenever
  // code of ours first sets or asks a clipboard.
  if (auto default_display = toolkit_function<GObject* (*)()>("gdk_display_get_default")) {
    if (GObject* display = default_display())
      if (auto* clipboards = static_cast<GObject*>(g_object_get_data(display, "gtk-clipboard-widget")))
        held.insert(clipboards);
  }
  for (const auto& [object, made] : alive) {
    if (is_widget(made.type) && held_widget(object)) {
      held.insert(object);
      todo.push_back(object);
    }
  }
  while (!todo.empty()) {
    GObject* object = todo.back();
    todo.pop_back();
    guint n = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n);
    for (guint i = 0; i < n; ++i) {
      GParamSpec* spec = specs[i];
      if (!(spec->flags & G_PARAM_READABLE) || !G_IS_PARAM_SPEC_OBJECT(spec) || !is_model(spec->value_type))
        continue;
      GValue value = G_VALUE_INIT;
      g_value_init(&value, spec->value_type);
      g_object_get_property(object, spec->name, &value);
      auto* shown = static_cast<GObject*>(g_value_get_object(&value));
      if (shown && held.insert(shown).second) todo.push_back(shown);
      g_value_unset(&value);
    }
    g_free(specs);
  }
  const std::vector<Kept> kept = kept_on_purpose();
  std::unordered_map<GObject*, const Made*> leaked;
  for (const auto& [object, made] : alive)
    if (!held.count(object) && !made_by_the_toolkit(made) && !is_kept_on_purpose(made, kept)) leaked[object] = &made;
  // A widget inside the tree of another one reported is counted with it rather than listed: a
  // forgotten dialog is one report, not one for each of its rows.
  std::unordered_map<GObject*, int> inside;
  std::vector<GObject*> roots;
  for (const auto& [object, made] : leaked) {
    GObject* root = object;
    if (is_widget(made->type))
      for (GObject* up = parent_of(object); is_live_widget(up); up = parent_of(up))
        if (leaked.count(up)) root = up;
    if (root == object)
      roots.push_back(object);
    else
      ++inside[root];
  }
  for (GObject* object : roots) {
    const Made& made = *leaked[object];
    if (object == roots.front())
      std::fprintf(stderr, "\n==%d==ERROR: object leak check: objects of the toolkit never released\n",
                   static_cast<int>(getpid()));
    std::fprintf(stderr, "\n%s %p with %u reference(s), never released", g_type_name(made.type),
                 static_cast<void*>(object), object->ref_count);
    if (int n = inside[object]) std::fprintf(stderr, " (with %d widget(s) of ours inside it)", n);
    std::fprintf(stderr, ", made at:\n");
    print_made_at(made);
  }
  const int left = static_cast<int>(leaked.size());
  if (left) std::fprintf(stderr, "\nSUMMARY: object leak check: %d object(s) never released.\n", left);
  return left;
}

void check_at_exit() {
  if (!report_objects_left()) return;
  // LeakSanitizer's own report, if it has one (the lists above are gone, so they keep nothing
  // reachable), then its status either way.
  __lsan_do_leak_check();
  std::fflush(stderr);
  _exit(23);
}

}  // namespace

namespace Halcyra {

void start_object_ledger() {
  const char* wanted = g_getenv("HALCYRA_OBJECT_LEAKS");
  if (!wanted || std::strcmp(wanted, "1") != 0 || ledger) return;
  // A program the test starts with the leak check off inherits the request, not the check.
  if (const char* options = g_getenv("ASAN_OPTIONS"); options && std::strstr(options, "detect_leaks=0")) return;
  if (const char* probe = g_getenv("HALCYRA_LEAK_PROBE")) probe_wanted = std::strcmp(probe, "1") == 0;
  ledger_lock = new std::mutex;
  ledger = new std::unordered_map<std::uintptr_t, Made>;
  auto* object_class = static_cast<GObjectClass*>(g_type_class_ref(G_TYPE_OBJECT));
  original_constructed = object_class->constructed;
  original_finalize = object_class->finalize;
  original_dispose = object_class->dispose;
  object_class->dispose = noted_dispose;
  object_class->constructed = noted_constructed;
  object_class->finalize = noted_finalize;
  hook_classes_below(G_TYPE_OBJECT);
  std::atexit(check_at_exit);
}

bool disposed_objects_left() {
  if (!ledger) return false;
  std::lock_guard<std::mutex> hold(*ledger_lock);
  for (const auto& [kept, made] : *ledger)
    if (made.disposed) return true;
  return false;
}

}  // namespace Halcyra

#else

namespace Halcyra {
void start_object_ledger() {}
bool disposed_objects_left() { return false; }
}  // namespace Halcyra

#endif
