// The plug's C face: the SharingPlug type under the host's plug class, and the module entry. C++
// stays behind it: no exception crosses into the host.
#include <glib/gi18n-lib.h>
#include <gtkmm/main.h>

#include <exception>

#include "common/log.h"
#include "settara-plug.h"
#include "sharing-plug.h"

G_BEGIN_DECLS
#define SHARING_TYPE_PLUG (sharing_plug_get_type())
G_DECLARE_FINAL_TYPE(SharingPlug, sharing_plug, SHARING, PLUG, SettaraPlug)
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

struct _SharingPlug {
  SettaraPlug parent_instance;
  Sharing::Plug* plug;
};

G_DEFINE_TYPE(SharingPlug, sharing_plug, SETTARA_TYPE_PLUG)

namespace {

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

GtkWidget* plug_get_widget(SettaraPlug* self) {
  return guarded("get_widget", [&]() -> GtkWidget* {
    Gtk::Widget* widget = SHARING_PLUG(self)->plug->get_widget();
    return widget ? GTK_WIDGET(g_object_ref(widget->gobj())) : nullptr;
  });
}

void plug_nothing(SettaraPlug*) {}

void plug_search(SettaraPlug* self, const gchar*, GAsyncReadyCallback callback, gpointer user_data) {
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

static void sharing_plug_finalize(GObject* object) {
  delete SHARING_PLUG(object)->plug;
  G_OBJECT_CLASS(sharing_plug_parent_class)->finalize(object);
}

static void sharing_plug_class_init(SharingPlugClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = sharing_plug_finalize;
  auto* plug_class = SETTARA_PLUG_CLASS(klass);
  plug_class->get_widget = plug_get_widget;
  plug_class->shown = plug_nothing;
  plug_class->hidden = plug_nothing;
  plug_class->search = plug_search;
  plug_class->search_finish = plug_search_finish;
  plug_class->search_callback = plug_search_callback;
}

static void sharing_plug_init(SharingPlug* self) { self->plug = new Sharing::Plug(); }

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("Activating Sharing plug");
  Gtk::Main::init_gtkmm_internals();
  bindtextdomain(GETTEXT_PACKAGE, SHARING_LOCALEDIR);
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  return SETTARA_PLUG(g_object_new(SHARING_TYPE_PLUG, "category", SETTARA_PLUG_CATEGORY_NETWORK, "code-name",
                                   "halcyra-sharing", "display-name", _("Sharing"), "description",
                                   _("Configure file and media sharing"), "icon",
                                   "preferences-system-sharing", nullptr));
}
