/* Plug-in modules that only tests load: a provider plug-in that leaves its operations to the base
 * (FIXTURE_PROVIDER), a method entry that hands back nothing (FIXTURE_NULL_METHOD), and a module with
 * both entries (FIXTURE_BOTH). */
#include <halcyra-online-accounts.h>

typedef struct {
  OnlineAccountsProviderPlugin parent_instance;
} FixtureProvider;
typedef struct {
  OnlineAccountsProviderPluginClass parent_class;
} FixtureProviderClass;

G_DEFINE_TYPE(FixtureProvider, fixture_provider, ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN)
static void fixture_provider_class_init(FixtureProviderClass* klass) { (void)klass; }
static void fixture_provider_init(FixtureProvider* self) { (void)self; }

G_GNUC_UNUSED static OnlineAccountsProviderPlugin* make_provider(void) {
  return g_object_new(fixture_provider_get_type(), "plugin-name", "fixture", "provider-name", "Fixture",
                      NULL);
}

#if defined(FIXTURE_PROVIDER) || defined(FIXTURE_BOTH)
G_MODULE_EXPORT OnlineAccountsProviderPlugin* get_provider_plugin(GModule* module) {
  g_return_val_if_fail(module != NULL, NULL);
  return make_provider();
}
#endif

#if defined(FIXTURE_NULL_METHOD) || defined(FIXTURE_BOTH)
G_MODULE_EXPORT OnlineAccountsMethodPlugin* get_method_plugin(GModule* module) {
  (void)module;
  /* A provider object from the method entry is as wrong as none. */
#ifdef FIXTURE_BOTH
  return (OnlineAccountsMethodPlugin*)make_provider();
#else
  return NULL;
#endif
}
#endif
