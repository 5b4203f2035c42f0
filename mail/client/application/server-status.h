#pragma once
// What the main window's status bar says about the accounts' servers: that one cannot be reached, for
// as long as that lasts, and, when changes were made meanwhile, that they have reached it once it
// answers again.
#include <sigc++/connection.h>

#include <map>
#include <memory>

#include "common/connections.h"

class StatusBar;

namespace Mirel {

class Account;

class ServerStatus {
 public:
  // How long "changes sent" stays shown.
  static constexpr unsigned kSentShownSec = 60;

  explicit ServerStatus(StatusBar& status);
  ~ServerStatus();
  ServerStatus(const ServerStatus&) = delete;
  ServerStatus& operator=(const ServerStatus&) = delete;

  void watch(const std::shared_ptr<Account>& account);
  void unwatch(const std::shared_ptr<Account>& account);

 private:
  struct Watched {
    Halcyra::Connections connections;
    bool unreachable = false;
    // Changes waited for the server while it could not be reached.
    bool queued = false;
  };
  void update(Account& account, Watched& watched);
  void show_sent();
  void hide_sent();

  StatusBar& status_;
  std::map<std::shared_ptr<Account>, std::unique_ptr<Watched>> watched_;
  Halcyra::ScopedConnection sent_timer_;
};

}  // namespace Mirel
