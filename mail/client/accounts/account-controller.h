#pragma once
// What the account dialogs and the certificate questions need of the client's controller.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/engine.h"

namespace Gtk {
class Window;
}
class ComposerWidget;
class LoginDialog;

namespace Mirel {

class Account;
class AccountInformation;

class AccountController {
 public:
  virtual ~AccountController() = default;

  // The parent of the controller's dialogs: the main window, or none yet.
  virtual Gtk::Window* get_dialog_parent() = 0;
  // Validates against the servers and, when they accept, stores the settings and their passwords.
  virtual Halcyra::Task<Engine::ValidationResult> validate_async(std::shared_ptr<AccountInformation> info,
                                                                 Engine::ValidationOption options,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  // After a failed validation: asks about the certificates that failed and answers the result with the
  // failures the user's trust resolved removed, and whether to validate again.
  virtual Halcyra::Task<std::pair<Engine::ValidationResult, bool>> validation_check_for_tls_warnings_async(
      std::shared_ptr<AccountInformation> info, Engine::ValidationResult result) = 0;
  virtual Halcyra::Task<void> remove_account_async(std::shared_ptr<AccountInformation> info,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  // The engine's own settings of the account a copy was made of; none for settings that are no copy.
  virtual std::shared_ptr<AccountInformation> get_real_account_information(
      const std::shared_ptr<AccountInformation>& info) = 0;
  virtual int get_num_accounts() const = 0;
  // Closes the account and forgets it; the last one closed ends the program.
  virtual void close_account(const std::shared_ptr<Account>& account) = 0;
  // The open composers that send from the account; none when the controller keeps no list.
  virtual std::optional<std::vector<ComposerWidget*>> get_composer_widgets_for_account(
      const std::shared_ptr<AccountInformation>& info) = 0;
  // The first-run login dialog, or none before the first request.
  virtual LoginDialog* get_login_dialog() = 0;
};

}  // namespace Mirel
