#pragma once
/* The online-accounts library: the user's online accounts as objects, the method and provider plug-ins
 * that set accounts up, and an undoable removal. Everything runs on the host's main loop. */
#include <gio/gio.h>
#include <gmodule.h>
#include <libaccounts-glib.h>

G_BEGIN_DECLS

#define ONLINE_ACCOUNTS_API __attribute__((visibility("default")))

typedef struct _OnlineAccountsAccount OnlineAccountsAccount;
typedef struct _OnlineAccountsAccountClass OnlineAccountsAccountClass;
typedef struct _OnlineAccountsAccountPrivate OnlineAccountsAccountPrivate;
typedef struct _OnlineAccountsAccountsManager OnlineAccountsAccountsManager;
typedef struct _OnlineAccountsAccountsManagerClass OnlineAccountsAccountsManagerClass;
typedef struct _OnlineAccountsAccountsManagerPrivate OnlineAccountsAccountsManagerPrivate;
typedef struct _OnlineAccountsPluginsManager OnlineAccountsPluginsManager;
typedef struct _OnlineAccountsPluginsManagerClass OnlineAccountsPluginsManagerClass;
typedef struct _OnlineAccountsPluginsManagerPrivate OnlineAccountsPluginsManagerPrivate;
typedef struct _OnlineAccountsMethodPlugin OnlineAccountsMethodPlugin;
typedef struct _OnlineAccountsMethodPluginClass OnlineAccountsMethodPluginClass;
typedef struct _OnlineAccountsMethodPluginPrivate OnlineAccountsMethodPluginPrivate;
typedef struct _OnlineAccountsProviderPlugin OnlineAccountsProviderPlugin;
typedef struct _OnlineAccountsProviderPluginClass OnlineAccountsProviderPluginClass;
typedef struct _OnlineAccountsProviderPluginPrivate OnlineAccountsProviderPluginPrivate;

/* The account record. */
#define ONLINE_ACCOUNTS_TYPE_ACCOUNT (online_accounts_account_get_type())
#define ONLINE_ACCOUNTS_ACCOUNT(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), ONLINE_ACCOUNTS_TYPE_ACCOUNT, OnlineAccountsAccount))
#define ONLINE_ACCOUNTS_IS_ACCOUNT(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), ONLINE_ACCOUNTS_TYPE_ACCOUNT))
#define ONLINE_ACCOUNTS_ACCOUNT_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), ONLINE_ACCOUNTS_TYPE_ACCOUNT, OnlineAccountsAccountClass))

struct _OnlineAccountsAccount {
  GObject parent_instance;
  OnlineAccountsAccountPrivate* priv;
  AgAccount* ag_account;      /* owned */
  AgProvider* provider;       /* owned; the library never sets it */
  gchar* host_text;           /* owned; for the host, the library never touches it */
  gchar* host_text_extra;     /* owned; likewise */
  gpointer host_data;         /* not owned; likewise */
  GVariant* login_parameters; /* owned; a{sv} */
  GVariant* session_data;     /* owned; a{sv}, the reply of the last authentication */
};

struct _OnlineAccountsAccountClass {
  GObjectClass parent_class;
  void (*setup_authentification)(OnlineAccountsAccount* self);
};

ONLINE_ACCOUNTS_API GType online_accounts_account_get_type(void) G_GNUC_CONST;
ONLINE_ACCOUNTS_API OnlineAccountsAccount* online_accounts_account_new(void);
ONLINE_ACCOUNTS_API OnlineAccountsAccount* online_accounts_account_construct(GType object_type);
ONLINE_ACCOUNTS_API void online_accounts_account_setup_authentification(OnlineAccountsAccount* self);
/* Deletes the stored account and its sign-on identity for good. */
ONLINE_ACCOUNTS_API void online_accounts_account_delete_account(OnlineAccountsAccount* self,
                                                                GAsyncReadyCallback callback,
                                                                gpointer user_data);
ONLINE_ACCOUNTS_API void online_accounts_account_delete_account_finish(OnlineAccountsAccount* self,
                                                                       GAsyncResult* result);

/* The accounts the host shows. */
#define ONLINE_ACCOUNTS_TYPE_ACCOUNTS_MANAGER (online_accounts_accounts_manager_get_type())
#define ONLINE_ACCOUNTS_ACCOUNTS_MANAGER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), ONLINE_ACCOUNTS_TYPE_ACCOUNTS_MANAGER, OnlineAccountsAccountsManager))

struct _OnlineAccountsAccountsManager {
  GObject parent_instance;
  OnlineAccountsAccountsManagerPrivate* priv;
  GList* accounts; /* of OnlineAccountsAccount, each referenced; read only */
};

struct _OnlineAccountsAccountsManagerClass {
  GObjectClass parent_class;
};

ONLINE_ACCOUNTS_API GType online_accounts_accounts_manager_get_type(void) G_GNUC_CONST;
ONLINE_ACCOUNTS_API OnlineAccountsAccountsManager* online_accounts_accounts_manager_get_default(void);
ONLINE_ACCOUNTS_API void online_accounts_accounts_manager_add_account(OnlineAccountsAccountsManager* self,
                                                                      OnlineAccountsAccount* account);
/* Takes the account out of the list and holds it until the next removal, restore_cached_account() or
 * remove_cached_account(). */
ONLINE_ACCOUNTS_API void online_accounts_accounts_manager_remove_account(OnlineAccountsAccountsManager* self,
                                                                         OnlineAccountsAccount* account);
