#pragma once
// The pool of logged-in IMAP sessions of one account. While open it keeps at least the minimum number
// of sessions alive, retries failed creations with a growing delay, stops creating after a login
// failure until the credentials change and after an untrusted certificate until the user trusts the
// host, and creates only while the server is reachable. A claim hands out an authorized session with
// no mailbox selected; a release leaves any selected mailbox and puts the session back.
#include <giomm/cancellable.h>
#include <giomm/networkmonitor.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap/transport/client-session.h"

namespace Mirel {
class AccountInformation;
class Endpoint;
namespace Nonblocking {
class Mutex;
}
}  // namespace Mirel

namespace Mirel::Imap {

class ClientSessionManager : public BaseObject, public std::enable_shared_from_this<ClientSessionManager> {
 public:
  static constexpr unsigned DEFAULT_MIN_RETRY_DELAY_SEC = 1;
  static constexpr unsigned DEFAULT_MAX_RETRY_DELAY_SEC = 10;
  static constexpr unsigned CLOSE_WAIT_MSEC = 250;
  // After a server sent more than was asked for, no session is made for this long; each such refusal
  // doubles it, up to the most.
  static constexpr unsigned DEFAULT_REFUSAL_BACKOFF_SEC = 60;
  static constexpr unsigned MAX_REFUSAL_BACKOFF_SEC = 3600;
  static constexpr int CLOSE_WAIT_LIMIT = 12;

  static std::shared_ptr<ClientSessionManager> create(
      std::shared_ptr<AccountInformation> account_information);
  ~ClientSessionManager() override;
  ClientSessionManager(const ClientSessionManager&) = delete;
  ClientSessionManager& operator=(const ClientSessionManager&) = delete;

  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Ends the connects and logins under way (they fail as cancelled) and starts no more: a server that
  // is away would hold a close up for as long as its greeting may take. The close does this first; an
  // owner that must release its own session before the close calls it earlier.
  void stop_connecting();
  Halcyra::Task<std::shared_ptr<ClientSession>> claim_authorized_session_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> release_session_async(std::shared_ptr<ClientSession> session,
                                            Glib::RefPtr<Gio::Cancellable> cancellable = {});

  bool get_is_open() const { return is_open_; }
  unsigned get_unselected_keepalive_sec() const { return unselected_keepalive_sec_; }
  void set_unselected_keepalive_sec(unsigned sec) { unselected_keepalive_sec_ = sec; }
  unsigned get_selected_keepalive_sec() const { return selected_keepalive_sec_; }
  void set_selected_keepalive_sec(unsigned sec) { selected_keepalive_sec_ = sec; }
  unsigned get_selected_with_idle_keepalive_sec() const { return selected_with_idle_keepalive_sec_; }
  void set_selected_with_idle_keepalive_sec(unsigned sec) { selected_with_idle_keepalive_sec_ = sec; }
  int get_min_pool_size() const { return min_pool_size_; }
  void set_min_pool_size(int size) { min_pool_size_ = size; }
  bool get_is_endpoint_reachable() const { return is_endpoint_reachable_; }
  // None until the network monitor has come up; the server counts as reachable meanwhile.
  const Glib::RefPtr<Gio::NetworkMonitor>& get_network_monitor() const { return network_monitor_; }
  // Tests: what answers the network monitor (on a worker thread); null restores GIO's default.
  using NetworkMonitorSource = GNetworkMonitor* (*)();
  static void set_network_monitor_source(NetworkMonitorSource source);
  // Handed to each new session: credentials may go unencrypted to a server that is not on loopback
  // only when the account asks for it.
  bool get_allow_cleartext_login() const { return allow_cleartext_login_; }
  void set_allow_cleartext_login(bool allow) { allow_cleartext_login_ = allow; }
  // Bounds of the retry back-off, in seconds.
  unsigned get_min_retry_delay_sec() const { return min_retry_delay_sec_; }
  void set_min_retry_delay_sec(unsigned sec) { min_retry_delay_sec_ = sec; }
  unsigned get_max_retry_delay_sec() const { return max_retry_delay_sec_; }
  void set_max_retry_delay_sec(unsigned sec) { max_retry_delay_sec_ = sec; }
  // The next back-off after a refused response, and whether one is running.
  unsigned get_refusal_backoff_sec() const { return refusal_backoff_sec_; }
  void set_refusal_backoff_sec(unsigned sec) { refusal_backoff_sec_ = sec; }
  bool get_is_backing_off() const { return backoff_timer_ != nullptr; }

