#pragma once
// The client's password store for the engine: passwords live in the desktop's secret service, and a
// missing one is asked for with the password dialog over the main window.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/nonblocking/mutex.h"

class SecretMediator : public Mirel::CredentialsMediator {
 public:
  SecretMediator();
  ~SecretMediator() override;

  Halcyra::Task<std::optional<std::string>> get_password_async(
      Mirel::Service service, std::shared_ptr<Mirel::AccountInformation> account,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> set_password_async(Mirel::Service service,
                                         std::shared_ptr<Mirel::AccountInformation> account,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> clear_password_async(Mirel::Service service,
                                           std::shared_ptr<Mirel::AccountInformation> account,
                                           Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Both services at once are asked for one after the other, IMAP first; a cancel of either ends it.
  Halcyra::Task<PromptResult> prompt_passwords_async(Mirel::ServiceFlag services,
                                                     std::shared_ptr<Mirel::AccountInformation> account) override;

  // Reaches the secret service without waiting (the bus may have to start it), so that the first
  // lookup, which comes once an account's store is open, finds it there.
  static void connect_in_background();

  // The item keys, as stored: the current one is keyed by the address, the older ones by a login name.
  static std::string current_key(Mirel::Service service, const std::string& email);
  static std::string per_service_key(Mirel::Service service, const std::string& user);
  static std::string oldest_key(const std::string& user);

 private:
  // One service's prompt; false when the user did not confirm.
  Halcyra::Task<bool> prompt_one_async(Mirel::Service service, std::shared_ptr<Mirel::AccountInformation> account,
                                       std::string& password, bool& remember);
  Halcyra::Task<std::optional<std::string>> migrate_async(const std::string& old_key, const std::string& key,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable);

  std::shared_ptr<Mirel::Nonblocking::Mutex> dialog_mutex_;
};
