/*
 * Builds one process-wide manager that scans a folder tree for plug-in modules, keeps the objects
 * they hand out and matches them with the stored accounts. The first
 * online_accounts_plugins_manager_get_default call makes the manager, lets find_plugins walk the
 * folder and pass shared libraries to load, and then has
 * online_accounts_plugins_manager_load_accounts offer the enabled accounts to the method plug-ins.
 * That order matters, because accounts are matched against the list the scan has filled. Plug-in
 * objects pass from a module's entry function through keep into one of two lists, which own them
 * until the manager is finalized.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "halcyra-online-accounts.h"

// Each list holds one reference for each of its plug-ins, in load order. An empty list is a null
// pointer, which the has_ functions rely on.
struct _OnlineAccountsPluginsManagerPrivate {
  GList* method_plugins;
  GList* provider_plugins;
};

G_DEFINE_TYPE_WITH_PRIVATE(OnlineAccountsPluginsManager, online_accounts_plugins_manager, G_TYPE_OBJECT)

namespace {

enum { METHOD_PLUGIN_ADDED, PROVIDER_PLUGIN_ADDED, N_SIGNALS };
guint signals[N_SIGNALS];
// Holds a reference of its own, so callers that drop theirs do not destroy the manager.
OnlineAccountsPluginsManager* default_manager = nullptr;

// The installed folder, unless the environment names another (uninstalled runs and tests).
const char* plugin_folder() {
  // Read while the manager is being built, so a later change has no effect on a manager that
  // exists.
  const char* override_dir = g_getenv("HALCYRA_ONLINE_ACCOUNTS_PLUGIN_DIR");
  return override_dir && *override_dir ? override_dir : HALCYRA_ONLINE_ACCOUNTS_PLUGIN_DIR;
}

// Keeps `plugin` (a new reference, dropped here) in `list` and announces it; the module stays loaded.
void keep(OnlineAccountsPluginsManager* self, GList** list, guint signal, GModule* module, GObject* plugin) {
  // Has to come before g_module_close, which could otherwise unload the code that the plug-in's
  // type and methods point into.
  g_module_make_resident(module);
  // The test compares pointers: an object returned twice is listed once but announced twice, while
  // separate objects from two copies of a module are both listed.
  if (!g_list_find(*list, plugin)) *list = g_list_append(*list, g_object_ref(plugin));
  g_signal_emit(self, signals[signal], 0, plugin);
  g_module_close(module);
  g_object_unref(plugin);
}

// Looks for get_provider_plugin only when get_method_plugin is absent or null, so one module adds
// at most one plug-in. Once opened, the module is closed exactly once: by keep for an accepted
// object, at the end for a refused one, or in the last branch when there is no entry.
void load(OnlineAccountsPluginsManager* self, const char* path) {
  if (!g_module_supported()) HLOG_FATAL("Halcyra Online Accounts is not supported by this system!");
  GModule* module = g_module_open(path, G_MODULE_BIND_LAZY);
  if (!module) {
    HLOG_CRITICAL("%s", g_module_error());
    return;
  }
  gpointer entry = nullptr;
  if (g_module_symbol(module, "get_method_plugin", &entry) && entry) {
    auto* plugin = reinterpret_cast<OnlineAccountsGetMethodPluginFunc>(entry)(module);
    // The cast of the entry is unchecked, so the object's type is tested at run time before it is
    // filed.
    if (plugin && ONLINE_ACCOUNTS_IS_METHOD_PLUGIN(plugin)) {
      keep(self, &self->priv->method_plugins, METHOD_PLUGIN_ADDED, module, G_OBJECT(plugin));
      return;
    }
    // An entry that hands back something else is as broken as one that returns nothing.
    if (plugin) g_object_unref(plugin);
  } else if (g_module_symbol(module, "get_provider_plugin", &entry) && entry) {
    auto* plugin = reinterpret_cast<OnlineAccountsGetProviderPluginFunc>(entry)(module);
    if (plugin && ONLINE_ACCOUNTS_IS_PROVIDER_PLUGIN(plugin)) {
      keep(self, &self->priv->provider_plugins, PROVIDER_PLUGIN_ADDED, module, G_OBJECT(plugin));
      return;
    }
    if (plugin) g_object_unref(plugin);
  } else {
    g_module_close(module);
    HLOG_CRITICAL("neither get_method_plugin () nor get_provider_plugin () functions found in %s", path);
    return;
  }
  g_module_close(module);
  HLOG_CRITICAL("Unknown plugin type for %s !", path);
}

void find_plugins(OnlineAccountsPluginsManager* self, GFile* folder) {
  // Depth first, in the order the file system gives; an explicit stack, so deep trees cannot exhaust
  // the call stack. A folder seen before (a link back up) is not entered again.
  struct Pending {
    GFile* folder;
    GFileEnumerator* children;
  };
  std::vector<Pending> stack;
  // The keys are resolved paths owned by the table, so a folder reached directly and through a
  // link gives one key.
  GHashTable* seen = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
  auto enter = [&](GFile* dir) {
    GError* error = nullptr;
    // With no flags, links are followed: a linked library reports as a regular file and a linked
    // folder as a directory, which is why the seen set is needed.
    GFileEnumerator* children = g_file_enumerate_children(
        dir, "standard::name,standard::type,standard::content-type", G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!children) {
      HLOG_WARNING("Unable to scan plugins folder: %s\n", error->message);
      g_error_free(error);
      return;
    }
    stack.push_back({G_FILE(g_object_ref(dir)), children});
  };
  // Returns true when the folder is new. One without a resolvable local path also counts as new,
  // so enter still tries it and logs a failure.
  auto mark = [&](GFile* dir) {
    char* real = nullptr;
    if (char* path = g_file_get_path(dir)) {
      real = realpath(path, nullptr);
      g_free(path);
    }
    if (!real) return true;
    bool fresh = g_hash_table_add(seen, g_strdup(real));
    free(real);
    return fresh;
  };
  mark(folder);
  enter(folder);
  while (!stack.empty()) {
    Pending& top = stack.back();
    GError* error = nullptr;
    GFileInfo* info = g_file_enumerator_next_file(top.children, nullptr, &error);
    // Null without an error is the normal end of a folder; with an error, the rest of that folder
    // is given up. Either way the scan goes on with its parent.
    if (!info) {
      if (error) {
        HLOG_WARNING("Unable to scan plugins folder: %s\n", error->message);
        g_error_free(error);
      }
      g_object_unref(top.children);
      g_object_unref(top.folder);
      stack.pop_back();
      continue;
    }
    GFile* child = g_file_get_child(top.folder, g_file_info_get_name(info));
    GFileType type = g_file_info_get_file_type(info);
    const char* content_type = g_file_info_get_content_type(info);
    if (type == G_FILE_TYPE_REGULAR && content_type && strcmp(content_type, "application/x-sharedlib") == 0) {
      if (char* path = g_file_get_path(child)) {
        load(self, path);
        g_free(path);
      }
    } else if (type == G_FILE_TYPE_DIRECTORY && mark(child)) {
      // Pushing may move the vector's storage and leave `top` dangling, so nothing after this line
      // may use it.
      enter(child);
    }
    g_object_unref(child);
    g_object_unref(info);
  }
  g_hash_table_unref(seen);
}

void manager_finalize(GObject* object) {
  auto* priv = reinterpret_cast<OnlineAccountsPluginsManager*>(object)->priv;
  g_list_free_full(priv->method_plugins, g_object_unref);
  g_list_free_full(priv->provider_plugins, g_object_unref);
  G_OBJECT_CLASS(online_accounts_plugins_manager_parent_class)->finalize(object);
}

}  // namespace

static void online_accounts_plugins_manager_class_init(OnlineAccountsPluginsManagerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = manager_finalize;
  // The ids are filled in before an instance can exist, so keep can emit by index.
  signals[METHOD_PLUGIN_ADDED] =
      g_signal_new("method-plugin-added", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 1, ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN);
  signals[PROVIDER_PLUGIN_ADDED] =
      g_signal_new("provider-plugin-added", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 1, ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN);
}

static void online_accounts_plugins_manager_init(OnlineAccountsPluginsManager* self) {
  // GObject zero-fills the private data, so both lists start out empty.
  self->priv = static_cast<OnlineAccountsPluginsManagerPrivate*>(
      online_accounts_plugins_manager_get_instance_private(self));
}

OnlineAccountsPluginsManager* online_accounts_plugins_manager_get_default(void) {
  if (!default_manager) {
    auto* self = static_cast<OnlineAccountsPluginsManager*>(
        g_object_new(ONLINE_ACCOUNTS_TYPE_PLUGINS_MANAGER, nullptr));
    GFile* folder = g_file_new_for_path(plugin_folder());
    find_plugins(self, folder);
    g_object_unref(folder);
    online_accounts_plugins_manager_load_accounts(self);
    default_manager = self;
  }
  // The caller owns this reference and has to drop it.
  return static_cast<OnlineAccountsPluginsManager*>(g_object_ref(default_manager));
}

void online_accounts_plugins_manager_load_accounts(OnlineAccountsPluginsManager* self) {
  g_return_if_fail(self != nullptr);
  AgManager* manager = ag_manager_new();
  // The accounts library gives no manager without a session bus to announce changes on.
  if (!manager) {
    HLOG_CRITICAL("Unable to open the accounts database");
    return;
  }
  GList* ids = ag_manager_list_enabled(manager);
  for (GList* id = ids; id; id = id->next) {
    for (GList* p = self->priv->method_plugins; p; p = p->next) {
      auto* plugin = ONLINE_ACCOUNTS_METHOD_PLUGIN(p->data);
      GError* error = nullptr;
      // Loaded once per account and plug-in pair, so three accounts and two plug-ins make six
      // loads, each released at the end of its round. A failure skips only its own pair.
      AgAccount* account = ag_manager_load_account(manager, GPOINTER_TO_UINT(id->data), &error);
      if (!account) {
        HLOG_CRITICAL("%s", error->message);
        g_error_free(error);
        continue;
      }
      AgProvider* provider = ag_manager_get_provider(manager, ag_account_get_provider_name(account));
      const char* wanted = provider ? ag_provider_get_plugin_name(provider) : nullptr;
      const char* name = online_accounts_method_plugin_get_plugin_name(plugin);
      // An account whose provider is unknown or names no plug-in matches nothing and is passed
      // over silently.
      if (wanted && name && g_utf8_collate(wanted, name) == 0) {
        // The plug-in registers the account with the accounts manager itself.
        if (OnlineAccountsAccount* object = online_accounts_method_plugin_get_account(plugin, account))
          g_object_unref(object);
      }
      if (provider) ag_provider_unref(provider);
      g_object_unref(account);
    }
  }
  ag_manager_list_free(ids);
  g_object_unref(manager);
}

gboolean online_accounts_plugins_manager_has_method_plugins(OnlineAccountsPluginsManager* self) {
  g_return_val_if_fail(self != nullptr, FALSE);
  return self->priv->method_plugins != nullptr;
}

gboolean online_accounts_plugins_manager_has_provider_plugins(OnlineAccountsPluginsManager* self) {
  g_return_val_if_fail(self != nullptr, FALSE);
  return self->priv->provider_plugins != nullptr;
}

// The list is lent: callers must neither free it nor release its elements.
const GList* online_accounts_plugins_manager_get_method_plugins(OnlineAccountsPluginsManager* self) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return self->priv->method_plugins;
}

const GList* online_accounts_plugins_manager_get_provider_plugins(OnlineAccountsPluginsManager* self) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return self->priv->provider_plugins;
}
