/* A host written in C: loads a method plug-in through its exported entry, lets the library scan the
 * folder, and sets up one account of each method plug-in, as the online-accounts host does when the
 * user adds them (with the desktop's sign-on service on the test's bus).  c-host-test PLUGIN_FOLDER */
#include <halcyra-online-accounts.h>
#include <stdio.h>
#include <string.h>

/* This machine's sign-on service has no "lastfm" or "mail" method: the one critical an account set-up
 * may log is the service's answer to that, once the identity is stored and the sign-in was asked for. */
static int criticals = 0, sign_in_refusals = 0;

/* Sorts each critical by its text into one of the two counters, then prints the entry as usual. A
   log entry is an array of key and value fields, so the text has to be searched for under its key. */
static GLogWriterOutput count_criticals(GLogLevelFlags level, const GLogField* fields, gsize n,
                                        gpointer data) {
  (void)data;
  if (level & G_LOG_LEVEL_CRITICAL) {
    /* Stays a valid string for strstr when the entry has no MESSAGE field. */
    const char* message = "";
    for (gsize i = 0; i < n; i++)
      if (strcmp(fields[i].key, "MESSAGE") == 0) message = fields[i].value;
    if (strstr(message, "SingleSignOn.Error.MethodNotKnown"))
      sign_in_refusals++;
    else
      criticals++;
  }
  return g_log_writer_standard_streams(level, fields, n, NULL);
}

/* Returns 1 from the enclosing function, so it fits only functions that return int, here main. The
   do-while makes it one statement, which is safe after an if without braces. */
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                          \
    }                                                                    \
  } while (0)

/* The one name fills the plug-in, method and mechanism settings; "mail" gives test-mail.provider
   with the id test-mail. The providers folder has to exist already. */
static void write_provider(const char* dir, const char* plugin) {
  char* path = g_strdup_printf("%s/providers/test-%s.provider", dir, plugin);
  char* text = g_strdup_printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider id=\"test-%s\">\n  <name>test-%s</name>\n"
      "  <plugin>%s</plugin>\n  <template>\n    <group name=\"auth\">\n"
      "      <setting name=\"method\">%s</setting>\n      <setting name=\"mechanism\">%s</setting>\n"
      "    </group>\n  </template>\n</provider>\n",
      plugin, plugin, plugin, plugin, plugin);
  g_file_set_contents(path, text, -1, NULL);
  g_free(text);
  g_free(path);
}

/* Returns a pointer borrowed from the manager's list, or NULL when no plug-in has that name. */
static OnlineAccountsMethodPlugin* method(OnlineAccountsPluginsManager* manager, const char* name) {
  for (const GList* l = online_accounts_plugins_manager_get_method_plugins(manager); l; l = l->next)
    if (strcmp(online_accounts_method_plugin_get_plugin_name(ONLINE_ACCOUNTS_METHOD_PLUGIN(l->data)), name) == 0)
      return ONLINE_ACCOUNTS_METHOD_PLUGIN(l->data);
  return NULL;
}

static gboolean give_up(gpointer data) {
  *(gboolean*)data = TRUE;
  /* The source removes itself here, so main must not remove it again once the flag is set. */
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  CHECK(argc == 2);
  /* GLib accepts a writer function only once per process, and it has to be in place before the
     first critical that is to be counted. */
  g_log_set_writer_func(count_criticals, NULL, NULL);
  const char* tmp = g_getenv("HALCYRA_TEST_TMPDIR");
  CHECK(tmp != NULL);
  /* Both this and AG_PROVIDERS are set before an AgManager is made, so that the accounts library
     works in the test's folder. */
  g_setenv("ACCOUNTS", tmp, TRUE);
  char* providers = g_build_filename(tmp, "providers", NULL);
  g_mkdir_with_parents(providers, 0755);
  write_provider(tmp, "lastfm");
  write_provider(tmp, "mail");
  g_setenv("AG_PROVIDERS", providers, TRUE);

  char* path = g_build_filename(argv[1], "liblastfm-accounts-plugin.so", NULL);
  GModule* module = g_module_open(path, G_MODULE_BIND_LAZY);
  CHECK(module != NULL);
  OnlineAccountsGetMethodPluginFunc entry = NULL;
  CHECK(g_module_symbol(module, "get_method_plugin", (gpointer*)&entry) && entry != NULL);

  /* A null module is refused with one critical. From here on the expected count is therefore 1,
     not 0. */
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
  /* The object goes before the module is closed. The module is made resident because the type it
     registered stays known to GObject, and the folder scan below opens the same library again. */
  g_object_unref(plugin);
  g_module_make_resident(module);
  g_module_close(module);
  g_free(path);

  /* Has to precede the first request for the manager, which scans the folder while it is being
     built. */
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
  /* The length alone would also accept two copies of one plug-in; this asks for exactly one of
     each. */
  CHECK(lastfm == 1 && mail == 1);

  AgManager* ag_manager = ag_manager_new();
  const char* kinds[] = {"lastfm", "mail"};
  OnlineAccountsAccount* accounts[2];
  for (int i = 0; i < 2; i++) {
    OnlineAccountsMethodPlugin* plugin = method(manager, kinds[i]);
    CHECK(plugin != NULL);
    char* provider = g_strdup_printf("test-%s", kinds[i]);
    AgAccount* fresh = ag_manager_create_account(ag_manager, provider);
    g_free(provider);
    CHECK(fresh != NULL);
    accounts[i] = online_accounts_method_plugin_add_account(plugin, fresh);
    CHECK(ONLINE_ACCOUNTS_IS_ACCOUNT(accounts[i]));
    g_object_unref(fresh);
  }
  /* Each set-up ends when the sign-on service has answered its sign-in. */
  gboolean late = FALSE;
  /* The timer also wakes the blocking loop iteration below, so the wait ends after 30 seconds even
     when no other event arrives. An unexpected critical ends it sooner. */
  guint timer = g_timeout_add_seconds(30, give_up, &late);
  while (!late && criticals == 1 && sign_in_refusals < 2) g_main_context_iteration(NULL, TRUE);
  if (!late) g_source_remove(timer);
  CHECK(criticals == 1);
  CHECK(sign_in_refusals == 2);
  for (int i = 0; i < 2; i++) g_object_unref(accounts[i]);
  g_object_unref(ag_manager);
  g_free(providers);

  /* The same object comes back with another reference, which is why two are released below. */
  OnlineAccountsPluginsManager* again = online_accounts_plugins_manager_get_default();
  CHECK(again == manager);
  g_object_unref(again);
  g_object_unref(manager);
  CHECK(criticals == 1);
  printf("plug-ins loaded through their entry, both kinds of account set up\n");
  return 0;
}
