#pragma once
// A private accounts database for one test process: the accounts library is pointed at a fresh folder
// (ACCOUNTS, AG_PROVIDERS, AG_SERVICES) holding a test provider and its mail service, before any
// manager exists. Accounts are written through the layer itself.
#include <memory>
#include <optional>
#include <string>

#include "platform/online-accounts/account.h"
#include "platform/online-accounts/manager.h"

namespace Halcyra::Test {

class AccountsSandbox {
 public:
  static constexpr const char* kProvider = "halcyra-test";
  static constexpr const char* kMailService = "halcyra-test-mail";

  AccountsSandbox();

  const std::string& dir() const { return dir_; }
  // A manager of all types, for writing.
  const std::shared_ptr<OnlineAccounts::Manager>& manager() const { return manager_; }

  // Stores a new account of the test provider with its mail service switched `enabled`, whose
  // sign-on identity is `credentials_id`, signing in with `method`/`mechanism`; returns it with the
  // mail service selected, for more settings and a store().
  std::shared_ptr<OnlineAccounts::Account> add_mail_account(const std::string& display_name, bool enabled,
                                                            unsigned credentials_id,
                                                            const std::string& method = "password",
                                                            const std::string& mechanism = "password");
  // Switches the mail service of the account and stores it.
  void set_enabled(unsigned account_id, bool enabled);

 private:
  std::string dir_;
  std::shared_ptr<OnlineAccounts::Manager> manager_;
};

}  // namespace Halcyra::Test
