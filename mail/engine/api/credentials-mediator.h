#pragma once
// How the engine reaches the user's stored passwords: the client implements it (with the desktop's
// secret store) and hands it to the engine's open. The engine itself never keeps a password on disk.
//
// The engine calls it on the main loop only, never with two operations at once for one account.
// Errors of an implementation reach the engine's caller unchanged.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <string>

#include "common/task.h"
#include "mail/engine/api/service.h"

namespace Mirel {

class AccountInformation;

class CredentialsMediator {
 public:
  struct PromptResult {
    // False when the user cancelled; then nothing else counts.
    bool accepted = false;
    std::optional<std::string> imap_password;
    std::optional<std::string> smtp_password;
    bool imap_remember = false;
    bool smtp_remember = false;
  };

  virtual ~CredentialsMediator() = default;

  // The password stored for that service of that account, or none.
  virtual Halcyra::Task<std::optional<std::string>> get_password_async(
      Service service, std::shared_ptr<AccountInformation> account,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Stores the password the account holds for the service at this moment.
  virtual Halcyra::Task<void> set_password_async(Service service, std::shared_ptr<AccountInformation> account,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<void> clear_password_async(Service service,
                                                   std::shared_ptr<AccountInformation> account,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Asks the user for the passwords of exactly `services`; the values of other services are ignored.
  virtual Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag services,
                                                             std::shared_ptr<AccountInformation> account) = 0;
};

}  // namespace Mirel
