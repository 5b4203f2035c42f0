// The plug-in manager (engine, extension set and hook signals) and the interface plug-ins receive.
#include <libpeas-gtk/peas-gtk.h>
#include <libpeas/peas.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boundary.h"
#include "sonque-plugins.h"
#include "sonque-settings.h"

// Loads and activates libpeas plug-ins and gives them one shared object through which they reach
// the application's widgets. The manager declares the hook signals. When one delivers a menu,
// window, bottom bar or source view, the interface stores it before the plug-in functions
// connected later run. Registering a function connects it to the manager's signal and, if the
// element is already stored, also calls it at once. The manager's own setters forward to the
// interface, so the elements are kept in one place. Start-up has a fixed order: interface, search
// path, loading, extension set, activation.
GType sonque_plugins_interface_hook_get_type(void) {
  static gsize type = 0;
  // Only one thread gets past this test while the type is zero; others wait for g_once_init_leave,
  // so the enum is registered once and later calls just return the stored type.
  if (g_once_init_enter(&type)) {
    // Must be static, because GObject keeps the pointer to this table instead of copying it. The
    // zero entry at the end marks where the table stops.
    static const GEnumValue values[] = {
        {SONQUE_PLUGINS_INTERFACE_HOOK_CONTEXT, "SONQUE_PLUGINS_INTERFACE_HOOK_CONTEXT", "context"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_SIDEBAR, "SONQUE_PLUGINS_INTERFACE_HOOK_SIDEBAR", "sidebar"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU, "SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU", "main-menu"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_ADDONS_MENU, "SONQUE_PLUGINS_INTERFACE_HOOK_ADDONS_MENU",
         "addons-menu"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR, "SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR", "bottombar"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR, "SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR", "toolbar"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW, "SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW",
         "source-view"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_SETTINGS_WINDOW, "SONQUE_PLUGINS_INTERFACE_HOOK_SETTINGS_WINDOW",
         "settings-window"},
        {SONQUE_PLUGINS_INTERFACE_HOOK_WINDOW, "SONQUE_PLUGINS_INTERFACE_HOOK_WINDOW", "window"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonquePluginsInterfaceHook", values));
  }
  return type;
}

// ---- the interface ----

struct _SonquePluginsInterfacePrivate {
  // A strong reference taken in sonque_plugins_interface_new and dropped in dispose. The register
  // functions connect to this object.
  SonquePluginsManager* manager;
  // This and the other widget and application fields are null until set, and each then holds its
  // own reference. The two menus and the window arrive only through manager signals, the bottom
  // bar through a signal or its setter, the rest through setters.
  GtkNotebook* context;
  GtkNotebook* sidebar;
  GtkNotebook* bottombar;
  GApplication* sonque_app;
  GtkMenu* main_menu;
  GtkMenu* addons_menu;
  GtkToolbar* toolbar;
  GtkWindow* window;
  // An owned copy, as is the argument below; both are replaced through store_string and freed in
  // finalize.
  gchar* set_name;
  gchar* argument;
  // Owns one reference for each entry, in order of delivery. Nothing checks for duplicates, so a
  // view delivered twice is listed twice.
  GList* all_source_view;
};

enum {
  // GObject reserves property id 0, so real ids start at 1 and the first slot of iface_props stays
  // null.
  IFACE_PROP_0,
  IFACE_PROP_CONTEXT,
  IFACE_PROP_SIDEBAR,
  IFACE_PROP_BOTTOMBAR,
  IFACE_PROP_SONQUE_APP,
  IFACE_PROP_MAIN_MENU,
  IFACE_PROP_ADDONS_MENU,
  IFACE_PROP_TOOLBAR,
  IFACE_PROP_WINDOW,
  IFACE_PROP_SET_NAME,
  IFACE_PROP_ARGUMENT,
  IFACE_PROP_ALL_SOURCE_VIEW,
  IFACE_N_PROPS
};
static GParamSpec* iface_props[IFACE_N_PROPS];

// Generates the type function, the parent class pointer used by dispose and finalize, and the
// accessor for the private struct used in init.
G_DEFINE_TYPE_WITH_PRIVATE(SonquePluginsInterface, sonque_plugins_interface, G_TYPE_OBJECT)

namespace {

// Stores a new reference (sinking a floating widget) and releases the old one.
template <class T>
void store(SonquePluginsInterface* self, T*& slot, T* value, int prop) {
  // Storing the same pointer again changes no reference count and sends no notification.
  if (slot == value) return;
  // The new reference is taken before the old one is released, since releasing the old object can
  // destroy it and run code that drops other references. On an object that isn't floating, such as
  // the application, this is a plain extra reference.
  if (value) g_object_ref_sink(value);
  if (slot) g_object_unref(slot);
  slot = value;
  g_object_notify_by_pspec(G_OBJECT(self), iface_props[prop]);
}

// Replaces an owned string and notifies only if the text differs. Null and an empty string count
// as different, so going from null to empty is a change, while setting "sonque" twice notifies
// once.
void store_string(SonquePluginsInterface* self, gchar*& slot, const gchar* value, int prop) {
  if (g_strcmp0(slot, value) == 0) return;
  g_free(slot);
  slot = g_strdup(value);
  g_object_notify_by_pspec(G_OBJECT(self), iface_props[prop]);
}

// A registered function with what it keeps alive while its connection lives.
struct Registration {
  // Held only to keep the interface alive as long as the connection; no callback reads it.
  SonquePluginsInterface* iface;
  // A registration has one action: func, func_arg or obj with signal. The register function that
  // creates it decides which one is set, and the callback it connects must fit that choice.
  SonquePluginsInterfaceHookFunc func = nullptr;
  SonquePluginsInterfaceHookFuncArg func_arg = nullptr;
  // Passed back to the plug-in as it came. No reference is taken on it, so it must stay valid for
  // as long as the connection lives.
  gpointer target = nullptr;
  GObject* obj = nullptr;
  // A copy of the name, so the caller's string may be freed after registering.
  std::string signal;
  const char* needed = nullptr;  // the warning for a null element
};

// GObject calls this when the closure is dropped, by a disconnect or with the manager itself. The
// connection owns the registration, so nothing else may delete it.
void release_registration(gpointer data, GClosure*) {
  auto* r = static_cast<Registration*>(data);
  if (r->obj) g_object_unref(r->obj);
  g_object_unref(r->iface);
  delete r;
}

// Serves both plain functions and signal registrations; whichever of func and obj is unset is
// skipped. It runs on a hook signal and also straight from connect_plain when the element is
// already there.
void call_plain(Registration* r) {
  Sonque::guarded("plug-in hook", [&] {
    if (r->func) r->func(r->target);
    if (r->obj) g_signal_emit_by_name(r->obj, r->signal.c_str());
  });
}
// Signal arguments come before the user data, so the callback must match the signal's parameter
// count. Connected to a signal that carries a widget, this one would take the widget for the
// registration.
void on_hook_none(SonquePluginsManager*, Registration* r) { call_plain(r); }
// Accepts the element only to keep the argument positions right. The plug-in's function isn't
// given it and can read it from the interface.
void on_hook_element(SonquePluginsManager*, GObject*, Registration* r) { call_plain(r); }
// For functions that take the element itself. A null element gives the warning chosen at
// registration, and the plug-in isn't called.
void on_hook_arg(SonquePluginsManager*, GObject* element, Registration* r) {
  if (!element) {
    g_warning("%s", r->needed);
    return;
  }
  Sonque::guarded("plug-in hook", [&] { r->func_arg(element, r->target); });
}

// Like the handlers after it, this keeps the interface current from the manager's signals. A null
// element only warns and leaves the stored one in place, so a signal can replace an element but
// not clear it.
void on_main_menu(SonquePluginsManager*, GtkMenu* m, SonquePluginsInterface* self) {
  if (!m) return g_warning("m != NULL");
  store(self, self->priv->main_menu, m, IFACE_PROP_MAIN_MENU);
}
void on_addons_menu(SonquePluginsManager*, GtkMenu* m, SonquePluginsInterface* self) {
  if (!m) return g_warning("m != NULL");
  store(self, self->priv->addons_menu, m, IFACE_PROP_ADDONS_MENU);
}
void on_new_window(SonquePluginsManager*, GtkWindow* m, SonquePluginsInterface* self) {
  if (!m) return g_warning("m != NULL");
  store(self, self->priv->window, m, IFACE_PROP_WINDOW);
}
void on_notebook_bottom(SonquePluginsManager*, GtkNotebook* m, SonquePluginsInterface* self) {
  if (!m) return g_warning("m != NULL");
  store(self, self->priv->bottombar, m, IFACE_PROP_BOTTOMBAR);
}
// Views pile up instead of replacing each other. The list is kept so that a plug-in registering
// later can still be given the earlier views.
void on_source_view(SonquePluginsManager*, GtkTextView* m, SonquePluginsInterface* self) {
  if (!m) return g_warning("m != NULL");
  self->priv->all_source_view = g_list_append(self->priv->all_source_view, g_object_ref_sink(m));
  g_object_notify_by_pspec(G_OBJECT(self), iface_props[IFACE_PROP_ALL_SOURCE_VIEW]);
}

}  // namespace

// GObject hands out private memory filled with zeros, so all elements and strings start as null.
static void sonque_plugins_interface_init(SonquePluginsInterface* self) {
  self->priv =
      static_cast<SonquePluginsInterfacePrivate*>(sonque_plugins_interface_get_instance_private(self));
}

// GObject may run dispose more than once, so each pointer is reset to null as its reference is
// dropped; a second pass then finds nothing to release.
static void sonque_plugins_interface_dispose(GObject* object) {
  auto* p = SONQUE_PLUGINS_INTERFACE(object)->priv;
  g_clear_object(&p->context);
  g_clear_object(&p->sidebar);
  g_clear_object(&p->bottombar);
  g_clear_object(&p->sonque_app);
  g_clear_object(&p->main_menu);
  g_clear_object(&p->addons_menu);
  g_clear_object(&p->toolbar);
  g_clear_object(&p->window);
  g_list_free_full(p->all_source_view, g_object_unref);
  // g_list_free_full leaves the pointer as it was, so without this reset a second dispose would
  // free the list again.
  p->all_source_view = nullptr;
  g_clear_object(&p->manager);
  G_OBJECT_CLASS(sonque_plugins_interface_parent_class)->dispose(object);
}

// Runs once, after dispose. The strings hold no references to other objects, so they can wait
// until here.
static void sonque_plugins_interface_finalize(GObject* object) {
  auto* p = SONQUE_PLUGINS_INTERFACE(object)->priv;
  g_free(p->set_name);
  g_free(p->argument);
  G_OBJECT_CLASS(sonque_plugins_interface_parent_class)->finalize(object);
}

static void sonque_plugins_interface_get_property(GObject* object, guint id, GValue* value,
                                                  GParamSpec* pspec) {
  auto* p = SONQUE_PLUGINS_INTERFACE(object)->priv;
  switch (id) {
    case IFACE_PROP_CONTEXT:
      g_value_set_object(value, p->context);
      break;
    case IFACE_PROP_SIDEBAR:
      g_value_set_object(value, p->sidebar);
      break;
    case IFACE_PROP_BOTTOMBAR:
      g_value_set_object(value, p->bottombar);
      break;
    case IFACE_PROP_SONQUE_APP:
      g_value_set_object(value, p->sonque_app);
      break;
    case IFACE_PROP_MAIN_MENU:
      g_value_set_object(value, p->main_menu);
      break;
    case IFACE_PROP_ADDONS_MENU:
      g_value_set_object(value, p->addons_menu);
      break;
    case IFACE_PROP_TOOLBAR:
      g_value_set_object(value, p->toolbar);
      break;
    case IFACE_PROP_WINDOW:
      g_value_set_object(value, p->window);
      break;
    case IFACE_PROP_SET_NAME:
      g_value_set_string(value, p->set_name);
      break;
    case IFACE_PROP_ARGUMENT:
      g_value_set_string(value, p->argument);
      break;
    case IFACE_PROP_ALL_SOURCE_VIEW:
      // Hands out the list itself, not a copy, and adds no references. Callers must not free or
      // change it, and it is null until the first view arrives.
      g_value_set_pointer(value, p->all_source_view);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// Goes through the public setters, so g_object_set and a direct call share the same reference
// counting and notification. A null object passes the casts and clears the field.
static void sonque_plugins_interface_set_property(GObject* object, guint id, const GValue* value,
                                                  GParamSpec* pspec) {
  auto* self = SONQUE_PLUGINS_INTERFACE(object);
  switch (id) {
    case IFACE_PROP_CONTEXT:
      sonque_plugins_interface_set_context(self, GTK_NOTEBOOK(g_value_get_object(value)));
      break;
    case IFACE_PROP_SIDEBAR:
      sonque_plugins_interface_set_sidebar(self, GTK_NOTEBOOK(g_value_get_object(value)));
      break;
    case IFACE_PROP_BOTTOMBAR:
      sonque_plugins_interface_set_bottombar(self, GTK_NOTEBOOK(g_value_get_object(value)));
      break;
    case IFACE_PROP_SONQUE_APP:
      sonque_plugins_interface_set_sonque_app(self, G_APPLICATION(g_value_get_object(value)));
      break;
    case IFACE_PROP_TOOLBAR:
      sonque_plugins_interface_set_toolbar(self, GTK_TOOLBAR(g_value_get_object(value)));
      break;
    case IFACE_PROP_SET_NAME:
      sonque_plugins_interface_set_set_name(self, g_value_get_string(value));
      break;
    case IFACE_PROP_ARGUMENT:
      sonque_plugins_interface_set_argument(self, g_value_get_string(value));
      break;
    // The menus, window and view list have no case above because they are installed as read-only,
    // so GObject refuses to set them before this function is reached.
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void sonque_plugins_interface_class_init(SonquePluginsInterfaceClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = sonque_plugins_interface_dispose;
  object_class->finalize = sonque_plugins_interface_finalize;
  object_class->get_property = sonque_plugins_interface_get_property;
  object_class->set_property = sonque_plugins_interface_set_property;
  // With explicit notify, g_object_set sends no notification of its own; store and store_string
  // decide. Setting the same toolbar twice therefore notifies once. The static strings flag is
  // valid because the names are literals.
  auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  auto r = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  iface_props[IFACE_PROP_CONTEXT] =
      g_param_spec_object("context", "context", "context", GTK_TYPE_NOTEBOOK, rw);
  iface_props[IFACE_PROP_SIDEBAR] =
      g_param_spec_object("sidebar", "sidebar", "sidebar", GTK_TYPE_NOTEBOOK, rw);
  iface_props[IFACE_PROP_BOTTOMBAR] =
      g_param_spec_object("bottombar", "bottombar", "bottombar", GTK_TYPE_NOTEBOOK, rw);
  iface_props[IFACE_PROP_SONQUE_APP] =
      g_param_spec_object("sonque-app", "sonque-app", "sonque-app", G_TYPE_APPLICATION, rw);
  iface_props[IFACE_PROP_MAIN_MENU] =
      g_param_spec_object("main-menu", "main-menu", "main-menu", GTK_TYPE_MENU, r);
  iface_props[IFACE_PROP_ADDONS_MENU] =
      g_param_spec_object("addons-menu", "addons-menu", "addons-menu", GTK_TYPE_MENU, r);
  iface_props[IFACE_PROP_TOOLBAR] =
      g_param_spec_object("toolbar", "toolbar", "toolbar", GTK_TYPE_TOOLBAR, rw);
  iface_props[IFACE_PROP_WINDOW] = g_param_spec_object("window", "window", "window", GTK_TYPE_WINDOW, r);
  iface_props[IFACE_PROP_SET_NAME] = g_param_spec_string("set-name", "set-name", "set-name", nullptr, rw);
  iface_props[IFACE_PROP_ARGUMENT] = g_param_spec_string("argument", "argument", "argument", nullptr, rw);
  iface_props[IFACE_PROP_ALL_SOURCE_VIEW] =
      g_param_spec_pointer("all-source-view", "all-source-view", "all-source-view", r);
  // Slot 0 is skipped by GObject. Installing also lets g_object_notify_by_pspec use the entries of
  // iface_props directly.
  g_object_class_install_properties(object_class, IFACE_N_PROPS, iface_props);
}

// Builds an interface bound to one manager. g_signal_connect_object ties each handler to the
// interface's lifetime without adding a reference, so the handlers go away with it.
SonquePluginsInterface* sonque_plugins_interface_new(SonquePluginsManager* manager) {
  g_return_val_if_fail(manager != NULL, nullptr);
  auto* self = static_cast<SonquePluginsInterface*>(g_object_new(SONQUE_PLUGINS_TYPE_INTERFACE, nullptr));
  self->priv->manager = static_cast<SonquePluginsManager*>(g_object_ref(manager));
  // Before any plug-in registers, so an element is stored before a plug-in's function reads it.
  g_signal_connect_object(manager, "hook-main-menu", G_CALLBACK(on_main_menu), self, G_CONNECT_DEFAULT);
  g_signal_connect_object(manager, "hook-addons-menu", G_CALLBACK(on_addons_menu), self, G_CONNECT_DEFAULT);
  g_signal_connect_object(manager, "hook-new-window", G_CALLBACK(on_new_window), self, G_CONNECT_DEFAULT);
  g_signal_connect_object(manager, "hook-notebook-bottom", G_CALLBACK(on_notebook_bottom), self,
                          G_CONNECT_DEFAULT);
  g_signal_connect_object(manager, "hook-source-view", G_CALLBACK(on_source_view), self, G_CONNECT_DEFAULT);
  return self;
}

// Guards the getters. It stays defined after the other two macros are removed, because the string
// and list getters below use it too.
#define IFACE_CHECK(fallback) g_return_val_if_fail(self != NULL, fallback)
// The getters return the stored pointer without adding a reference, so a plug-in that keeps an
// element must take its own.
#define IFACE_OBJECT(field, Type)                                            \
  Type* sonque_plugins_interface_get_##field(SonquePluginsInterface* self) { \
    IFACE_CHECK(nullptr);                                                    \
    return self->priv->field;                                                \
  }
// A null value is allowed and clears the field through store; only a null interface is refused.
#define IFACE_SETTER(field, Type, PROP)                                                  \
  void sonque_plugins_interface_set_##field(SonquePluginsInterface* self, Type* value) { \
    g_return_if_fail(self != NULL);                                                      \
    store(self, self->priv->field, value, PROP);                                         \
  }
// Fields with a getter but no setter here, the two menus and the window, change only through the
// manager's signals.
IFACE_OBJECT(context, GtkNotebook)
IFACE_SETTER(context, GtkNotebook, IFACE_PROP_CONTEXT)
IFACE_OBJECT(sidebar, GtkNotebook)
IFACE_SETTER(sidebar, GtkNotebook, IFACE_PROP_SIDEBAR)
IFACE_OBJECT(bottombar, GtkNotebook)
IFACE_SETTER(bottombar, GtkNotebook, IFACE_PROP_BOTTOMBAR)
IFACE_OBJECT(sonque_app, GApplication)
IFACE_SETTER(sonque_app, GApplication, IFACE_PROP_SONQUE_APP)
IFACE_OBJECT(main_menu, GtkMenu)
IFACE_OBJECT(addons_menu, GtkMenu)
IFACE_OBJECT(toolbar, GtkToolbar)
IFACE_SETTER(toolbar, GtkToolbar, IFACE_PROP_TOOLBAR)
IFACE_OBJECT(window, GtkWindow)
#undef IFACE_OBJECT
#undef IFACE_SETTER

const gchar* sonque_plugins_interface_get_set_name(SonquePluginsInterface* self) {
  IFACE_CHECK(nullptr);
  return self->priv->set_name;
}
void sonque_plugins_interface_set_set_name(SonquePluginsInterface* self, const gchar* value) {
  g_return_if_fail(self != NULL);
  store_string(self, self->priv->set_name, value, IFACE_PROP_SET_NAME);
}
const gchar* sonque_plugins_interface_get_argument(SonquePluginsInterface* self) {
  IFACE_CHECK(nullptr);
  return self->priv->argument;
}
void sonque_plugins_interface_set_argument(SonquePluginsInterface* self, const gchar* value) {
  g_return_if_fail(self != NULL);
  store_string(self, self->priv->argument, value, IFACE_PROP_ARGUMENT);
}
GList* sonque_plugins_interface_get_all_source_view(SonquePluginsInterface* self) {
  IFACE_CHECK(nullptr);
  // Returns the live list, which grows as views arrive. Code that may cause a new view while
  // walking it should copy it first, as sonque_plugins_interface_register_function_arg does.
  return self->priv->all_source_view;
}

namespace {
// The caller fills in the action and must then connect the registration, since only
// release_registration frees it and drops the reference taken here.
Registration* new_registration(SonquePluginsInterface* self) {
  auto* r = new Registration;
  r->iface = static_cast<SonquePluginsInterface*>(g_object_ref(self));
  return r;
}

// The signal a hook listens to, whether it carries its element, and whether that element is there.
struct HookSignal {
  const char* signal;
  // Must agree with the parameters declared in the manager's class_init, because connect_plain
  // picks the callback shape from it. "hook-main-menu" declares one parameter, so true;
  // "hook-toolbar" declares none, so false.
  bool element;
  bool present;
};
// Returns false and leaves out untouched for hooks that plain functions can't use, which are the
// source view and the settings window. The signal names must match those the manager registers.
bool hook_signal(SonquePluginsInterface* self, SonquePluginsInterfaceHook hook, HookSignal& out) {
  auto* p = self->priv;
  switch (hook) {
    case SONQUE_PLUGINS_INTERFACE_HOOK_CONTEXT:
      out = {"hook-notebook-context", false, p->context != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_SIDEBAR:
      out = {"hook-notebook-sidebar", false, p->sidebar != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU:
      out = {"hook-main-menu", true, p->main_menu != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_ADDONS_MENU:
      out = {"hook-addons-menu", true, p->addons_menu != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR:
      out = {"hook-notebook-bottom", true, p->bottombar != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR:
      out = {"hook-toolbar", false, p->toolbar != nullptr};
      return true;
    case SONQUE_PLUGINS_INTERFACE_HOOK_WINDOW:
      out = {"hook-new-window", true, p->window != nullptr};
      return true;
    default:
      return false;
  }
}

// Connects the registration, then makes up for an element that came earlier. If the main menu was
// delivered before the plug-in registered, the function runs once now and again on each later
// "hook-main-menu". If not, it first runs when the signal is emitted. The connection owns the
// registration from here on.
void connect_plain(SonquePluginsInterface* self, const HookSignal& hs, Registration* r) {
  GCallback callback = hs.element ? G_CALLBACK(on_hook_element) : G_CALLBACK(on_hook_none);
  g_signal_connect_data(self->priv->manager, hs.signal, callback, r, release_registration, G_CONNECT_DEFAULT);
  if (hs.present) call_plain(r);
}
}  // namespace

void sonque_plugins_interface_register_function(SonquePluginsInterface* self, SonquePluginsInterfaceHook hook,
                                                SonquePluginsInterfaceHookFunc func, gpointer func_target) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(func != NULL);
  HookSignal hs;
  // Checked before anything is allocated, so an unsupported hook returns silently with nothing to
  // free. hs has no values until this succeeds.
  if (!hook_signal(self, hook, hs)) return;
  Registration* r = new_registration(self);
  r->func = func;
  r->target = func_target;
  connect_plain(self, hs, r);
}

void sonque_plugins_interface_register_function_arg(SonquePluginsInterface* self,
                                                    SonquePluginsInterfaceHook hook,
                                                    SonquePluginsInterfaceHookFuncArg func,
                                                    gpointer func_target) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(func != NULL);
  // Only these two hooks hand over their element as an argument; any other is ignored without a
  // warning.
  if (hook != SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW &&
      hook != SONQUE_PLUGINS_INTERFACE_HOOK_SETTINGS_WINDOW)
    return;
  Registration* r = new_registration(self);
  r->func_arg = func;
  r->target = func_target;
  bool views = hook == SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW;
  r->needed = views ? "m != NULL" : "d != NULL";
  // Connected before the known views are replayed, so a view that arrives during the replay
  // reaches the function through the signal.
  g_signal_connect_data(self->priv->manager, views ? "hook-source-view" : "hook-preferences-window",
                        G_CALLBACK(on_hook_arg), r, release_registration, G_CONNECT_DEFAULT);
  // The settings window isn't stored, so there is nothing to replay; the function waits for the
  // next "hook-preferences-window".
  if (!views) return;
  // A copy: the function may deliver another view, which changes the list.
  GList* known = g_list_copy_deep(
      self->priv->all_source_view,
      [](gconstpointer o, gpointer) { return g_object_ref(const_cast<gpointer>(o)); }, nullptr);
  // Say two views are known and the function delivers a third on its first call. The signal passes
  // on the third at once, while this loop goes on with the two in its copy, so the function sees
  // each view once.
  for (GList* l = known; l; l = l->next)
    Sonque::guarded("plug-in hook", [&] { func(G_OBJECT(l->data), func_target); });
  g_list_free_full(known, g_object_unref);
}

void sonque_plugins_interface_register_function_signal(SonquePluginsInterface* self,
                                                       SonquePluginsInterfaceHook hook,
                                                       const gchar* signal_name, GObject* obj) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(signal_name != NULL);
  g_return_if_fail(obj != NULL);
  // Only the bottom bar hook can be forwarded to an object's signal; others are ignored.
  if (hook != SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR) return;
  guint id = 0;
  // Checks the name now, at registration, where the mistake is easy to trace, instead of at each
  // later emission. The signal must take no parameters, since call_plain emits it without
  // arguments.
  if (!g_signal_parse_name(signal_name, G_OBJECT_TYPE(obj), &id, nullptr, FALSE)) {
    g_warning("%s has no signal %s", G_OBJECT_TYPE_NAME(obj), signal_name);
    return;
  }
  Registration* r = new_registration(self);
  r->obj = G_OBJECT(g_object_ref(obj));
  r->signal = signal_name;
  HookSignal hs;
  // The result needs no check: the hook is the bottom bar here, which hook_signal always knows.
  hook_signal(self, hook, hs);
  connect_plain(self, hs, r);
}

// ---- the manager ----

struct _SonquePluginsManagerPrivate {
  // All three fields are filled by create_manager and are null on an object made with g_object_new
  // alone. The setters below rely on the interface being there.
  SonquePluginsInterface* plugin_iface;
  PeasEngine* engine;
  PeasExtensionSet* exts;
};

enum {
  MGR_PROP_0,
  MGR_PROP_TOOLBAR,
  MGR_PROP_SONQUE_APP,
  MGR_PROP_CONTEXT,
  MGR_PROP_SIDEBAR,
  MGR_PROP_PLUGIN_IFACE,
  MGR_N_PROPS
};
static GParamSpec* mgr_props[MGR_N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE(SonquePluginsManager, sonque_plugins_manager, G_TYPE_OBJECT)

static void sonque_plugins_manager_init(SonquePluginsManager* self) {
  self->priv = static_cast<SonquePluginsManagerPrivate*>(sonque_plugins_manager_get_instance_private(self));
}

// Only the interface can be read back from the manager; toolbar, application and notebooks are
// write-only here and are read from the interface.
static void sonque_plugins_manager_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == MGR_PROP_PLUGIN_IFACE)
    g_value_set_object(value, SONQUE_PLUGINS_MANAGER(object)->priv->plugin_iface);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void sonque_plugins_manager_set_property(GObject* object, guint id, const GValue* value,
                                                GParamSpec* pspec) {
  auto* self = SONQUE_PLUGINS_MANAGER(object);
  switch (id) {
    case MGR_PROP_TOOLBAR:
      sonque_plugins_manager_set_toolbar(self, GTK_TOOLBAR(g_value_get_object(value)));
      break;
    case MGR_PROP_SONQUE_APP:
      sonque_plugins_manager_set_sonque_app(self, G_APPLICATION(g_value_get_object(value)));
      break;
    case MGR_PROP_CONTEXT:
      sonque_plugins_manager_set_context(self, GTK_NOTEBOOK(g_value_get_object(value)));
      break;
    case MGR_PROP_SIDEBAR:
      sonque_plugins_manager_set_sidebar(self, GTK_NOTEBOOK(g_value_get_object(value)));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void sonque_plugins_manager_class_init(SonquePluginsManagerClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_plugins_manager_get_property;
  object_class->set_property = sonque_plugins_manager_set_property;
  // Write-only, because the manager keeps no copy of these values. With explicit notify, the
  // notification comes from the forwarding setters.
  auto w = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  mgr_props[MGR_PROP_TOOLBAR] = g_param_spec_object("toolbar", "toolbar", "toolbar", GTK_TYPE_TOOLBAR, w);
  mgr_props[MGR_PROP_SONQUE_APP] =
      g_param_spec_object("sonque-app", "sonque-app", "sonque-app", G_TYPE_APPLICATION, w);
  mgr_props[MGR_PROP_CONTEXT] = g_param_spec_object("context", "context", "context", GTK_TYPE_NOTEBOOK, w);
  mgr_props[MGR_PROP_SIDEBAR] = g_param_spec_object("sidebar", "sidebar", "sidebar", GTK_TYPE_NOTEBOOK, w);
  mgr_props[MGR_PROP_PLUGIN_IFACE] =
      g_param_spec_object("plugin-iface", "plugin-iface", "plugin-iface", SONQUE_PLUGINS_TYPE_INTERFACE,
                          static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, MGR_N_PROPS, mgr_props);

  // The hook signals all return nothing and have no class handler. Changing a signal's name or
  // parameters means changing hook_signal or the callback connected to it as well, since
  // connections are made by name and argument types aren't checked.
  GType type = G_TYPE_FROM_CLASS(klass);
  auto flags = G_SIGNAL_RUN_LAST;
  g_signal_new("hook-main-menu", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_MENU);
  g_signal_new("hook-toolbar", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("hook-set-arg", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_STRING,
               G_TYPE_STRING);
  g_signal_new("hook-notebook-bottom", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               GTK_TYPE_NOTEBOOK);
  g_signal_new("hook-source-view", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               GTK_TYPE_TEXT_VIEW);
  g_signal_new("hook-new-window", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_WINDOW);
  g_signal_new("hook-preferences-window", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               GTK_TYPE_WINDOW);
  g_signal_new("hook-toolbar-context-menu", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               GTK_TYPE_MENU);
  g_signal_new("hook-notebook-context", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("hook-notebook-sidebar", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("hook-addons-menu", type, flags, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_MENU);
}

namespace {

// The folder the library was built for, unless the environment names another.
const char* plugin_folder() {
  const char* overridden = g_getenv("SONQUE_PLUGINS_DIR");
  // A variable that is set but empty counts as not set, so the built-in folder is used.
  return overridden && *overridden ? overridden : SONQUE_PLUGINS_DIR;
}

// Handles plug-ins loaded after start-up. Those loaded earlier go through activate_at_start,
// because their extensions exist before this handler is connected.
void on_extension_added(PeasExtensionSet*, PeasPluginInfo*, PeasExtension* extension, gpointer) {
  Sonque::guarded("extension-added", [&] { peas_activatable_activate(PEAS_ACTIVATABLE(extension)); });
}
void on_extension_removed(PeasExtensionSet*, PeasPluginInfo*, PeasExtension* extension, gpointer) {
  Sonque::guarded("extension-removed", [&] { peas_activatable_deactivate(PEAS_ACTIVATABLE(extension)); });
}

// Every plug-in loaded at start is active: the disabled ones were never loaded.
void activate_at_start(PeasExtensionSet*, PeasPluginInfo* info, PeasExtension* extension, gpointer data) {
  Sonque::guarded("plug-in start-up", [&] {
    auto* self = static_cast<SonquePluginsManager*>(data);
    const gchar* set_name = sonque_plugins_interface_get_set_name(self->priv->plugin_iface);
    // This loop only writes a debug line when the module's name equals the interface's set name.
    // Activation below doesn't depend on it.
    for (const GList* l = peas_engine_get_plugin_list(self->priv->engine); l; l = l->next) {
      const gchar* module = peas_plugin_info_get_module_name(static_cast<PeasPluginInfo*>(l->data));
      if (g_strcmp0(module, peas_plugin_info_get_module_name(info)) == 0 && g_strcmp0(module, set_name) == 0)
        g_debug("Loaded %s", module);
    }
    peas_activatable_activate(PEAS_ACTIVATABLE(extension));
  });
}

// Each step needs the one before: extensions receive the interface when they are created, the
// plug-in list is filled from the search path, and the extension set at the end picks up the
// plug-ins already loaded.
SonquePluginsManager* create_manager() {
  auto* self = static_cast<SonquePluginsManager*>(g_object_new(SONQUE_PLUGINS_TYPE_MANAGER, nullptr));
  auto* p = self->priv;
  p->plugin_iface = sonque_plugins_interface_new(self);
  sonque_plugins_interface_set_set_name(p->plugin_iface, "sonque");
  // The default engine is returned without a reference for the caller, so the manager takes its
  // own.
  p->engine = PEAS_ENGINE(g_object_ref(peas_engine_get_default()));
  peas_engine_add_search_path(p->engine, plugin_folder(), nullptr);

  SonqueSettingsMain* settings = sonque_settings_main_get_default();
  gint n = 0;
  gchar** disabled = sonque_settings_main_get_plugins_disabled(settings, &n);
  // Copies the names before the settings are released, so the loop below doesn't depend on the
  // array. A null array gives an empty range whatever n says, and nothing is skipped.
  std::vector<std::string> skipped(disabled, disabled + (disabled ? n : 0));
  g_object_unref(settings);
  for (const GList* l = peas_engine_get_plugin_list(p->engine); l; l = l->next) {
    auto* info = static_cast<PeasPluginInfo*>(l->data);
    std::string module = peas_plugin_info_get_module_name(info);
    // Compares the whole name, case included. With "lyrics" disabled and modules "lyrics" and
    // "notify" found, only "notify" is loaded.
    if (std::find(skipped.begin(), skipped.end(), module) == skipped.end())
      peas_engine_load_plugin(p->engine, info);
  }

  // Creates an extension for each loaded plug-in that implements PeasActivatable and passes the
  // interface as its "object" property.
  p->exts = peas_extension_set_new(p->engine, PEAS_TYPE_ACTIVATABLE, "object", p->plugin_iface, nullptr);
  g_signal_connect(p->exts, "extension-added", G_CALLBACK(on_extension_added), nullptr);
  g_signal_connect(p->exts, "extension-removed", G_CALLBACK(on_extension_removed), nullptr);
  // The extensions made with the set were added before the handlers above were connected, so they
  // are activated here. Later ones come through "extension-added", and neither group is activated
  // twice.
  peas_extension_set_foreach(p->exts, activate_at_start, self);
  return self;
}

}  // namespace

// Creates the manager on first use and keeps that first reference in the static variable. Each
// caller gets a reference of its own to release. While the instance is null, every call tries to
// create it again.
SonquePluginsManager* sonque_plugins_manager_get_default(void) {
  static SonquePluginsManager* instance = nullptr;
  if (!instance)
    instance = Sonque::guarded("plugins_manager_get_default", static_cast<SonquePluginsManager*>(nullptr),
                               create_manager);
  return instance ? static_cast<SonquePluginsManager*>(g_object_ref(instance)) : nullptr;
}

GtkWidget* sonque_plugins_manager_get_view(SonquePluginsManager* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  // A new widget is floating; sinking it gives the caller a full reference, which the caller must
  // release.
  GtkWidget* view = GTK_WIDGET(g_object_ref_sink(peas_gtk_plugin_manager_new(self->priv->engine)));
  GList* children = gtk_container_get_children(GTK_CONTAINER(view));
  // Positions count from 0, so this is the second child, which is taken to be the bottom box. Its
  // first child is the widget that gets hidden.
  GList* second = g_list_nth(children, 1);
  // Without a bottom box there is nothing to hide.
  if (second && GTK_IS_CONTAINER(second->data)) {
    GList* bottom = gtk_container_get_children(GTK_CONTAINER(second->data));
    if (bottom) {
      // Hiding alone wouldn't last, because a later gtk_widget_show_all on a parent would show the
      // widget again.
      gtk_widget_set_no_show_all(GTK_WIDGET(bottom->data), TRUE);
      gtk_widget_hide(GTK_WIDGET(bottom->data));
    }
    g_list_free(bottom);
  }
  // Frees only the list; the widgets in it belong to their container.
  g_list_free(children);
  return view;
}

// Unlike the application setter below, this refuses null, so it can't be used to clear the
// application.
void sonque_plugins_manager_hook_app(SonquePluginsManager* self, GApplication* app) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(app != NULL);
  sonque_plugins_interface_set_sonque_app(self->priv->plugin_iface, app);
}

void sonque_plugins_manager_hook_example(SonquePluginsManager* self, const gchar* arg) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(arg != NULL);
}

// Stores the value in the interface, then notifies on the manager. The manager notifies even if
// the value is unchanged, while the interface does so only on a change. No hook signal is emitted,
// so functions already registered for the toolbar, context or sidebar hook wait for that signal.
#define MGR_FORWARD(field, Type, PROP)                                               \
  void sonque_plugins_manager_set_##field(SonquePluginsManager* self, Type* value) { \
    g_return_if_fail(self != NULL);                                                  \
    sonque_plugins_interface_set_##field(self->priv->plugin_iface, value);           \
    g_object_notify_by_pspec(G_OBJECT(self), mgr_props[PROP]);                       \
  }
MGR_FORWARD(toolbar, GtkToolbar, MGR_PROP_TOOLBAR)
MGR_FORWARD(sonque_app, GApplication, MGR_PROP_SONQUE_APP)
MGR_FORWARD(context, GtkNotebook, MGR_PROP_CONTEXT)
MGR_FORWARD(sidebar, GtkNotebook, MGR_PROP_SIDEBAR)
#undef MGR_FORWARD

SonquePluginsInterface* sonque_plugins_manager_get_plugin_iface(SonquePluginsManager* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  // Returned without a new reference; a caller that keeps it must add one.
  return self->priv->plugin_iface;
}
