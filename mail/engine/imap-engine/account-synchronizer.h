#pragma once
// The background synchronizer of one available account, kept by the engine glue from the account's
// "account-available" until its stop has completed. Its synchronization work is not built yet: it
// holds its account and stops at once.
#include <memory>

#include "common/task.h"
#include "mail/engine/common/base-object.h"

namespace Mirel::ImapEngine {

class GenericAccount;

class AccountSynchronizer : public BaseObject {
 public:
  static std::shared_ptr<AccountSynchronizer> create(std::shared_ptr<GenericAccount> account) {
    return std::make_shared<AccountSynchronizer>(std::move(account));
  }
  explicit AccountSynchronizer(std::shared_ptr<GenericAccount> account) : account_(std::move(account)) {}

  const std::shared_ptr<GenericAccount>& get_account() const { return account_; }
  // Raises nothing.
  Halcyra::Task<void> stop_async() { co_return; }

 private:
  std::shared_ptr<GenericAccount> account_;
};

}  // namespace Mirel::ImapEngine
