/*
 * Holds the process's engine object and its registry of accounts, and passes each registered
 * account's certificate problems on as the engine's own signal. Registering needs an open engine;
 * it stores the account and its relay under the same address, so the two maps must change
 * together. Opening and closing both empty the maps, and neither state change emits a signal here.
 */
#include "mail/engine/api/engine.h"

#include "mail/engine/api/account.h"
#include "mail/engine/api/engine-error.h"

namespace Mirel {

namespace {
std::shared_ptr<Engine>& instance_slot() {
  static std::shared_ptr<Engine> instance;
  return instance;
}
}  // namespace

const std::shared_ptr<Engine>& Engine::get_instance() {
  auto& slot = instance_slot();
  if (!slot) slot.reset(new Engine());
  return slot;
}

// Drops only the slot's reference; an engine still held elsewhere lives on beside the next one.
void Engine::reset_instance_for_testing() { instance_slot().reset(); }

void Engine::check_opened() const {
  if (!is_open_) raise_engine_error(EngineError::NOT_OPEN, "Mirel.Engine instance not open");
}

// The reference is to the live map: adding an account during a loop over it can invalidate the
// iterators, and closing empties it.
const Engine::AccountMap& Engine::get_accounts() const {
  check_opened();
  return accounts_;
}

void Engine::add_account(const std::shared_ptr<AccountInformation>& account, bool created) {
  check_opened();
  const std::string email = account->get_email().value_or("");
  // Must be read before the assignment below, which creates the entry and would make each address
  // look registered.
  bool existed = accounts_.count(email) != 0;
  accounts_[email] = account;
  // The relay follows the object that is registered now: left on the replaced one, the registered
  // account's certificate problems would never reach the user.
  relays_[email] = relay_untrusted_host(account);
  if (existed) return;
  if (created) account_added_.emit(account);
  account_available_.emit(account);
}

sigc::connection Engine::relay_untrusted_host(const std::shared_ptr<AccountInformation>& account) {
  // The slot is stored in the account's own signal, so a strong pointer would make the account
  // keep itself alive. `this` is captured bare: the connection must be cut before the engine goes.
  std::weak_ptr<AccountInformation> weak = account;
  return account->signal_untrusted_host().connect(
      [this, weak](const std::shared_ptr<Endpoint>& endpoint, EndpointSecurityType type,
                   const Glib::RefPtr<Gio::TlsConnection>& connection, Service service) {
        if (auto a = weak.lock()) on_untrusted_host(a, endpoint, type, connection, service);
      });
}

void Engine::drop_relay(const std::string& email) { relays_.erase(email); }

void Engine::on_untrusted_host(const std::shared_ptr<AccountInformation>& account,
                               const std::shared_ptr<Endpoint>& endpoint, EndpointSecurityType type,
                               const Glib::RefPtr<Gio::TlsConnection>& connection, Service service) {
  untrusted_host_.emit(account, endpoint, type, connection, service);
}

void Engine::set_open_state(Glib::RefPtr<Gio::File> user_data_dir, Glib::RefPtr<Gio::File> resource_dir,
                            std::shared_ptr<CredentialsMediator> mediator) {
  user_data_dir_ = std::move(user_data_dir);
  resource_dir_ = std::move(resource_dir);
  mediator_ = std::move(mediator);
  accounts_.clear();
  relays_.clear();
  account_instances_.clear();
  is_open_ = true;
}

void Engine::clear_open_state() {
  user_data_dir_.reset();
  resource_dir_.reset();
  mediator_.reset();
  accounts_.clear();
  relays_.clear();
  account_instances_.clear();
  is_open_ = false;
}

}  // namespace Mirel
