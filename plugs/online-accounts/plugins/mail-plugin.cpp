// The method plug-in for mail accounts: the sign-on service's "mail" method signs in; the stored
// credentials are open to the settings host's executable only.
#include "plugs/online-accounts/plugins/method-account.h"

namespace {
extern const Halcyra::OnlineAccountsPlugins::MethodTable mail_table;
}

HALCYRA_DEFINE_METHOD_MODULE(Mail, mail, mail_table, IdentityStoreCredentialsCallback, IdentityInfoCallback)

namespace {
const Halcyra::OnlineAccountsPlugins::MethodTable mail_table = {
    "mail",
    "OnlineAccouts: Activating Mail plugin",
    HALCYRA_SETTINGS_HOST_PREFIX "/bin/settara",
    false,
    "ImapUser",
    online_accounts_plugins_mail_account_get_type,
    [](OnlineAccountsAccount* self, guint32 id, const GError* error) {
      online_accounts_plugins_mail_account_IdentityStoreCredentialsCallback(
          reinterpret_cast<OnlineAccountsPluginsMailAccount*>(self), id, error);
    },
    [](OnlineAccountsAccount* self, const GError* error) {
      online_accounts_plugins_mail_account_IdentityInfoCallback(
          reinterpret_cast<OnlineAccountsPluginsMailAccount*>(self), error);
    },
};
}  // namespace
