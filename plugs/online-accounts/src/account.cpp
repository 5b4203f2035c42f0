#include "common/log.h"
#include "halcyra-online-accounts.h"
#include "platform/online-accounts/credentials-service.h"

G_DEFINE_TYPE(OnlineAccountsAccount, online_accounts_account, G_TYPE_OBJECT)

namespace {

void account_finalize(GObject* object) {
  auto* self = ONLINE_ACCOUNTS_ACCOUNT(object);
  g_clear_object(&self->ag_account);
  g_clear_pointer(&self->provider, ag_provider_unref);
  g_clear_pointer(&self->host_text, g_free);
  g_clear_pointer(&self->host_text_extra, g_free);
  g_clear_pointer(&self->login_parameters, g_variant_unref);
  g_clear_pointer(&self->session_data, g_variant_unref);
  G_OBJECT_CLASS(online_accounts_account_parent_class)->finalize(object);
}

void base_setup_authentification(OnlineAccountsAccount*) {}

void on_stored(GObject* source, GAsyncResult* result, gpointer user_data) {
  GTask* task = G_TASK(user_data);
  GError* error = nullptr;
  if (!ag_account_store_finish(AG_ACCOUNT(source), result, &error)) {
    HLOG_CRITICAL("%s", error->message);
    g_error_free(error);
  }
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

}  // namespace

static void online_accounts_account_class_init(OnlineAccountsAccountClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = account_finalize;
  klass->setup_authentification = base_setup_authentification;
  g_signal_new("removed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 0);
  g_signal_new("complete", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 0);
}

static void online_accounts_account_init(OnlineAccountsAccount*) {}

OnlineAccountsAccount* online_accounts_account_construct(GType object_type) {
  return static_cast<OnlineAccountsAccount*>(g_object_new(object_type, nullptr));
}

OnlineAccountsAccount* online_accounts_account_new(void) {
  return online_accounts_account_construct(ONLINE_ACCOUNTS_TYPE_ACCOUNT);
}

void online_accounts_account_setup_authentification(OnlineAccountsAccount* self) {
  g_return_if_fail(self != nullptr);
  ONLINE_ACCOUNTS_ACCOUNT_GET_CLASS(self)->setup_authentification(self);
}

void online_accounts_account_delete_account(OnlineAccountsAccount* self, GAsyncReadyCallback callback,
                                            gpointer user_data) {
  g_return_if_fail(self != nullptr);
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(online_accounts_account_delete_account));
  if (!self->ag_account) {
    g_task_return_boolean(task, TRUE);
    g_object_unref(task);
    return;
  }
  ag_account_select_service(self->ag_account, nullptr);
  guint32 credentials_id = 0;
  if (GVariant* value = ag_account_get_variant(self->ag_account, "CredentialsId", nullptr);
      value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    credentials_id = g_variant_get_uint32(value);
  // Id 0 names no stored identity: an account without one has nothing to remove there.
  if (credentials_id != 0) {
    try {
      Halcyra::OnlineAccounts::CredentialsService::get_default()->remove_identity(credentials_id);
    } catch (const std::exception& e) {
      HLOG_CRITICAL("%s", e.what());
    }
  }
  ag_account_delete(self->ag_account);
  ag_account_store_async(self->ag_account, nullptr, on_stored, task);
}

void online_accounts_account_delete_account_finish(OnlineAccountsAccount* self, GAsyncResult* result) {
  g_return_if_fail(self != nullptr);
  g_task_propagate_boolean(G_TASK(result), nullptr);
}
