/*
 * Connects the IMAP accounts to the engine. init installs the account factory and listens for
 * accounts coming and going; an available account gets a synchronizer in a process-wide map, and
 * an unavailable one has its synchronizer stopped in the background and then forgotten. The lookup
 * functions read that same map. Neither the map nor the counter has a lock, so this code relies on
 * running in one thread.
 */
#include <unordered_map>

#include "common/connections.h"
#include "common/log.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/outlook/outlook-account.h"
#include "mail/engine/imap-engine/yahoo/yahoo-account.h"
#include "mail/engine/imap/api/imap-account.h"

namespace Mirel::ImapEngine {

namespace {

struct Glue {
  int init_count = 0;
  // The key is the account object's identity, not its name or address. An entry also keeps both
  // the account and its synchronizer alive.
  std::unordered_map<std::shared_ptr<GenericAccount>, std::shared_ptr<AccountSynchronizer>> synchronizers;
  Halcyra::Connections connections;
};

Glue& glue() {
  static Glue* instance = new Glue;  // process-wide, as the engine it follows
  return *instance;
}

// The synchronizer is taken by value, so the coroutine still holds it after erase drops the map's
// reference.
Halcyra::Task<void> stop_synchronizer(std::shared_ptr<AccountSynchronizer> synchronizer) {
  co_await synchronizer->stop_async();
  // Keyed by the synchronizer's own account: a fresh engine lookup could give another object by now.
  if (glue().synchronizers.erase(synchronizer->get_account()) == 0)
    HLOG_CRITICAL("%s: no synchronizer to forget", synchronizer->get_account()->to_string().c_str());
}

void on_account_available(const std::shared_ptr<AccountInformation>& information) {
  auto account = get_imap_account(information);
  if (!account) return;
  auto& map = glue().synchronizers;
  // Assigning over an existing entry would drop a synchronizer without stop_async having run, so
  // the check comes before the map is touched.
  if (map.count(account)) {
    HLOG_CRITICAL("%s: already has a synchronizer", account->to_string().c_str());
    return;
  }
  map[account] = AccountSynchronizer::create(account);
}

void on_account_unavailable(const std::shared_ptr<AccountInformation>& information) {
  auto account = get_imap_account(information);
  if (!account) return;
  auto it = glue().synchronizers.find(account);
  if (it == glue().synchronizers.end()) {
    HLOG_CRITICAL("%s: no synchronizer to stop", account->to_string().c_str());
    return;
  }
  // A signal handler cannot await, so the stop runs on its own. Until it completes, the entry
  // stays and lookups still find the synchronizer.
  Halcyra::spawn(stop_synchronizer(it->second), "AccountSynchronizer.stop_async");
}

}  // namespace

void init() {
  // The first call sees 0 and goes on; a second sees 1 and returns. Connecting the handlers twice
  // would create and stop synchronizers twice for one account.
  if (glue().init_count++ > 0) return;
  // The factory goes in before the handlers, since they ask the engine for account objects.
  Engine::set_account_factory(&new_account);
  auto& engine = Engine::get_instance();
  glue().connections += engine->signal_account_available().connect(&on_account_available);
  glue().connections += engine->signal_account_unavailable().connect(&on_account_unavailable);
}

std::shared_ptr<Account> new_account(const std::string& name,
                                     const std::shared_ptr<AccountInformation>& information) {
  auto remote = Imap::Account::create(information);
  auto local = ImapDB::Account::create(information);
  switch (information->get_service_provider()) {
    case ServiceProvider::GMAIL:
      return GmailAccount::create(name, information, remote, local);
    case ServiceProvider::YAHOO:
      return YahooAccount::create(name, information, remote, local);
    case ServiceProvider::OUTLOOK:
      return OutlookAccount::create(name, information, remote, local);
    // OTHER leaves the switch for the return below. With no default label, a compiler can warn
    // when a new provider is not handled here.
    case ServiceProvider::OTHER:
      break;
  }
  return OtherAccount::create(name, information, remote, local);
}

std::shared_ptr<GenericAccount> get_imap_account(const std::shared_ptr<AccountInformation>& information) {
  try {
    // An account of another kind fails the cast and gives null, the same result as a lookup error.
    return std::dynamic_pointer_cast<GenericAccount>(
        Engine::get_instance()->get_account_instance(information));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to get account instance %s: %s", information->get_email().value_or("").c_str(),
               e.what().c_str());
    return nullptr;
  }
}

std::shared_ptr<AccountSynchronizer> get_account_synchronizer(
    const std::shared_ptr<GenericAccount>& account) {
  auto it = glue().synchronizers.find(account);
  return it == glue().synchronizers.end() ? nullptr : it->second;
}

std::size_t account_synchronizer_count() { return glue().synchronizers.size(); }

}  // namespace Mirel::ImapEngine