ONLINE_ACCOUNTS_API void online_accounts_accounts_manager_remove_cached_account(
    OnlineAccountsAccountsManager* self);
ONLINE_ACCOUNTS_API void online_accounts_accounts_manager_restore_cached_account(
    OnlineAccountsAccountsManager* self);

/* The plug-in loader. */
#define ONLINE_ACCOUNTS_TYPE_PLUGINS_MANAGER (online_accounts_plugins_manager_get_type())

struct _OnlineAccountsPluginsManager {
  GObject parent_instance;
  OnlineAccountsPluginsManagerPrivate* priv;
};

struct _OnlineAccountsPluginsManagerClass {
  GObjectClass parent_class;
};

ONLINE_ACCOUNTS_API GType online_accounts_plugins_manager_get_type(void) G_GNUC_CONST;
/* The first call scans the plug-in folder, then loads the stored accounts. */
ONLINE_ACCOUNTS_API OnlineAccountsPluginsManager* online_accounts_plugins_manager_get_default(void);
ONLINE_ACCOUNTS_API void online_accounts_plugins_manager_load_accounts(OnlineAccountsPluginsManager* self);
ONLINE_ACCOUNTS_API gboolean
online_accounts_plugins_manager_has_method_plugins(OnlineAccountsPluginsManager* self);
ONLINE_ACCOUNTS_API gboolean
online_accounts_plugins_manager_has_provider_plugins(OnlineAccountsPluginsManager* self);
/* Of OnlineAccountsMethodPlugin and OnlineAccountsProviderPlugin, in loading order; owned by the manager. */
ONLINE_ACCOUNTS_API const GList* online_accounts_plugins_manager_get_method_plugins(
    OnlineAccountsPluginsManager* self);
ONLINE_ACCOUNTS_API const GList* online_accounts_plugins_manager_get_provider_plugins(
    OnlineAccountsPluginsManager* self);

/* The base of a method plug-in, which sets up accounts whose provider names its sign-on plug-in. */
#define ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN (online_accounts_method_plugin_get_type())
#define ONLINE_ACCOUNTS_METHOD_PLUGIN(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN, OnlineAccountsMethodPlugin))
#define ONLINE_ACCOUNTS_IS_METHOD_PLUGIN(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN))

struct _OnlineAccountsMethodPlugin {
  GObject parent_instance;
  OnlineAccountsMethodPluginPrivate* priv;
};

struct _OnlineAccountsMethodPluginClass {
  GObjectClass parent_class;
  OnlineAccountsAccount* (*add_account)(OnlineAccountsMethodPlugin* self, AgAccount* account);
  OnlineAccountsAccount* (*get_account)(OnlineAccountsMethodPlugin* self, AgAccount* account);
};

ONLINE_ACCOUNTS_API GType online_accounts_method_plugin_get_type(void) G_GNUC_CONST;
ONLINE_ACCOUNTS_API OnlineAccountsMethodPlugin* online_accounts_method_plugin_construct(GType object_type);
ONLINE_ACCOUNTS_API OnlineAccountsAccount* online_accounts_method_plugin_add_account(
    OnlineAccountsMethodPlugin* self, AgAccount* account);
ONLINE_ACCOUNTS_API OnlineAccountsAccount* online_accounts_method_plugin_get_account(
    OnlineAccountsMethodPlugin* self, AgAccount* account);
ONLINE_ACCOUNTS_API const gchar* online_accounts_method_plugin_get_plugin_name(
    OnlineAccountsMethodPlugin* self);

/* The base of a provider plug-in. */
#define ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN (online_accounts_provider_plugin_get_type())
#define ONLINE_ACCOUNTS_IS_PROVIDER_PLUGIN(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN))

struct _OnlineAccountsProviderPlugin {
  GObject parent_instance;
  OnlineAccountsProviderPluginPrivate* priv;
};

struct _OnlineAccountsProviderPluginClass {
  GObjectClass parent_class;
  void (*get_user_name)(OnlineAccountsProviderPlugin* self, OnlineAccountsAccount* account);
  void (*get_user_image)(OnlineAccountsProviderPlugin* self, OnlineAccountsAccount* account);
};

ONLINE_ACCOUNTS_API GType online_accounts_provider_plugin_get_type(void) G_GNUC_CONST;
ONLINE_ACCOUNTS_API OnlineAccountsProviderPlugin* online_accounts_provider_plugin_construct(
    GType object_type);
ONLINE_ACCOUNTS_API void online_accounts_provider_plugin_get_user_name(OnlineAccountsProviderPlugin* self,
                                                                       OnlineAccountsAccount* account);
ONLINE_ACCOUNTS_API void online_accounts_provider_plugin_get_user_image(OnlineAccountsProviderPlugin* self,
                                                                        OnlineAccountsAccount* account);
ONLINE_ACCOUNTS_API const gchar* online_accounts_provider_plugin_get_plugin_name(
    OnlineAccountsProviderPlugin* self);
ONLINE_ACCOUNTS_API const gchar* online_accounts_provider_plugin_get_provider_name(
    OnlineAccountsProviderPlugin* self);

/* The entries a plug-in module exports, looked up by these names. */
typedef OnlineAccountsMethodPlugin* (*OnlineAccountsGetMethodPluginFunc)(GModule* module);
typedef OnlineAccountsProviderPlugin* (*OnlineAccountsGetProviderPluginFunc)(GModule* module);

G_END_DECLS
