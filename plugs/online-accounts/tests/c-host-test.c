/* A host written in C: loads a method plug-in through its exported entry, then lets the library scan
 * the folder, as the online-accounts host does.  c-host-test PLUGIN_FOLDER */
#include <halcyra-online-accounts.h>
#include <stdio.h>
#include <string.h>

static int criticals = 0;

static GLogWriterOutput count_criticals(GLogLevelFlags level, const GLogField* fields, gsize n,
                                        gpointer data) {
  (void)data;
  if (level & G_LOG_LEVEL_CRITICAL) criticals++;
  return g_log_writer_standard_streams(level, fields, n, NULL);
}

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                          \
    }                                                                    \
  } while (0)

int main(int argc, char** argv) {
  CHECK(argc == 2);
  g_log_set_writer_func(count_criticals, NULL, NULL);
  const char* tmp = g_getenv("HALCYRA_TEST_TMPDIR");
  CHECK(tmp != NULL);
  g_setenv("ACCOUNTS", tmp, TRUE);

  char* path = g_build_filename(argv[1], "liblastfm-accounts-plugin.so", NULL);
  GModule* module = g_module_open(path, G_MODULE_BIND_LAZY);
  CHECK(module != NULL);
  OnlineAccountsGetMethodPluginFunc entry = NULL;
  CHECK(g_module_symbol(module, "get_method_plugin", (gpointer*)&entry) && entry != NULL);

  CHECK(entry(NULL) == NULL);
  CHECK(criticals == 1);

  OnlineAccountsMethodPlugin* plugin = entry(module);
  CHECK(ONLINE_ACCOUNTS_IS_METHOD_PLUGIN(plugin));
  CHECK(strcmp(online_accounts_method_plugin_get_plugin_name(plugin), "lastfm") == 0);
  char* name = NULL;
  g_object_get(plugin, "plugin-name", &name, NULL);
  CHECK(strcmp(name, "lastfm") == 0);
  g_free(name);
  CHECK(strcmp(G_OBJECT_TYPE_NAME(plugin), "OnlineAccountsPluginsLastFMMethod") == 0);
  g_object_unref(plugin);
  g_module_make_resident(module);
  g_module_close(module);
  g_free(path);

  g_setenv("HALCYRA_ONLINE_ACCOUNTS_PLUGIN_DIR", argv[1], TRUE);
  OnlineAccountsPluginsManager* manager = online_accounts_plugins_manager_get_default();
  CHECK(online_accounts_plugins_manager_has_method_plugins(manager));
  CHECK(!online_accounts_plugins_manager_has_provider_plugins(manager));
  const GList* plugins = online_accounts_plugins_manager_get_method_plugins(manager);
  CHECK(g_list_length((GList*)plugins) == 2);
  int lastfm = 0, mail = 0;
  for (const GList* l = plugins; l; l = l->next) {
    const char* n = online_accounts_method_plugin_get_plugin_name(ONLINE_ACCOUNTS_METHOD_PLUGIN(l->data));
    lastfm += strcmp(n, "lastfm") == 0;
    mail += strcmp(n, "mail") == 0;
  }
  CHECK(lastfm == 1 && mail == 1);
  OnlineAccountsPluginsManager* again = online_accounts_plugins_manager_get_default();
  CHECK(again == manager);
  g_object_unref(again);
  g_object_unref(manager);
  CHECK(criticals == 1);
  printf("plug-ins loaded through their entry\n");
  return 0;
}
