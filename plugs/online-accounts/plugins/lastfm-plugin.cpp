// The method plug-in for accounts of the scrobbling web service: the sign-on service's "lastfm"
// method signs in on the web; the identity is open to every program.
#include "plugs/online-accounts/plugins/method-account.h"

namespace {
extern const Halcyra::OnlineAccountsPlugins::MethodTable lastfm_table;
}

HALCYRA_DEFINE_METHOD_MODULE(LastFM, last_fm, lastfm_table, store_credentials_callback, query_info_callback)

namespace {
const Halcyra::OnlineAccountsPlugins::MethodTable lastfm_table = {
    "lastfm",
    "OnlineAccouts: Activating LastFM plugin",
    "*",
    true,
    "UserName",
    online_accounts_plugins_last_fm_account_get_type,
    [](OnlineAccountsAccount* self, guint32 id, const GError* error) {
      online_accounts_plugins_last_fm_account_store_credentials_callback(
          reinterpret_cast<OnlineAccountsPluginsLastFMAccount*>(self), id, error);
    },
    [](OnlineAccountsAccount* self, const GError* error) {
      online_accounts_plugins_last_fm_account_query_info_callback(
          reinterpret_cast<OnlineAccountsPluginsLastFMAccount*>(self), error);
    },
};
}  // namespace
