/*
 * Turns each watched account's reachability and count of unconfirmed changes into status bar
 * messages. Both signals of an account lead to update(), which reads the two values afresh and
 * compares them with the flags in that account's record, so a message changes on a transition and
 * not at every signal. The sent message and its timer are shared by all accounts.
 */
#include "mail/client/application/server-status.h"

#include <glibmm/main.h>

#include "common/log.h"
#include "mail/client/components/status-bar.h"
#include "mail/engine/api/account.h"

namespace Mirel {

ServerStatus::ServerStatus(StatusBar& status) : status_(status) {}

ServerStatus::~ServerStatus() = default;

void ServerStatus::watch(const std::shared_ptr<Account>& account) {
  if (watched_.count(account)) return;
  auto& watched = *(watched_[account] = std::make_unique<Watched>());
  Account* observed = account.get();
  // The handlers hold a plain pointer, as the map's key keeps the account alive; a shared pointer
  // held by the account's own signal would make it keep itself.
  auto changed = [this, observed, &watched] { update(*observed, watched); };
  watched.connections += account->signal_is_server_reachable_changed().connect(changed);
  watched.connections += account->signal_unconfirmed_change_count_changed().connect(changed);
  // The signals tell of later changes only, so the present state is taken here.
  update(*account, watched);
}

void ServerStatus::unwatch(const std::shared_ptr<Account>& account) {
  auto found = watched_.find(account);
  if (found == watched_.end()) return;
  if (found->second->unreachable) status_.deactivate_message(StatusBar::Message::SERVER_UNREACHABLE);
  watched_.erase(found);
}

void ServerStatus::update(Account& account, Watched& watched) {
  const bool reachable = account.get_is_server_reachable();
  const int waiting = account.get_unconfirmed_change_count();
  HLOG_DEBUG("%s: server %s, %d changes unconfirmed", account.to_string().c_str(),
             reachable ? "reachable" : "unreachable", waiting);
  if (!reachable) {
    if (!watched.unreachable) {
      watched.unreachable = true;
      hide_sent();
      status_.activate_message(StatusBar::Message::SERVER_UNREACHABLE);
    }
    // Tested at every signal, not just when the outage begins: with 0 waiting at first and 2
    // later, this is still set, and the sent message follows once the server is back and the count
    // is 0.
    if (waiting > 0) watched.queued = true;
    return;
  }
  if (watched.unreachable) {
    watched.unreachable = false;
    status_.deactivate_message(StatusBar::Message::SERVER_UNREACHABLE);
  }
  if (watched.queued && waiting == 0) {
    watched.queued = false;
    show_sent();
  }
}

void ServerStatus::show_sent() {
  if (!status_.is_message_active(StatusBar::Message::CHANGES_SENT))
    status_.activate_message(StatusBar::Message::CHANGES_SENT);
  sent_timer_ = Glib::signal_timeout().connect_seconds(
      [this] {
        status_.deactivate_message(StatusBar::Message::CHANGES_SENT);
        return false;
      },
      kSentShownSec);
}

void ServerStatus::hide_sent() {
  // An old timeout left running would take down a sent message shown later.
  sent_timer_.disconnect();
  if (status_.is_message_active(StatusBar::Message::CHANGES_SENT))
    status_.deactivate_message(StatusBar::Message::CHANGES_SENT);
}

}  // namespace Mirel
