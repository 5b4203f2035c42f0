#pragma once
// What the two method plug-ins share: each defines its plug-in and account types with
// HALCYRA_DEFINE_METHOD_MODULE and a table of the values that set them apart; the set-up of a new
// account runs here.
#include "halcyra-online-accounts.h"

namespace Halcyra::OnlineAccountsPlugins {

struct AccountState;

struct MethodTable {
  const char* plugin_name;  // also the sign-on method and its one mechanism
  const char* activation_message;
  const char* system_context;  // who may use the stored identity
  bool realms_from_login_parameters;
  const char* display_name_key;  // the reply entry that names the account
  GType (*account_type)();
  void (*store_callback)(OnlineAccountsAccount* self, guint32 id, const GError* error);
  void (*info_callback)(OnlineAccountsAccount* self, const GError* error);
};

AccountState* state_new(const MethodTable* table);
void state_free(AccountState* state);

OnlineAccountsAccount* construct_account(GType type, AccountState* (*state_of)(OnlineAccountsAccount*),
                                         AgAccount* account, gboolean is_new);
void setup_authentification(OnlineAccountsAccount* self, AccountState* state);
void store_callback(OnlineAccountsAccount* self, AccountState* state, guint32 id, const GError* error);
void authenticate(OnlineAccountsAccount* self, AccountState* state, guint32 id, GAsyncReadyCallback callback,
                  gpointer user_data);
void authenticate_finish(GAsyncResult* result);
void info_callback(OnlineAccountsAccount* self, AccountState* state, const GError* error);
OnlineAccountsMethodPlugin* get_method_plugin(const MethodTable* table, GType method_type, GModule* module);
OnlineAccountsAccount* get_account(const MethodTable* table,
                                   AccountState* (*state_of)(OnlineAccountsAccount*), AgAccount* account);

}  // namespace Halcyra::OnlineAccountsPlugins

#define HALCYRA_METHOD_EXPORT extern "C" __attribute__((visibility("default")))