  // Diagnostics and tests.
  size_t get_session_count() const { return sessions_.size(); }
  size_t get_reserved_count() const { return reserved_sessions_.size(); }
  std::vector<std::shared_ptr<ClientSession>> get_sessions() const {
    return {sessions_.begin(), sessions_.end()};
  }
  // The delay of the next retry, and every retry delay scheduled so far.
  unsigned get_retry_delay_sec() const { return retry_delay_sec_; }
  const std::vector<unsigned>& get_scheduled_retry_delays() const { return scheduled_retries_; }

  // "ClientSessionManager/%s %d sessions, %d reserved".
  std::string to_string() const;

  sigc::signal<void()>& signal_login_failed() { return login_failed_; }
  // A pool session was created and logged in; for tests and status displays.
  sigc::signal<void(const std::shared_ptr<ClientSession>&)>& signal_session_created() {
    return session_created_;
  }
  // A new session could not connect to the server (before any login), with the connection's error.
  sigc::signal<void(const Glib::Error&)>& signal_connect_failed() { return connect_failed_; }

 private:
  explicit ClientSessionManager(std::shared_ptr<AccountInformation> account_information);

  static Halcyra::Task<void> adjust_session_pool(std::shared_ptr<ClientSessionManager> self);
  void start_adjust_session_pool();
  static Halcyra::Task<std::shared_ptr<ClientSession>> create_new_authorized_session(
      std::shared_ptr<ClientSessionManager> self, Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> create_for_pool(std::shared_ptr<ClientSessionManager> self);
  void add_session(const std::shared_ptr<ClientSession>& session);
  bool locked_remove_session(const std::shared_ptr<ClientSession>& session);
  Halcyra::Task<void> remove_session(std::shared_ptr<ClientSession> session);
  static Halcyra::Task<void> force_disconnect(std::shared_ptr<ClientSessionManager> self,
                                              std::shared_ptr<ClientSession> session, bool disconnect);
  Halcyra::Task<void> unreserve(std::shared_ptr<ClientSession> session);
  void schedule_retry();
  void back_off_after_refusal();

  void on_login_failed(const std::shared_ptr<ClientSession>& session);
  void on_disconnected(const std::shared_ptr<ClientSession>& session, ClientSession::DisconnectReason reason);
  static Halcyra::Task<void> attach_network_monitor(std::weak_ptr<ClientSessionManager> weak);
  void check_endpoint_reachable();
  static Halcyra::Task<void> check_endpoint_reachable_async(std::shared_ptr<ClientSessionManager> self);

  bool is_open_ = false;
  unsigned unselected_keepalive_sec_ = 600;
  unsigned selected_keepalive_sec_ = 300;
  unsigned selected_with_idle_keepalive_sec_ = 300;
  int min_pool_size_ = 1;
  bool is_endpoint_reachable_ = true;
  std::shared_ptr<AccountInformation> account_information_;
  std::shared_ptr<Endpoint> endpoint_;
  Glib::RefPtr<Gio::NetworkMonitor> network_monitor_;
  std::set<std::shared_ptr<ClientSession>> sessions_;
  int pending_creations_ = 0;
  std::shared_ptr<Nonblocking::Mutex> sessions_mutex_;
  std::set<std::shared_ptr<ClientSession>> reserved_sessions_;
  bool authentication_failed_ = false;
  bool untrusted_host_ = false;
  std::shared_ptr<Scheduler::Scheduled> retry_timer_;
  unsigned retry_delay_sec_ = DEFAULT_MIN_RETRY_DELAY_SEC;
  unsigned min_retry_delay_sec_ = DEFAULT_MIN_RETRY_DELAY_SEC;
  unsigned max_retry_delay_sec_ = DEFAULT_MAX_RETRY_DELAY_SEC;
  std::vector<unsigned> scheduled_retries_;
  unsigned refusal_backoff_sec_ = DEFAULT_REFUSAL_BACKOFF_SEC;
  unsigned backoff_running_sec_ = 0;
  Glib::RefPtr<Gio::Cancellable> connecting_ = Gio::Cancellable::create();
  std::shared_ptr<Scheduler::Scheduled> backoff_timer_;
  bool checking_reachable_ = false;
  bool allow_cleartext_login_ = false;
  std::map<ClientSession*, std::vector<sigc::connection>> session_connections_;
  std::vector<sigc::connection> connections_;
  sigc::signal<void()> login_failed_;
  sigc::signal<void(const std::shared_ptr<ClientSession>&)> session_created_;
  sigc::signal<void(const Glib::Error&)> connect_failed_;
};

}  // namespace Mirel::Imap
