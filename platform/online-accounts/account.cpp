/*
 * Forwards calls to one library account and turns its C conventions into C++ ones: null becomes an
 * empty string or no value, and a GError becomes an exception. The library object carries the
 * selected service and pending edits, so wrappers around the same object share both.
 */
#include "platform/online-accounts/account.h"

#include <giomm/error.h>
#include <libaccounts-glib.h>

namespace Halcyra::OnlineAccounts {

Account::Account(AgAccount* account) : account_(detail::ref(account)) {}

unsigned Account::get_id() const { return account_->id; }

std::string Account::get_provider_name() const {
  const char* name = ag_account_get_provider_name(account_.get());
  return name ? name : "";
}

std::optional<std::string> Account::get_display_name() const {
  const char* name = ag_account_get_display_name(account_.get());
  // Unlike the provider name, null stays distinct from an empty name here.
  if (!name) return std::nullopt;
  return std::string(name);
}

void Account::set_display_name(const std::string& name) {
  ag_account_set_display_name(account_.get(), name.c_str());
}

void Account::select_service(const std::optional<std::string>& service_name) {
  if (!service_name) {
    ag_account_select_service(account_.get(), nullptr);
    return;
  }
  AgService* service = ag_manager_get_service(ag_account_get_manager(account_.get()), service_name->c_str());
  // Thrown before anything is selected, so the earlier selection stays.
  if (!service) throw Gio::Error(Gio::Error::NOT_FOUND, "No such service: " + *service_name);
  ag_account_select_service(account_.get(), service);
  // Gives back the reference ag_manager_get_service() returned.
  ag_service_unref(service);
}

bool Account::get_enabled() const { return ag_account_get_enabled(account_.get()); }
void Account::set_enabled(bool enabled) { ag_account_set_enabled(account_.get(), enabled); }

std::optional<Glib::VariantBase> Account::get_value(const std::string& key) const {
  GVariant* value = ag_account_get_variant(account_.get(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  // True adds a reference for the wrapper; the library keeps its own.
  return Glib::VariantBase(value, true);
}

void Account::set_value(const std::string& key, const Glib::VariantBase& value) {
  ag_account_set_variant(account_.get(), key.c_str(), const_cast<GVariant*>(value.gobj()));
}

void Account::store() {
  GError* error = nullptr;
  // Glib::Error takes over the GError and frees it, so there is no g_error_free() here.
  if (!ag_account_store_blocking(account_.get(), &error)) throw Glib::Error(error);
}

void Account::delete_account() { ag_account_delete(account_.get()); }

}  // namespace Halcyra::OnlineAccounts
