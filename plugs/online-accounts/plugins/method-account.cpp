#include "plugs/online-accounts/plugins/method-account.h"

#include "common/log.h"
#include "common/task.h"
#include "platform/online-accounts/credentials-service.h"

namespace Halcyra::OnlineAccountsPlugins {

using OnlineAccounts::CredentialsService;
using OnlineAccounts::IdentityInfo;

struct AccountState {
  const MethodTable* table;
  bool is_new = false;
  AgAuthData* auth_data = nullptr;
  IdentityInfo info;
};

namespace {

// A reference to the account for as long as a sign-on call is pending.
struct AccountRef {
  explicit AccountRef(OnlineAccountsAccount* a) : account(ONLINE_ACCOUNTS_ACCOUNT(g_object_ref(a))) {}
  AccountRef(const AccountRef&) = delete;
  AccountRef& operator=(const AccountRef&) = delete;
  ~AccountRef() { g_object_unref(account); }
  OnlineAccountsAccount* account;
};

std::vector<std::string> strings_of(GVariant* dictionary, const char* key) {
  std::vector<std::string> out;
  if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT)) return out;
  if (GVariant* value = g_variant_lookup_value(dictionary, key, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize n = 0;
    const gchar** items = g_variant_get_strv(value, &n);
    for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
    g_free(items);
    g_variant_unref(value);
  }
  return out;
}

Task<void> store_identity(std::shared_ptr<AccountRef> ref, AccountState* state) {
  guint32 id = 0;
  try {
    const auto credentials = CredentialsService::get_default();
    id = co_await credentials->store_identity_info_async(state->info);
  } catch (const Glib::Error& e) {
    state->table->store_callback(ref->account, 0, e.gobj());
    co_return;
  }
  state->table->store_callback(ref->account, id, nullptr);
}

// A set-up that fails leaves no identity behind in the sign-on service; an account that was already
// set up keeps its identity through a failed sign-in.
void forget_new_identity(const AccountState* state, guint32 id) {
  if (state->is_new && id != 0) CredentialsService::get_default()->remove_identity(id);
}

Task<void> run_authentication(std::shared_ptr<AccountRef> ref, AccountState* state, guint32 id, GTask* task) {
  OnlineAccountsAccount* self = ref->account;
  const char* method = state->table->plugin_name;
  ag_account_select_service(self->ag_account, nullptr);
  ag_account_set_variant(self->ag_account, "CredentialsId", g_variant_new_uint32(id));
  OnlineAccounts::Dictionary parameters;
  if (self->login_parameters)
    parameters = OnlineAccounts::dictionary_from_variant(Glib::wrap(self->login_parameters, true));
  try {
    const auto credentials = CredentialsService::get_default();
    std::string mechanism = method;
    std::string method_name = method;
    auto reply = co_await credentials->authenticate_async(id, std::move(method_name), std::move(mechanism),
                                                          parameters);
    Glib::VariantBase data = OnlineAccounts::dictionary_to_variant(reply);
    if (self->session_data) g_variant_unref(self->session_data);
    self->session_data = g_variant_ref(const_cast<GVariant*>(data.gobj()));
    // A reply without the entry leaves the name as it was.
    if (auto name = OnlineAccounts::lookup_string(reply, state->table->display_name_key))
      ag_account_set_display_name(self->ag_account, name->c_str());
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("%s", e.what().c_str());
    forget_new_identity(state, id);
    g_task_return_boolean(task, TRUE);
    g_object_unref(task);
    co_return;
  } catch (const std::exception& e) {
    HLOG_CRITICAL("unexpected error: %s", e.what());
    forget_new_identity(state, id);
    g_task_return_boolean(task, TRUE);
    g_object_unref(task);
    co_return;
  }
  try {
    const auto credentials = CredentialsService::get_default();
    co_await credentials->query_identity_async(id);
    state->table->info_callback(self, nullptr);
  } catch (const Glib::Error& e) {
    forget_new_identity(state, id);
    state->table->info_callback(self, e.gobj());
  }
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

}  // namespace

AccountState* state_new(const MethodTable* table) {
  auto* state = new AccountState();
  state->table = table;
  return state;
}

void state_free(AccountState* state) {
  if (state->auth_data) ag_auth_data_unref(state->auth_data);
  delete state;
}

OnlineAccountsAccount* construct_account(GType type, AccountState* (*state_of)(OnlineAccountsAccount*),
                                         AgAccount* account, gboolean is_new) {
  auto* self = online_accounts_account_construct(type);
  AccountState* state = state_of(self);
  self->ag_account = AG_ACCOUNT(g_object_ref(account));
  state->is_new = is_new;
  AgAccountService* global = ag_account_service_new(account, nullptr);
  state->auth_data = ag_account_service_get_auth_data(global);
  self->login_parameters = g_variant_ref_sink(ag_auth_data_get_login_parameters(state->auth_data, nullptr));
  g_object_unref(global);
  if (is_new) online_accounts_account_setup_authentification(self);
  return self;
}

void setup_authentification(OnlineAccountsAccount* self, AccountState* state) {
  const MethodTable& table = *state->table;
  IdentityInfo& info = state->info;
  info = {};
  if (const char* provider = ag_account_get_provider_name(self->ag_account)) info.caption = provider;
  info.type = 1;  // an application's identity
  info.store_secret = true;
  info.methods[table.plugin_name] = {table.plugin_name};
  info.access_control_list.push_back({table.system_context, "*"});
  if (table.realms_from_login_parameters) info.realms = strings_of(self->login_parameters, "AllowedRealms");
  spawn(store_identity(std::make_shared<AccountRef>(self), state), "online-accounts-store-identity");
}

void store_callback(OnlineAccountsAccount* self, AccountState* state, guint32 id, const GError* error) {
  if (error) {
    HLOG_CRITICAL("%s", error->message);
    return;
  }
  authenticate(self, state, id, nullptr, nullptr);
}

void authenticate(OnlineAccountsAccount* self, AccountState* state, guint32 id, GAsyncReadyCallback callback,
                  gpointer user_data) {
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  spawn(run_authentication(std::make_shared<AccountRef>(self), state, id, task),
        "online-accounts-authenticate");
}

void authenticate_finish(GAsyncResult* result) { g_task_propagate_boolean(G_TASK(result), nullptr); }

void info_callback(OnlineAccountsAccount* self, AccountState* state, const GError* error) {
  if (error) {
    HLOG_CRITICAL("%s", error->message);
    return;
  }
  ag_account_select_service(self->ag_account, nullptr);
  ag_account_set_enabled(self->ag_account, TRUE);
  ag_account_store_async(self->ag_account, nullptr, nullptr, nullptr);
  if (state->is_new) {
    OnlineAccountsAccountsManager* manager = online_accounts_accounts_manager_get_default();
    online_accounts_accounts_manager_add_account(manager, self);
    g_object_unref(manager);
    state->is_new = false;
  }
}

OnlineAccountsMethodPlugin* get_method_plugin(const MethodTable* table, GType method_type, GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("%s", table->activation_message);
  return ONLINE_ACCOUNTS_METHOD_PLUGIN(g_object_new(method_type, "plugin-name", table->plugin_name, nullptr));
}

OnlineAccountsAccount* get_account(const MethodTable* table,
                                   AccountState* (*state_of)(OnlineAccountsAccount*), AgAccount* account) {
  auto* self = construct_account(table->account_type(), state_of, account, FALSE);
  OnlineAccountsAccountsManager* manager = online_accounts_accounts_manager_get_default();
  online_accounts_accounts_manager_add_account(manager, self);
  g_object_unref(manager);
  return self;
}

}  // namespace Halcyra::OnlineAccountsPlugins
