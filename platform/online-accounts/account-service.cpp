/*
 * Puts a C++ face on the library's account service object. Getters ask the library on each call
 * and copy strings out, with null ones becoming empty. The object's "enabled" signal reaches
 * on_enabled(), which passes it on through enabled_.
 */
#include "platform/online-accounts/account-service.h"

#include <libaccounts-glib.h>

#include "common/log.h"

namespace Halcyra::OnlineAccounts {

AccountService::AccountService(AgAccountService* service) : service_(detail::ref(service)) {
  handler_ = g_signal_connect(service_.get(), "enabled", G_CALLBACK(&AccountService::on_enabled), this);
}

AccountService::~AccountService() {
  // The handler holds a bare pointer to this wrapper, and other references can keep the service
  // alive, so it is disconnected before service_ lets go.
  if (handler_) g_signal_handler_disconnect(service_.get(), handler_);
}

void AccountService::on_enabled(AgAccountService*, gboolean enabled, gpointer self) {
  // Called from C: nothing may escape.
  try {
    static_cast<AccountService*>(self)->enabled_.emit(enabled);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Handler of a service's enabled switch failed: %s", e.what().c_str());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("Handler of a service's enabled switch failed: %s", e.what());
  }
}

std::shared_ptr<Account> AccountService::get_account() const {
  return std::make_shared<Account>(ag_account_service_get_account(service_.get()));
}

unsigned AccountService::get_account_id() const { return ag_account_service_get_account(service_.get())->id; }

std::string AccountService::get_service_name() const {
  const char* name = ag_service_get_name(ag_account_service_get_service(service_.get()));
  return name ? name : "";
}

std::string AccountService::get_service_type() const {
  const char* type = ag_service_get_service_type(ag_account_service_get_service(service_.get()));
  return type ? type : "";
}

bool AccountService::get_enabled() const { return ag_account_service_get_enabled(service_.get()); }

std::optional<Glib::VariantBase> AccountService::get_value(const std::string& key) const {
  GVariant* value = ag_account_service_get_variant(service_.get(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  // True makes the wrapper take its own reference, since the value is only borrowed from the
  // library.
  return Glib::VariantBase(value, true);
}

AuthData AccountService::get_auth_data() const {
  AuthData out;
  AgAuthData* data = ag_account_service_get_auth_data(service_.get());
  if (!data) return out;
  out.credentials_id = ag_auth_data_get_credentials_id(data);
  const char* method = ag_auth_data_get_method(data);
  const char* mechanism = ag_auth_data_get_mechanism(data);
  out.method = method ? method : "";
  out.mechanism = mechanism ? mechanism : "";
  GVariant* parameters = ag_auth_data_get_login_parameters(data, nullptr);
  // g_variant_ref_sink() claims a floating result or adds a reference to a settled one; false then
  // hands exactly that reference to the wrapper.
  if (parameters)
    out.login_parameters = dictionary_from_variant(Glib::VariantBase(g_variant_ref_sink(parameters), false));
  // Comes last because the method and mechanism strings belong to data; they were copied above.
  ag_auth_data_unref(data);
  return out;
}

}  // namespace Halcyra::OnlineAccounts
