#pragma once
// The desktop's accounts database, all of it or the services of one type ("mail"). Where the
// database, provider and service files live is the accounts library's concern (its ACCOUNTS,
// AG_PROVIDERS and AG_SERVICES variables point it elsewhere, as tests do). Main loop only, but for
// the making of one by create_for_service_type_async.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/task.h"

#include "platform/online-accounts/account-service.h"
#include "platform/online-accounts/account.h"
#include "platform/online-accounts/detail/gobject-ptr.h"

typedef struct _AgManager AgManager;

namespace Halcyra::OnlineAccounts {

class Manager {
 public:
  static std::shared_ptr<Manager> create();
  // None when the accounts library cannot make one (no session bus, an unreadable database).
  static std::shared_ptr<Manager> create_for_service_type(const std::string& service_type);
  // The same, made on a worker: the accounts library opens its database as it makes the manager,
  // and the first open of the file truncates its write-ahead index, which on a busy disk waits for
  // the disk (a file system that discards freed blocks discards them then). The services are read
  // there too, and the first get_account_services() hands them over.
  static Halcyra::Task<std::shared_ptr<Manager>> create_for_service_type_async(std::string service_type);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Empty for a manager of all types.
  const std::string& get_service_type() const { return service_type_; }
  // The ids of the stored accounts (of the type, when the manager has one).
  std::vector<unsigned> list_accounts() const;
  // Every service of every account, of the manager's type when it has one, enabled or not, in the
  // database's order.
  std::vector<std::shared_ptr<AccountService>> get_account_services() const;
  // Raises the accounts library's error for an id it does not hold.
  std::shared_ptr<Account> get_account(unsigned id) const;
  // A new account of `provider`, not stored.
  std::shared_ptr<Account> create_account(const std::string& provider);

 private:
  Manager(AgManager* manager, std::string service_type);

  detail::GObjectPtr<AgManager> manager_;
  std::string service_type_;
  // Read by the worker that made the manager, until the first get_account_services().
  mutable std::optional<std::vector<std::shared_ptr<AccountService>>> services_ahead_;
};

}  // namespace Halcyra::OnlineAccounts
