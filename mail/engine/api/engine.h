#pragma once
// The one object through which the client reaches the mail engine: the process-wide singleton with
// the registry of accounts, keyed by e-mail address (exact strings), and the relay that reports every
// untrusted server certificate of a registered account as one signal with the account in front.
//
// Open and close fill and clear the state through the protected operations below; the lifecycle and
// account operations live in the lifecycle layer (mail/engine/lifecycle/), above the protocol layers
// they drive.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/tlsconnection.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class Account;

class Engine : public BaseObject {
 public:
  enum class ValidationOption : unsigned { NONE = 0, CHECK_CONNECTIONS = 1, UPDATING_EXISTING = 2 };
  // A set of problems.
  enum class ValidationResult : unsigned {
    OK = 0,
    INVALID_NICKNAME = 1,
    EMAIL_EXISTS = 2,
    IMAP_CONNECTION_FAILED = 4,
    IMAP_CREDENTIALS_INVALID = 8,
    SMTP_CONNECTION_FAILED = 16,
    SMTP_CREDENTIALS_INVALID = 32,
  };
  static constexpr bool validation_option_is_all_set(ValidationOption value, ValidationOption flags) {
    return (unsigned(value) & unsigned(flags)) == unsigned(flags);
  }
  static constexpr bool validation_result_is_all_set(ValidationResult value, ValidationResult flags) {
    return (unsigned(value) & unsigned(flags)) == unsigned(flags);
  }
  // Builds the account object of a registered account under `name` ("Other:ada@example.org"): the
  // account engine installs it when it starts.
  using AccountFactory = std::function<std::shared_ptr<Account>(const std::string& name,
                                                                const std::shared_ptr<AccountInformation>&)>;

  using AccountMap = std::unordered_map<std::string, std::shared_ptr<AccountInformation>>;
  using AccountSignal = sigc::signal<void(const std::shared_ptr<AccountInformation>&)>;
  using UntrustedHostSignal =
      sigc::signal<void(const std::shared_ptr<AccountInformation>&, const std::shared_ptr<Endpoint>&,
                        EndpointSecurityType, const Glib::RefPtr<Gio::TlsConnection>&, Service)>;

  // Made on the first call, the same object for the life of the process.
  static const std::shared_ptr<Engine>& get_instance();
  // Tests only: the next get_instance() makes a fresh engine (and its first open a fresh import of
  // the online accounts).
  static void reset_instance_for_testing();

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  virtual ~Engine() = default;

  // None while closed.
  const Glib::RefPtr<Gio::File>& get_user_data_dir() const { return user_data_dir_; }
  const Glib::RefPtr<Gio::File>& get_resource_dir() const { return resource_dir_; }
  const std::shared_ptr<CredentialsMediator>& get_authentication_mediator() const { return mediator_; }
  bool get_is_open() const { return is_open_; }

  // Engine error NOT_OPEN "Mirel.Engine instance not open" unless open.
  void check_opened() const;
  // A live read-only view of the registry. Raises NOT_OPEN while closed.
  const AccountMap& get_accounts() const;
  // Registers `account` under its address, replacing the object registered there before. A new
  // address is announced ("account-added" first when `created`, then "account-available"); a
  // replacement is not. Raises NOT_OPEN while closed.
  void add_account(const std::shared_ptr<AccountInformation>& account, bool created);

