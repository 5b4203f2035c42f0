// The engine's operations on single accounts: new settings, account objects and removal.
#include "common/printf.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"

namespace Mirel {

namespace {
// Engine operations on one account work on two maps keyed by email address: accounts_ holds the
// registered settings and account_instances_ the account objects made from them. Objects are made
// on demand by a factory that lives in a function-local static, so it is shared by the whole
// process and exists from its first use. Removal takes the account out of both maps, with the
// deletion of its stored data in between.
Engine::AccountFactory& account_factory() {
  static Engine::AccountFactory factory;
  return factory;
}

// The prefix goes before the email address in the name handed to the factory. OTHER and any value
// outside the enumeration end at "Other:".
const char* name_prefix(ServiceProvider provider) {
  switch (provider) {
    case ServiceProvider::GMAIL:
      return "Gmail:";
    case ServiceProvider::YAHOO:
      return "Yahoo:";
    case ServiceProvider::OUTLOOK:
      return "Outlook:";
    case ServiceProvider::OTHER:
      break;
  }
  return "Other:";
}
}  // namespace

// Objects already made stay in account_instances_; a new factory affects only later ones.
void Engine::set_account_factory(AccountFactory factory) { account_factory() = std::move(factory); }

std::shared_ptr<AccountInformation> Engine::create_orphan_account(const std::string& email) {
  check_opened();
  // Only registered accounts count here, and the new settings object is not registered by this
  // call.
  if (accounts_.count(email))
    raise_engine_error(EngineError::ALREADY_EXISTS,
                       Halcyra::format("Account %s already exists", email.c_str()));
  return AccountInformation::create_from_file(AccountInformation::get_account_dir(user_data_dir_, email));
}

std::shared_ptr<Account> Engine::find_account_instance(const std::string& email) const {
  auto it = account_instances_.find(email);
  return it == account_instances_.end() ? nullptr : it->second;
}

std::shared_ptr<Account> Engine::get_account_instance(const std::shared_ptr<AccountInformation>& account) {
  check_opened();
  const std::string email = account->get_email().value_or("");
  // Looked up before the factory is checked, so an existing object is returned even when no
  // factory is set.
  if (auto existing = find_account_instance(email)) return existing;
  if (!account_factory())
    raise_engine_error(EngineError::UNSUPPORTED, "No account engine to make the account of " + email);
  auto made = account_factory()(name_prefix(account->get_service_provider()) + email, account);
  account_instances_[email] = made;
  return made;
}

Halcyra::Task<void> Engine::remove_account_async(std::shared_ptr<AccountInformation> account,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_opened();
  const std::string email = account->get_email().value_or("");
  if (auto instance = find_account_instance(email); instance && instance->is_open())
    raise_engine_error(EngineError::MUST_BE_CLOSED,
                       Halcyra::format("Account %s must be closed before removal", email.c_str()));
  auto it = accounts_.find(email);
  // An account that is not registered is no error; nothing is deleted or emitted.
  if (it == accounts_.end()) co_return;
  // The folder that goes is the registered account's, and only when it is one of the data folder's own
  // account folders: whatever the settings object says, nothing outside the data folder is deleted.
  auto registered = it->second;
  auto dir = registered->get_settings_dir();
  // A missing folder gives a null parent, which ends the test below before dir is dereferenced.
  auto parent = dir ? dir->get_parent() : Glib::RefPtr<Gio::File>();
  if (!parent || !parent->equal(user_data_dir_) ||
      !AccountInformation::is_valid_account_dir_name(dir->get_basename()) || dir->get_basename() != email)
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("Account %s is not kept in the engine's data folder", email.c_str()));

  // Unregistered before the first suspension, so code running during the deletion no longer finds
  // the account. registered keeps the settings alive once the map entry is gone.
  accounts_.erase(it);
  drop_relay(email);
  account_unavailable_.emit(registered);
  co_await registered->remove_async(cancellable);
  account_instances_.erase(email);
  // Reached only when the deletion has finished without an exception.
  account_removed_.emit(registered);
}

}  // namespace Mirel
