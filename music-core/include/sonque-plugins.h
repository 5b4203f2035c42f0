#pragma once
/* The plug-in manager and the interface every plug-in receives.
 *
 * SonquePluginsManager (one per process) loads the plug-ins of the plug-in folder, except those whose
 * module names the main settings' "plugins-disabled" lists, and activates their activatable
 * extensions, which get the interface as their "object". The folder is the one the library was built
 * for; the environment variable SONQUE_PLUGINS_DIR, when set, names another (for tests).
 *
 * The player emits the manager's hook signals (run last, no return value): "hook_main_menu" (GtkMenu),
 * "hook_toolbar", "hook_set_arg" (two strings), "hook_notebook_bottom" (GtkNotebook),
 * "hook_source_view" (GtkTextView), "hook_new_window" (GtkWindow), "hook_preferences_window"
 * (GtkWindow), "hook_toolbar_context_menu" (GtkMenu), "hook_notebook_context",
 * "hook_notebook_sidebar", "hook_addons_menu" (GtkMenu). The interface stores the delivered element
 * before any function a plug-in registered for that hook runs. */
#include <gtk/gtk.h>

#include "sonque-types.h"

G_BEGIN_DECLS

typedef enum {
  SONQUE_PLUGINS_INTERFACE_HOOK_CONTEXT = 0,
  SONQUE_PLUGINS_INTERFACE_HOOK_SIDEBAR = 1,
  SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU = 2,
  SONQUE_PLUGINS_INTERFACE_HOOK_ADDONS_MENU = 3,
  SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR = 4,
  SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR = 5,
  SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW = 6,
  SONQUE_PLUGINS_INTERFACE_HOOK_SETTINGS_WINDOW = 7,
  SONQUE_PLUGINS_INTERFACE_HOOK_WINDOW = 8
} SonquePluginsInterfaceHook;

SONQUE_API GType sonque_plugins_interface_hook_get_type(void) G_GNUC_CONST;
#define SONQUE_PLUGINS_INTERFACE_TYPE_HOOK (sonque_plugins_interface_hook_get_type())

typedef struct _SonquePluginsManager SonquePluginsManager;
typedef struct _SonquePluginsManagerClass SonquePluginsManagerClass;
typedef struct _SonquePluginsManagerPrivate SonquePluginsManagerPrivate;
typedef struct _SonquePluginsInterface SonquePluginsInterface;
typedef struct _SonquePluginsInterfaceClass SonquePluginsInterfaceClass;
typedef struct _SonquePluginsInterfacePrivate SonquePluginsInterfacePrivate;

typedef void (*SonquePluginsInterfaceHookFunc)(gpointer user_data);
typedef void (*SonquePluginsInterfaceHookFuncArg)(GObject* object, gpointer user_data);

#define SONQUE_PLUGINS_TYPE_MANAGER (sonque_plugins_manager_get_type())
#define SONQUE_PLUGINS_MANAGER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_PLUGINS_TYPE_MANAGER, SonquePluginsManager))
#define SONQUE_PLUGINS_IS_MANAGER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_PLUGINS_TYPE_MANAGER))
#define SONQUE_PLUGINS_TYPE_INTERFACE (sonque_plugins_interface_get_type())
#define SONQUE_PLUGINS_INTERFACE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_PLUGINS_TYPE_INTERFACE, SonquePluginsInterface))
#define SONQUE_PLUGINS_IS_INTERFACE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_PLUGINS_TYPE_INTERFACE))

