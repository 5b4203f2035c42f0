#include "halcyra-online-accounts.h"

struct _OnlineAccountsMethodPluginPrivate {
  gchar* plugin_name;
};
struct _OnlineAccountsProviderPluginPrivate {
  gchar* plugin_name;
  gchar* provider_name;
};

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(OnlineAccountsMethodPlugin, online_accounts_method_plugin, G_TYPE_OBJECT)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(OnlineAccountsProviderPlugin, online_accounts_provider_plugin,
                                    G_TYPE_OBJECT)

namespace {

enum { PROP_0, PROP_PLUGIN_NAME, PROP_PROVIDER_NAME };

gchar** name_slot(GObject* object, guint id) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(object, ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN)) {
    auto* p = static_cast<OnlineAccountsMethodPlugin*>(static_cast<void*>(object))->priv;
    return id == PROP_PLUGIN_NAME ? &p->plugin_name : nullptr;
  }
  auto* p = static_cast<OnlineAccountsProviderPlugin*>(static_cast<void*>(object))->priv;
  return id == PROP_PLUGIN_NAME ? &p->plugin_name : id == PROP_PROVIDER_NAME ? &p->provider_name : nullptr;
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (gchar** slot = name_slot(object, id))
    g_value_set_string(value, *slot);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (gchar** slot = name_slot(object, id)) {
    g_free(*slot);
    *slot = g_value_dup_string(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

GParamSpec* name_spec(const char* name, const char* nick) {
  return g_param_spec_string(
      name, nick, nick, nullptr,
      GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
}

void method_finalize(GObject* object) {
  g_free(reinterpret_cast<OnlineAccountsMethodPlugin*>(object)->priv->plugin_name);
  G_OBJECT_CLASS(online_accounts_method_plugin_parent_class)->finalize(object);
}

void provider_finalize(GObject* object) {
  auto* p = reinterpret_cast<OnlineAccountsProviderPlugin*>(object)->priv;
  g_free(p->plugin_name);
  g_free(p->provider_name);
  G_OBJECT_CLASS(online_accounts_provider_plugin_parent_class)->finalize(object);
}

void missing(GTypeInstance* self, const char* method) {
  g_critical("Type `%s' does not implement abstract method `%s'", G_OBJECT_TYPE_NAME(self), method);
}

}  // namespace

static void online_accounts_method_plugin_class_init(OnlineAccountsMethodPluginClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = get_property;
  object_class->set_property = set_property;
  object_class->finalize = method_finalize;
  g_object_class_install_property(object_class, PROP_PLUGIN_NAME, name_spec("plugin-name", "Plugin name"));
  klass->add_account = [](OnlineAccountsMethodPlugin* self, AgAccount*) -> OnlineAccountsAccount* {
    missing(reinterpret_cast<GTypeInstance*>(self), "online_accounts_method_plugin_add_account");
    return nullptr;
  };
  klass->get_account = [](OnlineAccountsMethodPlugin* self, AgAccount*) -> OnlineAccountsAccount* {
    missing(reinterpret_cast<GTypeInstance*>(self), "online_accounts_method_plugin_get_account");
    return nullptr;
  };
}

static void online_accounts_method_plugin_init(OnlineAccountsMethodPlugin* self) {
  self->priv = static_cast<OnlineAccountsMethodPluginPrivate*>(
      online_accounts_method_plugin_get_instance_private(self));
}

static void online_accounts_provider_plugin_class_init(OnlineAccountsProviderPluginClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = get_property;
  object_class->set_property = set_property;
  object_class->finalize = provider_finalize;
  g_object_class_install_property(object_class, PROP_PLUGIN_NAME, name_spec("plugin-name", "Plugin name"));
  g_object_class_install_property(object_class, PROP_PROVIDER_NAME,
                                  name_spec("provider-name", "Provider name"));
  klass->get_user_name = [](OnlineAccountsProviderPlugin* self, OnlineAccountsAccount*) {
    missing(reinterpret_cast<GTypeInstance*>(self), "online_accounts_provider_plugin_get_user_name");
  };
  klass->get_user_image = [](OnlineAccountsProviderPlugin* self, OnlineAccountsAccount*) {
    missing(reinterpret_cast<GTypeInstance*>(self), "online_accounts_provider_plugin_get_user_image");
  };
}

static void online_accounts_provider_plugin_init(OnlineAccountsProviderPlugin* self) {
  self->priv = static_cast<OnlineAccountsProviderPluginPrivate*>(
      online_accounts_provider_plugin_get_instance_private(self));
}

OnlineAccountsMethodPlugin* online_accounts_method_plugin_construct(GType object_type) {
  return static_cast<OnlineAccountsMethodPlugin*>(g_object_new(object_type, nullptr));
}

OnlineAccountsAccount* online_accounts_method_plugin_add_account(OnlineAccountsMethodPlugin* self,
                                                                 AgAccount* account) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return G_TYPE_INSTANCE_GET_CLASS(self, ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN, OnlineAccountsMethodPluginClass)
      ->add_account(self, account);
}

OnlineAccountsAccount* online_accounts_method_plugin_get_account(OnlineAccountsMethodPlugin* self,
                                                                 AgAccount* account) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return G_TYPE_INSTANCE_GET_CLASS(self, ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN, OnlineAccountsMethodPluginClass)
      ->get_account(self, account);
}

const gchar* online_accounts_method_plugin_get_plugin_name(OnlineAccountsMethodPlugin* self) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return self->priv->plugin_name;
}

OnlineAccountsProviderPlugin* online_accounts_provider_plugin_construct(GType object_type) {
  return static_cast<OnlineAccountsProviderPlugin*>(g_object_new(object_type, nullptr));
}

void online_accounts_provider_plugin_get_user_name(OnlineAccountsProviderPlugin* self,
                                                   OnlineAccountsAccount* account) {
  g_return_if_fail(self != nullptr);
  G_TYPE_INSTANCE_GET_CLASS(self, ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN, OnlineAccountsProviderPluginClass)
      ->get_user_name(self, account);
}

void online_accounts_provider_plugin_get_user_image(OnlineAccountsProviderPlugin* self,
                                                    OnlineAccountsAccount* account) {
  g_return_if_fail(self != nullptr);
  G_TYPE_INSTANCE_GET_CLASS(self, ONLINE_ACCOUNTS_TYPE_PROVIDER_PLUGIN, OnlineAccountsProviderPluginClass)
      ->get_user_image(self, account);
}

const gchar* online_accounts_provider_plugin_get_plugin_name(OnlineAccountsProviderPlugin* self) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return self->priv->plugin_name;
}

const gchar* online_accounts_provider_plugin_get_provider_name(OnlineAccountsProviderPlugin* self) {
  g_return_val_if_fail(self != nullptr, nullptr);
  return self->priv->provider_name;
}
