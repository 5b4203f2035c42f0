#pragma once
// Makes every mail account of the desktop's online accounts an account of the engine, without the user
// entering it again. At each open of the engine every enabled mail service is imported (its settings
// created or updated and saved, its passwords stored through the credentials mediator) and every
// disabled one that has an account here is removed; while the engine is open, each service's switch is
// followed the same way. The secrets come from the sign-on service of the online-accounts layer.
#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "platform/online-accounts/account-service.h"
#include "platform/online-accounts/dictionary.h"
#include "platform/online-accounts/manager.h"

namespace Mirel {

class AccountInformation;
class Engine;

class OnlineAccountsWrapper : public std::enable_shared_from_this<OnlineAccountsWrapper> {
 public:
  // Makes the process's wrapper, following `engine`; later calls for the same engine do nothing.
  static void start(const std::shared_ptr<Engine>& engine);
  // None before start().
  static const std::shared_ptr<OnlineAccountsWrapper>& get_instance();

  OnlineAccountsWrapper(const std::shared_ptr<Engine>& engine,
                        std::shared_ptr<Halcyra::OnlineAccounts::Manager> manager);
  OnlineAccountsWrapper(const OnlineAccountsWrapper&) = delete;
  OnlineAccountsWrapper& operator=(const OnlineAccountsWrapper&) = delete;

  // Takes the services of the manager and imports or removes each (the engine's "opened").
  void follow_services();

 private:
  using AccountService = Halcyra::OnlineAccounts::AccountService;

  void forget_services();
  // Makes the manager off the main loop, then takes up its services if the engine is still open.
  static Halcyra::Task<void> open_manager(std::shared_ptr<OnlineAccountsWrapper> self);
  void take_up_services();
  void start_import_or_removal(const std::shared_ptr<AccountService>& service, bool enabled);
  static Halcyra::Task<void> add_accountservice(std::shared_ptr<OnlineAccountsWrapper> self,
                                                std::shared_ptr<AccountService> service);
  static Halcyra::Task<void> remove_accountservice(std::shared_ptr<OnlineAccountsWrapper> self,
                                                   std::shared_ptr<AccountService> service);
  static void add_mail_account(const Halcyra::OnlineAccounts::Dictionary& reply, AccountInformation& account);
  static void add_password_account(const AccountService& service, AccountInformation& account);

  std::weak_ptr<Engine> engine_;
  std::shared_ptr<Halcyra::OnlineAccounts::Manager> manager_;
  // Made at the first "opened" (start() leaves it to then).
  bool manager_pending_ = false;
  bool engine_open_ = false;
  std::vector<std::shared_ptr<AccountService>> services_;
  Halcyra::Connections service_connections_;
  Halcyra::Connections engine_connections_;
};

}  // namespace Mirel