struct _SonquePluginsManager {
  GObject parent_instance;
  SonquePluginsManagerPrivate* priv;
};
struct _SonquePluginsManagerClass {
  GObjectClass parent_class;
};
struct _SonquePluginsInterface {
  GObject parent_instance;
  SonquePluginsInterfacePrivate* priv;
};
struct _SonquePluginsInterfaceClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_plugins_manager_get_type(void) G_GNUC_CONST;
/* The process's manager, made and its plug-ins loaded on the first call; a new reference. */
SONQUE_API SonquePluginsManager* sonque_plugins_manager_get_default(void);
/* The engine's plug-in list widget (a new reference). */
SONQUE_API GtkWidget* sonque_plugins_manager_get_view(SonquePluginsManager* self);
SONQUE_API void sonque_plugins_manager_hook_app(SonquePluginsManager* self, GApplication* app);
SONQUE_API void sonque_plugins_manager_hook_example(SonquePluginsManager* self, const gchar* arg);
SONQUE_API void sonque_plugins_manager_set_toolbar(SonquePluginsManager* self, GtkToolbar* value);
SONQUE_API void sonque_plugins_manager_set_sonque_app(SonquePluginsManager* self, GApplication* value);
SONQUE_API void sonque_plugins_manager_set_context(SonquePluginsManager* self, GtkNotebook* value);
SONQUE_API void sonque_plugins_manager_set_sidebar(SonquePluginsManager* self, GtkNotebook* value);
/* Not a new reference. */
SONQUE_API SonquePluginsInterface* sonque_plugins_manager_get_plugin_iface(SonquePluginsManager* self);

SONQUE_API GType sonque_plugins_interface_get_type(void) G_GNUC_CONST;
SONQUE_API SonquePluginsInterface* sonque_plugins_interface_new(SonquePluginsManager* manager);
/* Getters return the interface's own reference or string (not to be freed). */
SONQUE_API GtkNotebook* sonque_plugins_interface_get_context(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_context(SonquePluginsInterface* self, GtkNotebook* value);
SONQUE_API GtkNotebook* sonque_plugins_interface_get_sidebar(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_sidebar(SonquePluginsInterface* self, GtkNotebook* value);
SONQUE_API GtkNotebook* sonque_plugins_interface_get_bottombar(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_bottombar(SonquePluginsInterface* self, GtkNotebook* value);
SONQUE_API GApplication* sonque_plugins_interface_get_sonque_app(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_sonque_app(SonquePluginsInterface* self, GApplication* value);
SONQUE_API GtkMenu* sonque_plugins_interface_get_main_menu(SonquePluginsInterface* self);
SONQUE_API GtkMenu* sonque_plugins_interface_get_addons_menu(SonquePluginsInterface* self);
SONQUE_API GtkToolbar* sonque_plugins_interface_get_toolbar(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_toolbar(SonquePluginsInterface* self, GtkToolbar* value);
SONQUE_API GtkWindow* sonque_plugins_interface_get_window(SonquePluginsInterface* self);
SONQUE_API const gchar* sonque_plugins_interface_get_set_name(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_set_name(SonquePluginsInterface* self, const gchar* value);
SONQUE_API const gchar* sonque_plugins_interface_get_argument(SonquePluginsInterface* self);
SONQUE_API void sonque_plugins_interface_set_argument(SonquePluginsInterface* self, const gchar* value);
/* The text views delivered so far, in arrival order (the interface's own list). */
SONQUE_API GList* sonque_plugins_interface_get_all_source_view(SonquePluginsInterface* self);

SONQUE_API void sonque_plugins_interface_register_function(SonquePluginsInterface* self,
                                                           SonquePluginsInterfaceHook hook,
                                                           SonquePluginsInterfaceHookFunc func,
                                                           gpointer func_target);
SONQUE_API void sonque_plugins_interface_register_function_arg(SonquePluginsInterface* self,
                                                               SonquePluginsInterfaceHook hook,
                                                               SonquePluginsInterfaceHookFuncArg func,
                                                               gpointer func_target);
SONQUE_API void sonque_plugins_interface_register_function_signal(SonquePluginsInterface* self,
                                                                  SonquePluginsInterfaceHook hook,
                                                                  const gchar* signal_name, GObject* obj);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonquePluginsManager, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonquePluginsInterface, g_object_unref)

G_END_DECLS
