#pragma once
// One service of one account (the mail service of a provider's account): whether it is on, its
// settings (the service's own over the account's over the service file's defaults), and how to sign
// in to it. signal_enabled() follows the switch as the accounts service reports changes, from this
// process or another; it is emitted on the main loop, with the new state.
#include <glibmm/variant.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/online-accounts/account.h"
#include "platform/online-accounts/detail/gobject-ptr.h"
#include "platform/online-accounts/dictionary.h"

typedef struct _AgAccountService AgAccountService;

namespace Halcyra::OnlineAccounts {

// How to sign in to a service: the sign-on identity that holds the secret, the method and mechanism
// of the authentication session, and the parameters to start it with.
struct AuthData {
  unsigned credentials_id = 0;
  std::string method;
  std::string mechanism;
  Dictionary login_parameters;
};

class AccountService {
 public:
  explicit AccountService(AgAccountService* service);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  std::shared_ptr<Account> get_account() const;
  unsigned get_account_id() const;
  std::string get_service_name() const;
  std::string get_service_type() const;
  bool get_enabled() const;
  std::optional<Glib::VariantBase> get_value(const std::string& key) const;
  AuthData get_auth_data() const;

  sigc::signal<void(bool)>& signal_enabled() { return enabled_; }

 private:
  static void on_enabled(AgAccountService*, gboolean enabled, gpointer self);

  detail::GObjectPtr<AgAccountService> service_;
  unsigned long handler_ = 0;
  sigc::signal<void(bool)> enabled_;
};

}  // namespace Halcyra::OnlineAccounts
