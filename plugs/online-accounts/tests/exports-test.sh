#!/bin/sh
# The library exports only online_accounts_*; each plug-in only its entry and online_accounts_plugins_*.
#   exports-test.sh LIBRARY PLUGIN_FOLDER
set -eu
check() {  # file, allowed pattern, wanted symbols...
  file=$1 pattern=$2; shift 2
  symbols=$(nm -D --defined-only "$file" | awk '{print $NF}')
  others=$(printf '%s\n' "$symbols" | grep -Ev "$pattern" || true)
  if [ -n "$others" ]; then echo "$file exports more:"; printf '%s\n' "$others"; exit 1; fi
  for wanted in "$@"; do
    printf '%s\n' "$symbols" | grep -qx "$wanted" || { echo "$file lacks $wanted"; exit 1; }
  done
}
check "$1" '^online_accounts_' online_accounts_accounts_manager_get_default \
  online_accounts_plugins_manager_get_default online_accounts_account_delete_account_finish \
  online_accounts_method_plugin_get_type online_accounts_provider_plugin_get_type
check "$2/liblastfm-accounts-plugin.so" '^(get_method_plugin|online_accounts_plugins_last_fm_)' get_method_plugin \
  online_accounts_plugins_last_fm_account_store_credentials_callback \
  online_accounts_plugins_last_fm_account_query_info_callback online_accounts_plugins_last_fm_method_get_type
check "$2/libmail-accounts-plugin.so" '^(get_method_plugin|online_accounts_plugins_mail_)' get_method_plugin \
  online_accounts_plugins_mail_account_IdentityStoreCredentialsCallback \
  online_accounts_plugins_mail_account_IdentityInfoCallback online_accounts_plugins_mail_account_authenticate
echo "exports as named"
