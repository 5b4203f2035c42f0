#pragma once
// The client's password store for the engine: passwords live in the desktop's secret service, and a
// missing one is asked for with the password dialog over the main window.
#include <gio/gio.h>

#include <map>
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
  // Starts looking up the password that opening `account` will ask for, so that the look-up runs while
  // the account's store opens. The first get_password_async for that service and address takes its
  // answer; a failed look-up is made again there.
  void prefetch_password(Mirel::Service service, std::shared_ptr<Mirel::AccountInformation> account);
  // Both services at once are asked for one after the other, IMAP first; a cancel of either ends it.
  Halcyra::Task<PromptResult> prompt_passwords_async(Mirel::ServiceFlag services,
                                                     std::shared_ptr<Mirel::AccountInformation> account) override;

  // Reaches the secret service on `bus` without waiting (the bus may have to start it), so that the
  // first lookup, which comes once an account's store is open, finds it there.
  static void connect_in_background(GDBusConnection* bus);

  // The item keys, as stored: the current one is keyed by the address, the older ones by a login name.
  static std::string current_key(Mirel::Service service, const std::string& email);
  static std::string per_service_key(Mirel::Service service, const std::string& user);
  static std::string oldest_key(const std::string& user);

 private:
  // One service's prompt; false when the user did not confirm.
  Halcyra::Task<bool> prompt_one_async(Mirel::Service service, std::shared_ptr<Mirel::AccountInformation> account,
                                       std::string& password, bool& remember);
  static Halcyra::Task<std::optional<std::string>> migrate_async(const std::string& old_key, const std::string& key,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable);

  struct Prefetch;
  static Halcyra::Task<std::optional<std::string>> find_password(Mirel::Service service,
                                                                 std::shared_ptr<Mirel::AccountInformation> account,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> run_prefetch(std::shared_ptr<Prefetch> prefetch, Mirel::Service service,
                                          std::shared_ptr<Mirel::AccountInformation> account,
                                          Glib::RefPtr<Gio::Cancellable> cancellable);

  std::shared_ptr<Mirel::Nonblocking::Mutex> dialog_mutex_;
  // Look-ups started ahead, by item key, until a get takes them or a store or clear makes them stale.
  std::map<std::string, std::shared_ptr<Prefetch>> prefetched_;
  // Ends the look-ups started ahead that nobody took when the mediator goes.
  Glib::RefPtr<Gio::Cancellable> prefetch_cancellable_;
};
