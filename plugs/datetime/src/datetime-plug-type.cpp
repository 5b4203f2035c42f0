// The plug's C face: the DateTimePlug type under the host's plug class, and the module entry. C++
// stays behind it: no exception crosses into the host.
#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "datetime-plug.h"
#include "settara-plug-support.h"

// Registers the GObject type that the host sees and forwards its calls to a DateTime::Plug.
// get_plug() sets up translations and looks for the data folder before it creates the object,
// because date_time_plug_init() reads that folder during creation. The C++ plug then lives as long
// as the GObject: init makes it and finalize deletes it.
G_BEGIN_DECLS
#define DATE_TIME_TYPE_PLUG (date_time_plug_get_type())
G_DECLARE_FINAL_TYPE(DateTimePlug, date_time_plug, DATE_TIME, PLUG, SettaraPlug)
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

struct _DateTimePlug {
  // Must stay the first member, since GObject casts between the instance and its parent by
  // address.
  SettaraPlug parent_instance;
  DateTime::Plug* plug;
};

G_DEFINE_TYPE(DateTimePlug, date_time_plug, SETTARA_TYPE_PLUG)

namespace {

// The map images lie beside the module, where it is installed and in the build alike.
std::string& module_data_dir() {
  static std::string dir;
  return dir;
}

GtkWidget* plug_get_widget(SettaraPlug* self) {
  return Settara::guarded("get_widget", [&]() -> GtkWidget* {
    return Settara::ref_widget(DATE_TIME_PLUG(self)->plug->get_widget());
  });
}

// Serves both shown and hidden: the page follows the clock either way.
void plug_nothing(SettaraPlug*) {}

// The search text is not looked at; each search returns the same five entries.
void plug_search(SettaraPlug* self, const gchar*, GAsyncReadyCallback callback, gpointer user_data) {
  GTree* result = settara_search_result_new();
  const char* name = settara_plug_get_display_name(self);
  for (const char* entry : {N_("Network Time"), N_("Time"), N_("Date"), N_("Time Zone"), N_("Time Format")}) {
    // N_() only marks the names for translation and _() looks them up here, giving a key such as
    // "Date & Time → Time Zone".
    gchar* key = g_strdup_printf("%s → %s", name ? name : "", _(entry));
    g_tree_insert(result, key, g_strdup(""));
  }
  Settara::return_search_result(self, result, callback, user_data);
}

}  // namespace

static void date_time_plug_finalize(GObject* object) {
  // Deleted before chaining up, while the parent's part of the instance is still whole.
  delete DATE_TIME_PLUG(object)->plug;
  G_OBJECT_CLASS(date_time_plug_parent_class)->finalize(object);
}

static void date_time_plug_class_init(DateTimePlugClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = date_time_plug_finalize;
  auto* plug_class = SETTARA_PLUG_CLASS(klass);
  plug_class->get_widget = plug_get_widget;
  plug_class->shown = plug_nothing;
  plug_class->hidden = plug_nothing;
  plug_class->search = plug_search;
  plug_class->search_finish = Settara::search_finish;
  plug_class->search_callback = Settara::search_callback_ignored;
}

static void date_time_plug_init(DateTimePlug* self) {
  DateTime::Plug::Options options;
  if (!module_data_dir().empty()) options.data_dir = module_data_dir();
  self->plug = new DateTime::Plug(options);
}

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("Activating Date & Time plug");
  Settara::init_module(GETTEXT_PACKAGE, DATETIME_LOCALEDIR);
  if (const gchar* path = g_module_name(module)) {
    gchar* dir = g_path_get_dirname(path);
    gchar* map = g_build_filename(dir, "images", "bg.png", nullptr);
    // The folder is taken only if the map image is there; otherwise module_data_dir() stays as it
    // was, and while it is empty the default of Options applies.
    if (g_file_test(map, G_FILE_TEST_IS_REGULAR)) module_data_dir() = dir;
    g_free(map);
    g_free(dir);
  }
  return SETTARA_PLUG(g_object_new(DATE_TIME_TYPE_PLUG, "category", SETTARA_PLUG_CATEGORY_SYSTEM, "code-name",
                                   "system-halcyra-datetime", "display-name", _("Date & Time"), "description",
                                   _("Configure date, time, and select time zone"), "icon",
                                   "preferences-system-time", nullptr));
}
