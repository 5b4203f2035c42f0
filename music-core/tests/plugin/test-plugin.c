/* A plug-in for the manager's tests, built once per module name (PLUGIN_MODULE, PLUGIN_TYPE_NAME).
 * It writes what happens to it into the interface's "argument" text: its activation, each main menu
 * it is told of (and whether the interface already held it), each text view it is handed. */
#include <libpeas/peas.h>

#include "sonque-plugins.h"

/* Records what the plug-in manager does to a plug-in as text on the interface it is handed. The
   engine calls peas_register_types, which registers one GObject type and ties activate and
   deactivate to PeasActivatable. The object property has to hold the interface before activate
   runs, since activate both writes to it and registers the two hook callbacks on it. Those
   callbacks get the interface itself as their data, so they need no plug-in instance. */
typedef struct {
  GObject parent_instance;
  GObject* object;
} TestPlugin;
typedef struct {
  GObjectClass parent_class;
} TestPluginClass;

enum { PROP_0, PROP_OBJECT };
static GType plugin_type = 0;
static gpointer parent_class = NULL;

/* Appends to the old text, with NULL taken as empty: for a module "m", the event "activated" adds
   "m activated;". PLUGIN_MODULE has to be a string literal, as it is joined to the space at
   compile time. */
static void note(SonquePluginsInterface* iface, const char* what) {
  const char* before = sonque_plugins_interface_get_argument(iface);
  char* text = g_strconcat(before ? before : "", PLUGIN_MODULE " ", what, ";", NULL);
  sonque_plugins_interface_set_argument(iface, text);
  g_free(text);
}

static void on_main_menu(gpointer data) {
  SonquePluginsInterface* iface = SONQUE_PLUGINS_INTERFACE(data);
  note(iface, sonque_plugins_interface_get_main_menu(iface) ? "menu:stored" : "menu:missing");
}

static void on_source_view(GObject* view, gpointer data) {
  char* what = g_strconcat("view:", gtk_widget_get_name(GTK_WIDGET(view)), NULL);
  note(SONQUE_PLUGINS_INTERFACE(data), what);
  g_free(what);
}

static void activate(PeasActivatable* activatable) {
  TestPlugin* self = (TestPlugin*)activatable;
  SonquePluginsInterface* iface = SONQUE_PLUGINS_INTERFACE(self->object);
  /* Noted before registering, since a hook that has already fired calls a new function at once,
     and its note would come first. */
  note(iface, "activated");
  sonque_plugins_interface_register_function(iface, SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU, on_main_menu,
                                             iface);
  sonque_plugins_interface_register_function_arg(iface, SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW,
                                                 on_source_view, iface);
}

static void deactivate(PeasActivatable* activatable) {
  note(SONQUE_PLUGINS_INTERFACE(((TestPlugin*)activatable)->object), "deactivated");
}

static void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  TestPlugin* self = (TestPlugin*)object;
  if (id != PROP_OBJECT) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  g_clear_object(&self->object);
  self->object = g_value_dup_object(value);
}

static void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PROP_OBJECT)
    g_value_set_object(value, ((TestPlugin*)object)->object);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void dispose(GObject* object) {
  /* Dispose can run more than once; the field is NULL after the first run, so the reference is
     dropped once. */
  g_clear_object(&((TestPlugin*)object)->object);
  G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void class_init(gpointer klass, gpointer data) {
  (void)data;
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  parent_class = g_type_class_peek_parent(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->dispose = dispose;
  /* PeasActivatable declares this property; the override routes it to set_property and
     get_property under PROP_OBJECT. */
  g_object_class_override_property(object_class, PROP_OBJECT, "object");
}

static void activatable_init(gpointer g_iface, gpointer data) {
  (void)data;
  PeasActivatableInterface* iface = g_iface;
  iface->activate = activate;
  iface->deactivate = deactivate;
}

G_MODULE_EXPORT void peas_register_types(PeasObjectModule* module) {
  const GTypeInfo info = {sizeof(TestPluginClass), NULL, NULL, class_init, NULL, NULL,
                          sizeof(TestPlugin),      0,    NULL, NULL};
  const GInterfaceInfo activatable = {activatable_init, NULL, NULL};
  /* A type name can be registered once per process, so two such modules loaded together need
     different names. */
  plugin_type = g_type_module_register_type(G_TYPE_MODULE(module), G_TYPE_OBJECT, PLUGIN_TYPE_NAME, &info, 0);
  g_type_module_add_interface(G_TYPE_MODULE(module), plugin_type, PEAS_TYPE_ACTIVATABLE, &activatable);
  peas_object_module_register_extension_type(module, PEAS_TYPE_ACTIVATABLE, plugin_type);
}