  // Initialises the engine's layers on the first call of the process, then reads every account
  // directory of `user_data_dir` (made when missing) and registers the accounts by ordinal, each with
  // "account-available", then "opened". ALREADY_OPEN "Mirel.Engine instance already open" when open;
  // an I/O error of the data folder leaves the engine open without "opened".
  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::File> user_data_dir, Glib::RefPtr<Gio::File> resource_dir,
                                 std::shared_ptr<CredentialsMediator> mediator,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // "account-unavailable" for every registered account, then "closed". Never raises.
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // New settings read from the address's directory (which need not exist), not registered until
  // saved. ALREADY_EXISTS for a registered address, INVALID_ARGUMENT for one that cannot name a folder.
  std::shared_ptr<AccountInformation> create_orphan_account(const std::string& email);
  // The account object, made on first demand by the installed factory and kept until removal or close.
  // UNSUPPORTED while no factory is installed.
  std::shared_ptr<Account> get_account_instance(const std::shared_ptr<AccountInformation>& account);
  // The account object made so far for `email`, or none.
  std::shared_ptr<Account> find_account_instance(const std::string& email) const;
  static void set_account_factory(AccountFactory factory);
  // Problems are reported in the result, never raised.
  Halcyra::Task<ValidationResult> validate_account_information_async(
      std::shared_ptr<AccountInformation> account, ValidationOption options,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Unregisters a closed account and deletes its folder in the data folder and its stored passwords:
  // "account-unavailable", then "account-removed". MUST_BE_CLOSED while its account object is open;
  // INVALID_ARGUMENT, changing nothing, when its folder is not a folder of the data folder. An address
  // that is not registered is a silent success.
  Halcyra::Task<void> remove_account_async(std::shared_ptr<AccountInformation> account,
                                           Glib::RefPtr<Gio::Cancellable> cancellable = {});

  sigc::signal<void()>& signal_opened() { return opened_; }
  sigc::signal<void()>& signal_closed() { return closed_; }
  AccountSignal& signal_account_available() { return account_available_; }
  AccountSignal& signal_account_unavailable() { return account_unavailable_; }
  AccountSignal& signal_account_added() { return account_added_; }
  AccountSignal& signal_account_removed() { return account_removed_; }
  UntrustedHostSignal& signal_untrusted_host() { return untrusted_host_; }

 protected:
  Engine() = default;

  // Open: stores the client's directories and mediator, starts an empty registry and counts as open.
  void set_open_state(Glib::RefPtr<Gio::File> user_data_dir, Glib::RefPtr<Gio::File> resource_dir,
                      std::shared_ptr<CredentialsMediator> mediator);
  // Close: drops the registry and the relays and counts as closed.
  void clear_open_state();
  AccountMap& accounts() { return accounts_; }

  // Relays `account`'s untrusted certificates for as long as the returned connection lives (an account
  // under validation); a registered account's relay lives until drop_relay() or close.
  sigc::connection relay_untrusted_host(const std::shared_ptr<AccountInformation>& account);
  void drop_relay(const std::string& email);
  void on_untrusted_host(const std::shared_ptr<AccountInformation>& account,
                         const std::shared_ptr<Endpoint>& endpoint, EndpointSecurityType type,
                         const Glib::RefPtr<Gio::TlsConnection>& connection, Service service);

 private:
  Halcyra::Task<void> add_existing_accounts_async(Glib::RefPtr<Gio::Cancellable> cancellable);

  Glib::RefPtr<Gio::File> user_data_dir_;
  Glib::RefPtr<Gio::File> resource_dir_;
  std::shared_ptr<CredentialsMediator> mediator_;
  bool is_open_ = false;
  AccountMap accounts_;
  std::unordered_map<std::string, Halcyra::ScopedConnection> relays_;
  std::unordered_map<std::string, std::shared_ptr<Account>> account_instances_;

  sigc::signal<void()> opened_;
  sigc::signal<void()> closed_;
  AccountSignal account_available_;
  AccountSignal account_unavailable_;
  AccountSignal account_added_;
  AccountSignal account_removed_;
  UntrustedHostSignal untrusted_host_;
};

constexpr Engine::ValidationOption operator|(Engine::ValidationOption a, Engine::ValidationOption b) {
  return Engine::ValidationOption(unsigned(a) | unsigned(b));
}
constexpr Engine::ValidationResult operator|(Engine::ValidationResult a, Engine::ValidationResult b) {
  return Engine::ValidationResult(unsigned(a) | unsigned(b));
}

}  // namespace Mirel
