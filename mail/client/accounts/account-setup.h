#pragma once
// Asks the user for account settings in the login dialog (the first account, or settings to correct)
// and validates them against the servers until they pass or the user gives up, which ends the program.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/engine.h"

class LoginDialog;

namespace Mirel {

class AccountController;
class AccountInformation;

class AccountSetup {
 public:
  explicit AccountSetup(AccountController& controller);
  ~AccountSetup();

  // None before the first request.
  LoginDialog* get_login_dialog() const { return login_dialog_.get(); }

  // With no account yet: asks for the first one and validates it until it passes.
  Halcyra::Task<void> create_account_async();
  // Runs the login dialog until the user gives settings (confirming settings without TLS) or gives up
  // (the program then ends, and this answers none).
  Halcyra::Task<std::shared_ptr<AccountInformation>> request_account_information(
      std::shared_ptr<AccountInformation> previous, Engine::ValidationResult result);
  // Validates; answers none when done (passed, or the user gave up), else the settings to try next.
  Halcyra::Task<std::shared_ptr<AccountInformation>> validate_or_retry_async(std::shared_ptr<AccountInformation> info);
  Halcyra::Task<void> do_validate_until_successful_async(std::shared_ptr<AccountInformation> info);

 private:
  AccountController& controller_;
  // Ends a question still open when the setup goes.
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  std::unique_ptr<LoginDialog> login_dialog_;
};

}  // namespace Mirel
