// The plug's C face: the PowerPlug type under the host's plug class, and the module entry. C++
// stays behind it: no exception crosses into the host.
#include <glib/gi18n-lib.h>
#include <gtkmm/main.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "common/log.h"
#include "power-plug.h"
#include "settara-plug.h"

G_BEGIN_DECLS
#define POWER_TYPE_PLUG (power_plug_get_type())
G_DECLARE_FINAL_TYPE(PowerPlug, power_plug, POWER, PLUG, SettaraPlug)
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

struct _PowerPlug {
  SettaraPlug parent_instance;
  std::shared_ptr<Power::Plug>* plug;
};

G_DEFINE_TYPE(PowerPlug, power_plug, SETTARA_TYPE_PLUG)

namespace {

// One adapter for every call from C: a failure is logged, never thrown into the host.
template <class F>
auto guarded(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("file %s: line %d: uncaught error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                  g_quark_to_string(e.domain()), e.code());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("%s failed: %s", what, e.what());
  } catch (...) {
    HLOG_CRITICAL("%s failed", what);
  }
  return decltype(f())();
}

Power::Plug& of(SettaraPlug* self) {
  auto& plug = *POWER_PLUG(self)->plug;
  if (!plug) throw std::runtime_error("the plug was not constructed");
  return *plug;
}

GtkWidget* plug_get_widget(SettaraPlug* self) {
  return guarded("get_widget", [&]() -> GtkWidget* {
    Gtk::Widget* widget = of(self).get_widget();
    return GTK_WIDGET(g_object_ref(widget->gobj()));
  });
}

void plug_shown(SettaraPlug* self) {
  guarded("shown", [&] { of(self).shown(); });
}

void plug_hidden(SettaraPlug*) {}

void plug_search(SettaraPlug* self, const gchar*, GAsyncReadyCallback callback, gpointer user_data) {
  // The power page offers no search entries; the empty result comes from the main loop.
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(plug_search));
  g_task_return_pointer(task, settara_search_result_new(), reinterpret_cast<GDestroyNotify>(g_tree_unref));
  g_object_unref(task);
}

GTree* plug_search_finish(SettaraPlug*, GAsyncResult* result, GError** error) {
  return static_cast<GTree*>(g_task_propagate_pointer(G_TASK(result), error));
}

void plug_search_callback(SettaraPlug*, const gchar* location) { g_return_if_fail(location != nullptr); }

}  // namespace

static void power_plug_finalize(GObject* object) {
  delete POWER_PLUG(object)->plug;
  G_OBJECT_CLASS(power_plug_parent_class)->finalize(object);
}

static void power_plug_class_init(PowerPlugClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = power_plug_finalize;
  auto* plug_class = SETTARA_PLUG_CLASS(klass);
  plug_class->get_widget = plug_get_widget;
  plug_class->shown = plug_shown;
  plug_class->hidden = plug_hidden;
  plug_class->search = plug_search;
  plug_class->search_finish = plug_search_finish;
  plug_class->search_callback = plug_search_callback;
}

static void power_plug_init(PowerPlug* self) {
  self->plug =
      new std::shared_ptr<Power::Plug>(guarded("construction", [] { return Power::Plug::create(); }));
}

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("Activating Power plug");
  Gtk::Main::init_gtkmm_internals();
  bindtextdomain(GETTEXT_PACKAGE, POWER_LOCALEDIR);
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  return SETTARA_PLUG(g_object_new(POWER_TYPE_PLUG, "category", SETTARA_PLUG_CATEGORY_HARDWARE, "code-name",
                                   "system-halcyra-power", "display-name", _("Power"), "description",
                                   _("Configure display brightness, power buttons, and sleep behavior"),
                                   "icon", "preferences-system-power", nullptr));
}
