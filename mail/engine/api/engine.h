#pragma once
// The one object through which the client reaches the mail engine: the process-wide singleton with
// the registry of accounts, keyed by e-mail address (exact strings), and the relay that reports every
// untrusted server certificate of a registered account as one signal with the account in front.
//
// Open and close fill and clear the state through the protected operations below.
#include <giomm/file.h>
#include <giomm/tlsconnection.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/connections.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class Engine : public BaseObject {
 public:
  using AccountMap = std::unordered_map<std::string, std::shared_ptr<AccountInformation>>;
  using AccountSignal = sigc::signal<void(const std::shared_ptr<AccountInformation>&)>;
  using UntrustedHostSignal =
      sigc::signal<void(const std::shared_ptr<AccountInformation>&, const std::shared_ptr<Endpoint>&,
                        EndpointSecurityType, const Glib::RefPtr<Gio::TlsConnection>&, Service)>;

  // Made on the first call, the same object for the life of the process.
  static const std::shared_ptr<Engine>& get_instance();
  // Tests only: the next get_instance() makes a fresh engine.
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
  Glib::RefPtr<Gio::File> user_data_dir_;
  Glib::RefPtr<Gio::File> resource_dir_;
  std::shared_ptr<CredentialsMediator> mediator_;
  bool is_open_ = false;
  AccountMap accounts_;
  std::unordered_map<std::string, Halcyra::ScopedConnection> relays_;

  sigc::signal<void()> opened_;
  sigc::signal<void()> closed_;
  AccountSignal account_available_;
  AccountSignal account_unavailable_;
  AccountSignal account_added_;
  AccountSignal account_removed_;
  UntrustedHostSignal untrusted_host_;
};

}  // namespace Mirel
