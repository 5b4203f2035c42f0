#include <utility>

#include "halcyra-online-accounts.h"

struct _OnlineAccountsAccountsManagerPrivate {
  OnlineAccountsAccount* cached_account;
};

G_DEFINE_TYPE_WITH_PRIVATE(OnlineAccountsAccountsManager, online_accounts_accounts_manager, G_TYPE_OBJECT)

namespace {

enum { ACCOUNT_ADDED, ACCOUNT_REMOVED, N_SIGNALS };
guint signals[N_SIGNALS];
OnlineAccountsAccountsManager* default_manager = nullptr;

// Nobody waits for a final deletion; the task holds the account until the store completes.
void delete_for_good(OnlineAccountsAccount* account) {
  online_accounts_account_delete_account(
      account,
      [](GObject* source, GAsyncResult* result, gpointer) {
        online_accounts_account_delete_account_finish(ONLINE_ACCOUNTS_ACCOUNT(source), result);
      },
      nullptr);
}

void manager_dispose(GObject* object) {
  // A removal that was never undone is carried out.
  online_accounts_accounts_manager_remove_cached_account(ONLINE_ACCOUNTS_ACCOUNTS_MANAGER(object));
  G_OBJECT_CLASS(online_accounts_accounts_manager_parent_class)->dispose(object);
}

void manager_finalize(GObject* object) {
  auto* self = ONLINE_ACCOUNTS_ACCOUNTS_MANAGER(object);
  g_list_free_full(self->accounts, g_object_unref);
  self->accounts = nullptr;
  G_OBJECT_CLASS(online_accounts_accounts_manager_parent_class)->finalize(object);
}

}  // namespace

static void online_accounts_accounts_manager_class_init(OnlineAccountsAccountsManagerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = manager_dispose;
  G_OBJECT_CLASS(klass)->finalize = manager_finalize;
  for (auto [id, name] :
       {std::pair{ACCOUNT_ADDED, "account-added"}, std::pair{ACCOUNT_REMOVED, "account-removed"}})
    signals[id] = g_signal_new(name, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                               nullptr, G_TYPE_NONE, 1, ONLINE_ACCOUNTS_TYPE_ACCOUNT);
}

static void online_accounts_accounts_manager_init(OnlineAccountsAccountsManager* self) {
  self->priv = static_cast<OnlineAccountsAccountsManagerPrivate*>(
      online_accounts_accounts_manager_get_instance_private(self));
}

OnlineAccountsAccountsManager* online_accounts_accounts_manager_get_default(void) {
  if (!default_manager)
    default_manager = static_cast<OnlineAccountsAccountsManager*>(
        g_object_new(ONLINE_ACCOUNTS_TYPE_ACCOUNTS_MANAGER, nullptr));
  return static_cast<OnlineAccountsAccountsManager*>(g_object_ref(default_manager));
}

void online_accounts_accounts_manager_add_account(OnlineAccountsAccountsManager* self,
                                                  OnlineAccountsAccount* account) {
  g_return_if_fail(self != nullptr);
  g_return_if_fail(account != nullptr);
  self->accounts = g_list_append(self->accounts, g_object_ref(account));
  g_signal_emit(self, signals[ACCOUNT_ADDED], 0, account);
}

void online_accounts_accounts_manager_remove_account(OnlineAccountsAccountsManager* self,
                                                     OnlineAccountsAccount* account) {
  g_return_if_fail(self != nullptr);
  g_return_if_fail(account != nullptr);
  // The reference the list held moves to the cache, and stays while the signal runs.
  GList* link = g_list_find(self->accounts, account);
  // Removing the account that is already held again would delete the very account an undo restores.
  if (!link && account == self->priv->cached_account) return;
  if (link) {
    self->accounts = g_list_delete_link(self->accounts, link);
  } else {
    g_object_ref(account);
  }
  OnlineAccountsAccount* older = self->priv->cached_account;
  self->priv->cached_account = account;
  if (older) {
    delete_for_good(older);
    g_object_unref(older);
  }
  g_signal_emit(self, signals[ACCOUNT_REMOVED], 0, account);
}

void online_accounts_accounts_manager_remove_cached_account(OnlineAccountsAccountsManager* self) {
  g_return_if_fail(self != nullptr);
  OnlineAccountsAccount* cached = self->priv->cached_account;
  if (!cached) return;
  self->priv->cached_account = nullptr;
  delete_for_good(cached);
  g_object_unref(cached);
}

void online_accounts_accounts_manager_restore_cached_account(OnlineAccountsAccountsManager* self) {
  g_return_if_fail(self != nullptr);
  OnlineAccountsAccount* cached = self->priv->cached_account;
  if (!cached) return;
  self->priv->cached_account = nullptr;
  online_accounts_accounts_manager_add_account(self, cached);
  g_object_unref(cached);
}