// Defines OnlineAccountsPlugins<Name>Method and OnlineAccountsPlugins<Name>Account (prefix
// online_accounts_plugins_<name>_), the module entry and the exported account operations.
#define HALCYRA_DEFINE_METHOD_MODULE(Name, name, TABLE, STORE_CB, INFO_CB)                                  \
  struct OnlineAccountsPlugins##Name##Account {                                                             \
    OnlineAccountsAccount parent_instance;                                                                  \
    Halcyra::OnlineAccountsPlugins::AccountState* priv;                                                     \
  };                                                                                                        \
  struct OnlineAccountsPlugins##Name##AccountClass {                                                        \
    OnlineAccountsAccountClass parent_class;                                                                \
  };                                                                                                        \
  struct OnlineAccountsPlugins##Name##Method {                                                              \
    OnlineAccountsMethodPlugin parent_instance;                                                             \
    gpointer priv;                                                                                          \
  };                                                                                                        \
  struct OnlineAccountsPlugins##Name##MethodClass {                                                         \
    OnlineAccountsMethodPluginClass parent_class;                                                           \
  };                                                                                                        \
  HALCYRA_METHOD_EXPORT GType online_accounts_plugins_##name##_account_get_type(void);                      \
  HALCYRA_METHOD_EXPORT GType online_accounts_plugins_##name##_method_get_type(void);                       \
  G_DEFINE_TYPE(OnlineAccountsPlugins##Name##Account, online_accounts_plugins_##name##_account,             \
                ONLINE_ACCOUNTS_TYPE_ACCOUNT)                                                               \
  G_DEFINE_TYPE(OnlineAccountsPlugins##Name##Method, online_accounts_plugins_##name##_method,               \
                ONLINE_ACCOUNTS_TYPE_METHOD_PLUGIN)                                                         \
  namespace {                                                                                               \
  Halcyra::OnlineAccountsPlugins::AccountState* name##_state_of(OnlineAccountsAccount* self) {              \
    return reinterpret_cast<OnlineAccountsPlugins##Name##Account*>(self)->priv;                             \
  }                                                                                                         \
  void name##_account_finalize(GObject* object) {                                                           \
    Halcyra::OnlineAccountsPlugins::state_free(                                                             \
        reinterpret_cast<OnlineAccountsPlugins##Name##Account*>(object)->priv);                             \
    G_OBJECT_CLASS(online_accounts_plugins_##name##_account_parent_class)->finalize(object);                \
  }                                                                                                         \
  }                                                                                                         \
  static void online_accounts_plugins_##name##_account_class_init(                                          \
      OnlineAccountsPlugins##Name##AccountClass* klass) {                                                   \
    G_OBJECT_CLASS(klass)->finalize = name##_account_finalize;                                              \
    klass->parent_class.setup_authentification = [](OnlineAccountsAccount* self) {                          \
      Halcyra::OnlineAccountsPlugins::setup_authentification(self, name##_state_of(self));                  \
    };                                                                                                      \
  }                                                                                                         \
  static void online_accounts_plugins_##name##_account_init(OnlineAccountsPlugins##Name##Account* self) {   \
    self->priv = Halcyra::OnlineAccountsPlugins::state_new(&TABLE);                                         \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT OnlineAccountsPlugins##Name##Account*                                               \
      online_accounts_plugins_##name##_account_construct(GType object_type, AgAccount* account,             \
                                                         gboolean is_new) {                                 \
    g_return_val_if_fail(account != nullptr, nullptr);                                                      \
    return reinterpret_cast<OnlineAccountsPlugins##Name##Account*>(                                         \
        Halcyra::OnlineAccountsPlugins::construct_account(object_type, name##_state_of, account, is_new));  \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT OnlineAccountsPlugins##Name##Account* online_accounts_plugins_##name##_account_new( \
      AgAccount* account, gboolean is_new) {                                                                \
    return online_accounts_plugins_##name##_account_construct(                                              \
        online_accounts_plugins_##name##_account_get_type(), account, is_new);                              \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT void online_accounts_plugins_##name##_account_##STORE_CB(                           \
      OnlineAccountsPlugins##Name##Account* self, guint32 id, const GError* error) {                        \
    g_return_if_fail(self != nullptr);                                                                      \
    Halcyra::OnlineAccountsPlugins::store_callback(&self->parent_instance, self->priv, id, error);          \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT void online_accounts_plugins_##name##_account_##INFO_CB(                            \
      OnlineAccountsPlugins##Name##Account* self, const GError* error) {                                    \
    g_return_if_fail(self != nullptr);                                                                      \
    Halcyra::OnlineAccountsPlugins::info_callback(&self->parent_instance, self->priv, error);               \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT void online_accounts_plugins_##name##_account_authenticate(                         \
      OnlineAccountsPlugins##Name##Account* self, guint32 id, GAsyncReadyCallback callback,                 \
      gpointer user_data) {                                                                                 \
    g_return_if_fail(self != nullptr);                                                                      \
    Halcyra::OnlineAccountsPlugins::authenticate(&self->parent_instance, self->priv, id, callback,          \
                                                 user_data);                                                \
  }                                                                                                         \
  HALCYRA_METHOD_EXPORT void online_accounts_plugins_##name##_account_authenticate_finish(                  \
      OnlineAccountsPlugins##Name##Account* self, GAsyncResult* result) {                                   \
    g_return_if_fail(self != nullptr);                                                                      \
    Halcyra::OnlineAccountsPlugins::authenticate_finish(result);                                            \
  }                                                                                                         \
  static void online_accounts_plugins_##name##_method_class_init(                                           \
      OnlineAccountsPlugins##Name##MethodClass* klass) {                                                    \
    klass->parent_class.add_account = [](OnlineAccountsMethodPlugin*, AgAccount* account) {                 \
      g_return_val_if_fail(account != nullptr, static_cast<OnlineAccountsAccount*>(nullptr));               \
      return &online_accounts_plugins_##name##_account_new(account, TRUE)->parent_instance;                 \
    };                                                                                                      \
    klass->parent_class.get_account = [](OnlineAccountsMethodPlugin*, AgAccount* account) {                 \
      g_return_val_if_fail(account != nullptr, static_cast<OnlineAccountsAccount*>(nullptr));               \
      return Halcyra::OnlineAccountsPlugins::get_account(&TABLE, name##_state_of, account);                 \
    };                                                                                                      \
  }                                                                                                         \
  static void online_accounts_plugins_##name##_method_init(OnlineAccountsPlugins##Name##Method*) {}         \
  extern "C" G_MODULE_EXPORT OnlineAccountsMethodPlugin* get_method_plugin(GModule* module) {               \
    return Halcyra::OnlineAccountsPlugins::get_method_plugin(                                               \
        &TABLE, online_accounts_plugins_##name##_method_get_type(), module);                                \
  }
