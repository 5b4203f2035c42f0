/*
 * Fills, hands out and drops an account's IMAP sessions with coroutine tasks that share one
 * session table, guarded by an asynchronous mutex. The path starts at open_async, which spawns
 * adjust_session_pool; new credentials, a newly trusted host, a reachable server, a dropped
 * session and both timers lead back to that same task. It and claim_authorized_session_async both
 * go through create_new_authorized_session, which connects, logs in and hooks up the session's
 * signals. A claimed session sits in the reserved set until release_session_async returns it to
 * the pool or drops it. Flags for failed login, untrusted host, reachability and back-off decide
 * whether a connection may be tried, and close_async clears is_open_ first so that sessions
 * dropped by the close are not replaced.
 */
#include "mail/engine/imap/transport/client-session-manager.h"

#include <gio/gio.h>
#include <giomm/error.h>

#include <algorithm>
#include <atomic>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::Imap {

using PS = ClientSession::ProtocolState;

namespace {

// Atomic because the worker thread in attach_network_monitor reads it while another thread may be
// setting it.
std::atomic<ClientSessionManager::NetworkMonitorSource> network_monitor_source{nullptr};

// Runs as a task of its own, so both arguments are taken by value and live as long as the task
// does. A failure to store is only logged: the login has already succeeded and the session stays
// usable.
Halcyra::Task<void> store_accepted_password(std::shared_ptr<AccountInformation> information,
                                            std::shared_ptr<const Credentials> accepted) {
  try {
    co_await information->store_accepted_password_async(Service::IMAP, std::move(accepted));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error storing the accepted IMAP password: %s", e.what().c_str());
  }
}

}  // namespace

void ClientSessionManager::set_network_monitor_source(NetworkMonitorSource source) { network_monitor_source = source; }

std::shared_ptr<ClientSessionManager> ClientSessionManager::create(
    std::shared_ptr<AccountInformation> account_information) {
  // The constructor is private, which rules out std::make_shared. The monitor task is started here
  // and not in the constructor because a weak pointer to the manager exists only once a shared_ptr
  // owns it.
  auto self = std::shared_ptr<ClientSessionManager>(new ClientSessionManager(std::move(account_information)));
  Halcyra::spawn(attach_network_monitor(self), "imap-attach-network-monitor");
  return self;
}

Halcyra::Task<void> ClientSessionManager::attach_network_monitor(std::weak_ptr<ClientSessionManager> weak) {
  // The first call in a process makes GIO's default monitor, which loads modules and asks the system
  // bus: that can take seconds, so it runs on a worker and the pool does not wait for it. The manager
  // is held weakly: one dropped meanwhile is not kept alive by a monitor that is slow to answer.
  auto result = co_await Halcyra::gio_c([](GAsyncReadyCallback cb, gpointer data) {
    // The task result must own a reference: the default monitor is only borrowed from GIO, hence
    // the g_object_ref, and g_object_unref is there for a result nobody collects.
    // g_task_run_in_thread keeps its own reference to the task, so ours can be dropped right
    // after.
    GTask* task = g_task_new(nullptr, nullptr, cb, data);
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer, GCancellable*) {
      auto source = network_monitor_source.load();
      GNetworkMonitor* monitor = source ? source() : g_network_monitor_get_default();
      g_task_return_pointer(t, g_object_ref(monitor), g_object_unref);
    });
    g_object_unref(task);
  });
  // Propagating moves the reference to this function. It is given back by hand if the manager is
  // gone; otherwise Glib::wrap takes it over.
  auto* monitor = static_cast<GNetworkMonitor*>(g_task_propagate_pointer(G_TASK(result->gobj()), nullptr));
  auto self = weak.lock();
  if (!self) {
    g_object_unref(monitor);
    co_return;
  }
  self->network_monitor_ = Glib::wrap(monitor);
  // The handlers hold a plain pointer, since a shared one stored in the manager's own monitor
  // would keep the manager alive for ever. The destructor disconnects everything in connections_,
  // so they do not outlive it.
  auto* raw = self.get();
  self->connections_.push_back(
      self->network_monitor_->signal_network_changed().connect([raw](bool) { raw->check_endpoint_reachable(); }));
  self->connections_.push_back(self->network_monitor_->property_network_available().signal_changed().connect([raw] {
    // Nothing to learn when the network is up and the server already counts as reachable. A
    // network that went down, or came up while the server counted as unreachable, needs a new
    // check.
    if (raw->network_monitor_->get_network_available() && raw->is_endpoint_reachable_) return;
    raw->check_endpoint_reachable();
  }));
  // Until this first check the server was only presumed reachable.
  self->check_endpoint_reachable();
}

ClientSessionManager::ClientSessionManager(std::shared_ptr<AccountInformation> account_information)
    : account_information_(std::move(account_information)),
      endpoint_(account_information_->get_imap_endpoint()),
      sessions_mutex_(Nonblocking::Mutex::create()) {
  // New credentials lift the login block even while the pool is closed, so that the next open
  // tries them; the pool is refilled only if it is open.
  connections_.push_back(account_information_->signal_notify().connect([this](const std::string& property) {
    if (property != "imap-credentials") return;
    authentication_failed_ = false;
    if (is_open_) start_adjust_session_pool();
  }));
  connections_.push_back(
      endpoint_->signal_untrusted_host().connect([this](auto, const auto&) { untrusted_host_ = true; }));
  // Only an explicit TRUE_ lifts the block. A refusal or a still open question leaves
  // untrusted_host_ set, and creations go on failing.
  connections_.push_back(endpoint_->signal_trust_untrusted_host_changed().connect([this] {
    if (untrusted_host_ && endpoint_->get_trust_untrusted_host() == Trillian::TRUE_) {
      untrusted_host_ = false;
      if (is_open_) start_adjust_session_pool();
    }
  }));
}

// Both the account and endpoint handlers and those of the sessions carry a plain pointer to this
// manager, and their signals can outlive it, so all of them are cut here.
ClientSessionManager::~ClientSessionManager() {
  if (is_open_) HLOG_WARNING("Destroying opened ClientSessionManager");
  for (auto& c : connections_) c.disconnect();
  for (auto& [session, list] : session_connections_)
    for (auto& c : list) c.disconnect();
  if (retry_timer_) retry_timer_->cancel();
}

std::string ClientSessionManager::to_string() const {
  return Halcyra::format("ClientSessionManager/%s %d sessions, %d reserved", endpoint_->to_string().c_str(),
                         int(sessions_.size()), int(reserved_sessions_.size()));
}

Halcyra::Task<void> ClientSessionManager::open_async(Glib::RefPtr<Gio::Cancellable>) {
  auto self = shared_from_this();
  if (is_open_) raise_engine_error(EngineError::ALREADY_OPEN, "ClientSessionManager already open");
  is_open_ = true;
  // A cancelled Cancellable stays cancelled, so after an earlier close or stop_connecting a fresh
  // one is needed, or every creation would fail at once.
  if (connecting_->is_cancelled()) connecting_ = Gio::Cancellable::create();
  start_adjust_session_pool();
  co_return;
}

void ClientSessionManager::start_adjust_session_pool() {
  Halcyra::spawn(adjust_session_pool(shared_from_this()), "imap-adjust-session-pool");
}

// Tops the pool up to min_pool_size_. Callers need not check whether the pool is open: a late
// timer or a session dropped during close ends at the first test.
Halcyra::Task<void> ClientSessionManager::adjust_session_pool(std::shared_ptr<ClientSessionManager> self) {
  if (!self->is_open_) co_return;
  int token;
  try {
    token = co_await self->sessions_mutex_->claim_async();
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to claim session table mutex for adjusting pool: %s", err.what().c_str());
    co_return;
  }
  // The conditions are tested after the mutex was claimed, and again on each turn, because the
  // wait may have lasted through a close, a failed login or a lost network. The mutex stays
  // claimed while creations start, so create_new_authorized_session finds it locked and adds its
  // session without claiming.
  while (int(self->sessions_.size()) + self->pending_creations_ < self->min_pool_size_ &&
         !self->authentication_failed_ && self->is_open_ && !self->untrusted_host_ &&
         self->is_endpoint_reachable_ && !self->backoff_timer_ && !self->connecting_->is_cancelled()) {
    size_t before = self->sessions_.size();
    ++self->pending_creations_;
    Halcyra::spawn(create_for_pool(self), "imap-pool-create-session");
    // A creation that failed before adding its session counts no more; stop rather than spin.
    if (self->sessions_.size() == before) break;
  }
  try {
    self->sessions_mutex_->release(token);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to release session table mutex after adjusting pool: %s", err.what().c_str());
  }
}

// Wraps one creation for the pool. It passes no cancellable, so only the pool's own stop can end
// it. The pending count drops on success and on failure alike; left standing, it would make the
// pool look fuller than it is and block later creations.
Halcyra::Task<void> ClientSessionManager::create_for_pool(std::shared_ptr<ClientSessionManager> self) {
  std::optional<Glib::Error> failure;
  try {
    co_await create_new_authorized_session(self, {});
  } catch (const Glib::Error& err) {
    failure = err;
  }
  --self->pending_creations_;
  if (!failure) co_return;
  HLOG_DEBUG("Unable to create authorized session to %s: %s", self->endpoint_->to_string().c_str(),
             failure->what().c_str());
  self->schedule_retry();
}

// Replaces any retry still waiting, so at most one is pending. With the default bounds of 1 and 10
// s, failures in a row wait 1, 2, 4, 8, 10, 10 s: 8 doubles to 16 and is clamped to 10. The
// minimum must not exceed the maximum, as std::clamp is undefined otherwise.
void ClientSessionManager::schedule_retry() {
  if (retry_timer_) retry_timer_->cancel();
  scheduled_retries_.push_back(retry_delay_sec_);
  std::weak_ptr<ClientSessionManager> weak = weak_from_this();
  retry_timer_ = Scheduler::after_sec(
      retry_delay_sec_,
      [weak] {
        if (auto self = weak.lock()) {
          self->retry_timer_.reset();
          self->start_adjust_session_pool();
        }
        return false;
      },
      G_PRIORITY_DEFAULT);
  retry_delay_sec_ = std::clamp(retry_delay_sec_ * 2, min_retry_delay_sec_, max_retry_delay_sec_);
}

// The login handler is attached before the session connects, so a refused login is noticed while
// it is being created. It holds the session weakly; a shared pointer inside the session's own
// signal would keep the session alive.
void ClientSessionManager::add_session(const std::shared_ptr<ClientSession>& session) {
  sessions_.insert(session);
  std::weak_ptr<ClientSession> weak = session;
  session_connections_[session.get()].push_back(session->signal_login_failed().connect([this, weak] {
    if (auto s = weak.lock()) on_login_failed(s);
  }));
}

// Takes the session out of the table, its handlers and the reserved set, for a caller that holds
// the mutex. The handler map is keyed by address, so its entry must go too, or a later session at
// the same address would inherit it. Returns false if the session was not in the table.
bool ClientSessionManager::locked_remove_session(const std::shared_ptr<ClientSession>& session) {
  bool found = sessions_.erase(session) > 0;
  if (found) {
    auto it = session_connections_.find(session.get());
    if (it != session_connections_.end()) {
      for (auto& c : it->second) c.disconnect();
      session_connections_.erase(it);
    }
  }
  reserved_sessions_.erase(session);
  return found;
}

// For a failed creation, whose session must still be in the table; a missing one is a fatal error.
Halcyra::Task<void> ClientSessionManager::remove_session(std::shared_ptr<ClientSession> session) {
  auto self = shared_from_this();
  // During claim_authorized_session_async the mutex is held until the creation returns, so
  // claiming it here would wait on itself.
  if (sessions_mutex_->is_locked()) {
    if (!locked_remove_session(session)) HLOG_FATAL("assertion failed: (removed)");
    co_return;
  }
  int token = co_await sessions_mutex_->claim_async();
  bool removed = locked_remove_session(session);
  sessions_mutex_->release(token);
  if (!removed) HLOG_FATAL("assertion failed: (removed)");
}

// Creates one session and returns it only after connect and login have succeeded. The blocks
// tested by adjust_session_pool are tested again because a claim comes here directly, and here
// each gets its own error. A session that fails on the way is removed from the table before the
// error is thrown.
Halcyra::Task<std::shared_ptr<ClientSession>> ClientSessionManager::create_new_authorized_session(
    std::shared_ptr<ClientSessionManager> self, Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (self->authentication_failed_)
    throw_error(Error::UNAUTHENTICATED, "Invalid ClientSessionManager credentials");
  if (self->untrusted_host_) {
    // Until the certificate is decided (by the user, or a pin the client finds) the server is only not
    // reachable yet, and a caller retries; refused, it is not to be used.
    const bool undecided = self->endpoint_->get_trust_untrusted_host() == Trillian::UNKNOWN;
    throw_error(undecided ? Error::NOT_CONNECTED : Error::UNAUTHENTICATED,
                Halcyra::format("Untrusted host %s", self->endpoint_->to_string().c_str()));
  }
  if (!self->is_endpoint_reachable_)
    throw_error(Error::UNAVAILABLE,
                Halcyra::format("Host at %s is unreachable", self->endpoint_->to_string().c_str()));
  // Asked again at once, a server that sent more than was asked for sends it again. Meanwhile it is
  // only not reachable: what waits for it (a journalled action) waits on.
  if (self->backoff_timer_)
    throw_error(Error::NOT_CONNECTED,
                Halcyra::format("%s sent more than was asked for: not asked again for %u s",
                                self->endpoint_->to_string().c_str(), self->backoff_running_sec_));
  if (self->connecting_->is_cancelled()) throw Gio::Error(Gio::Error::CANCELLED, "The session pool is closing");
  // The caller's cancellable, or the pool's close.
  auto stop = Gio::Cancellable::create();
  // Kept in a local because open_async may put a new object in connecting_ while this creation
  // still runs, and the handler must be disconnected from the one it was connected to.
  auto closing = self->connecting_;
  const gulong by_close = closing->connect([stop] { stop->cancel(); });
  const gulong by_caller = cancellable ? cancellable->connect([stop] { stop->cancel(); }) : 0;
  // Detaches both handlers on every way out, exceptions included; otherwise a long-lived caller's
  // cancellable would collect one for each creation. An id of 0 means there is nothing to detach:
  // no cancellable was given, or it was already cancelled and ran the handler at once.
  struct Unlink {
    Glib::RefPtr<Gio::Cancellable> closing, caller;
    gulong by_close, by_caller;
    ~Unlink() {
      closing->disconnect(by_close);
      if (by_caller) caller->disconnect(by_caller);
    }
  } unlink{closing, cancellable, by_close, by_caller};
  auto session = ClientSession::create(self->endpoint_);
  session->set_allow_cleartext_login(self->allow_cleartext_login_);
  // The session enters the table before it connects, so that close_async can find it and
  // disconnect it. A locked mutex is not claimed again, since the holder may be the very claim
  // waiting for this creation.
  if (self->sessions_mutex_->is_locked()) {
    self->add_session(session);
  } else {
    int token = co_await self->sessions_mutex_->claim_async();
    self->add_session(session);
    self->sessions_mutex_->release(token);
  }
  // The error is carried out of the catch block because C++ allows no co_await inside a handler,
  // and the cleanup has to wait.
  std::optional<Glib::Error> failure;
  try {
    co_await session->connect_async(stop);
  } catch (const Glib::Error& err) {
    failure = err;
  }
  if (failure) {
    HLOG_DEBUG("[%s] Connect failure: %s", session->to_string().c_str(), failure->what().c_str());
    co_await self->remove_session(session);
    self->connect_failed_.emit(*failure);
    throw *failure;
  }
  // Read after connecting, so a change made meanwhile is used. The same object goes to the login
  // and to the store, so what is saved is what the server accepted.
  std::shared_ptr<Credentials> credentials = self->account_information_->get_imap_credentials();
  try {
    co_await session->initiate_session_async(credentials, stop);
  } catch (const Glib::Error& err) {
    failure = err;
  }
  // A password the user typed goes to the store only now that the server took it.
  if (!failure)
    Halcyra::spawn(store_accepted_password(self->account_information_, credentials), "imap-store-password");
  if (failure) {
    HLOG_DEBUG("[%s] Initiate session failure: %s", session->to_string().c_str(), failure->what().c_str());
    // The disconnect is best effort: its own error is only logged, so the caller gets the login
    // failure that caused it.
    try {
      co_await session->disconnect_async();
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("[%s] Error disconnecting due to session initiation failure, ignored: %s",
                 session->to_string().c_str(), err.what().c_str());
    }
    co_await self->remove_session(session);
    throw *failure;
  }
  // A successful login ends the run of failures, so the next one waits the minimum again.
  self->retry_delay_sec_ = self->min_retry_delay_sec_;
  session->enable_keepalives(self->selected_keepalive_sec_, self->unselected_keepalive_sec_,
                             self->selected_with_idle_keepalive_sec_);
  // Attached only after the login. Until then this function removes a failed session itself; an
  // earlier handler could drop it first, and remove_session would then find it missing.
  std::weak_ptr<ClientSession> weak = session;
  self->session_connections_[session.get()].push_back(session->signal_disconnected().connect(
      [self = self.get(), weak](ClientSession::DisconnectReason reason) {
        if (auto s = weak.lock()) self->on_disconnected(s, reason);
      }));
  self->session_created_.emit(session);
  co_return session;
}

// Prefers an idle session and creates one only if none is free. The mutex is held throughout,
// creation included, so two claims cannot pick the same session, and a second claim waits until
// the first has finished connecting.
Halcyra::Task<std::shared_ptr<ClientSession>> ClientSessionManager::claim_authorized_session_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!is_open_) raise_engine_error(EngineError::NOT_OPEN, "ClientSessionManager is not open");
  // An error while waiting here, such as a cancel, reaches the caller as it is; only a failed
  // creation is turned into SessionUnavailable.
  int token = co_await sessions_mutex_->claim_async(cancellable);
  std::shared_ptr<ClientSession> found;
  for (const auto& session : sessions_) {
    // The table also holds sessions still connecting or logging in, so being unreserved is not
    // enough.
    if (!reserved_sessions_.count(session) && session->get_protocol_state() == PS::AUTHORIZED) {
      found = session;
      break;
    }
  }
  std::optional<Glib::Error> failure;
  if (!found) {
    try {
      found = co_await create_new_authorized_session(self, cancellable);
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("Error creating session: %s", err.what().c_str());
      // Kept until the mutex is released; thrown from here, it would leave the table locked for
      // everyone else.
      failure = err;
    }
  }
  if (found && !reserved_sessions_.insert(found).second) HLOG_FATAL("assertion failed: (added)");
  try {
    sessions_mutex_->release(token);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Error releasing sessions table mutex: %s", err.what().c_str());
  }
  if (failure) throw SessionUnavailable(*failure);
  co_return found;
}

// The session's protocol state decides its fate: only one that ends up with no mailbox selected
// may be claimed again, and all others are dropped and replaced.
Halcyra::Task<void> ClientSessionManager::release_session_async(std::shared_ptr<ClientSession> session,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  switch (session->get_protocol_state()) {
    case PS::AUTHORIZED:
    case PS::CLOSING_MAILBOX:
      co_await unreserve(session);
      break;
    case PS::SELECTING:
    case PS::SELECTED: {
      HLOG_DEBUG("[%s] Closing mailbox for released session %s", to_string().c_str(),
                 session->to_string().c_str());
      try {
        // Leaves the mailbox without expunging: UNSELECT, or EXAMINE then CLOSE.
        co_await session->close_mailbox_async(cancellable);
      } catch (const Glib::Error& err) {
        if (!is_error(err)) throw;
        HLOG_DEBUG("Error attempting to close released session %s: %s", session->to_string().c_str(),
                   err.what().c_str());
      }
      // The state is asked again because the close may have failed or lost the connection. A
      // session that still has a mailbox selected would break what the next claim expects.
      if (session->get_protocol_state() == PS::AUTHORIZED)
        co_await unreserve(session);
      else
        co_await force_disconnect(self, session, true);
      break;
    }
    // The connection is already gone, so the session only has to leave the table.
    case PS::UNCONNECTED:
      co_await force_disconnect(self, session, false);
      break;
    default:
      co_await force_disconnect(self, session, true);
      break;
  }
}

Halcyra::Task<void> ClientSessionManager::unreserve(std::shared_ptr<ClientSession> session) {
  auto self = shared_from_this();
  // After a close there is no pool to go back to, and close_async is waiting for the table to
  // empty, so the session is disconnected instead.
  if (!is_open_) {
    co_await force_disconnect(self, session, true);
    co_return;
  }
  HLOG_DEBUG("[%s] Unreserving session %s", to_string().c_str(), session->to_string().c_str());
  try {
    int token = co_await sessions_mutex_->claim_async();
    if (!reserved_sessions_.erase(session))
      HLOG_MESSAGE("Unable to remove %s from reserved list: %s", session->to_string().c_str(),
                   "not reserved");
    sessions_mutex_->release(token);
  } catch (const Glib::Error& err) {
    HLOG_MESSAGE("Unable to remove %s from reserved list: %s", session->to_string().c_str(),
                 err.what().c_str());
  }
}

// Removes a session for good and then has the pool make up for it. The disconnect flag is false
// when the connection has already ended.
Halcyra::Task<void> ClientSessionManager::force_disconnect(std::shared_ptr<ClientSessionManager> self,
                                                           std::shared_ptr<ClientSession> session,
                                                           bool disconnect) {
  HLOG_DEBUG("[%s] Dropping session %s (disconnecting=%s)", self->to_string().c_str(),
             session->to_string().c_str(), disconnect ? "true" : "false");
  int token;
  try {
    token = co_await self->sessions_mutex_->claim_async();
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to acquire sessions mutex: %s", err.what().c_str());
    co_return;
  }
  // Done before the disconnect, because it cuts the session's handlers: otherwise our own
  // disconnect would reach on_disconnected and start a second drop. The result is ignored, as
  // another drop may have removed the session already.
  self->locked_remove_session(session);
  if (disconnect) {
    try {
      co_await session->disconnect_async();
    } catch (const Glib::Error&) {
    }
  }
  try {
    self->sessions_mutex_->release(token);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to release sessions mutex: %s", err.what().c_str());
  }
  // In a closed pool this task ends at once, so a session dropped by close_async is not replaced.
  self->start_adjust_session_pool();
}

void ClientSessionManager::on_login_failed(const std::shared_ptr<ClientSession>& session) {
  // [UNAVAILABLE] and [INUSE] say nothing about the credentials: the creation fails and is retried.
  if (session->get_login_failure_is_transient()) return;
  // Set before the signal goes out: a handler that supplies new credentials at once clears the
  // flag again, and setting it afterwards would undo that.
  authentication_failed_ = true;
  login_failed_.emit();
  Halcyra::spawn(session->disconnect_async(), "imap-pool-login-failed-disconnect");
}

// Blocks new sessions while backoff_timer_ is set. A further refusal during that time neither
// extends the wait nor doubles the next one. From the default, the waits are 60, 120, 240, 480,
// 960, 1920 and then 3600 s, as 3840 is over the limit. A successful login does not shorten them.
void ClientSessionManager::back_off_after_refusal() {
  if (backoff_timer_) return;
  // Kept apart because refusal_backoff_sec_ is doubled below for the next time, while error
  // messages must name the wait now running.
  backoff_running_sec_ = refusal_backoff_sec_;
  HLOG_MESSAGE("%s sent more than was asked for: not asked again for %u s", endpoint_->to_string().c_str(),
               backoff_running_sec_);
  std::weak_ptr<ClientSessionManager> weak = weak_from_this();
  backoff_timer_ = Scheduler::after_sec(
      backoff_running_sec_,
      [weak] {
        if (auto self = weak.lock()) {
          self->backoff_timer_.reset();
          self->start_adjust_session_pool();
        }
        return false;
      },
      G_PRIORITY_DEFAULT);
  refusal_backoff_sec_ = std::min(std::max(refusal_backoff_sec_, 1u) * 2, MAX_REFUSAL_BACKOFF_SEC);
}

void ClientSessionManager::on_disconnected(const std::shared_ptr<ClientSession>& session,
                                           ClientSession::DisconnectReason) {
  // Must come before the drop: force_disconnect refills the pool at its end, and without the timer
  // already set it would connect to the same server at once.
  if (session->get_refused_oversized_response()) back_off_after_refusal();
  Halcyra::spawn(force_disconnect(shared_from_this(), session, false), "imap-pool-drop-session");
}

// Runs one check at a time; a call during a running check does nothing. Without a monitor there is
// nothing to ask, and the last known answer stands.
void ClientSessionManager::check_endpoint_reachable() {
  if (checking_reachable_ || !network_monitor_) return;
  HLOG_DEBUG("Checking if IMAP host %s reachable...", endpoint_->to_string().c_str());
  checking_reachable_ = true;
  Halcyra::spawn(check_endpoint_reachable_async(shared_from_this()), "imap-check-reachable");
}

Halcyra::Task<void> ClientSessionManager::check_endpoint_reachable_async(
    std::shared_ptr<ClientSessionManager> self) {
  try {
    GNetworkMonitor* monitor = self->network_monitor_->gobj();
    GSocketConnectable* address = G_SOCKET_CONNECTABLE(self->endpoint_->get_remote_address()->gobj());
    // Capturing by reference works because these locals live in the coroutine's frame, which lasts
    // across the wait.
    auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      g_network_monitor_can_reach_async(monitor, address, nullptr, cb, data);
    });
    GError* error = nullptr;
    bool reachable = g_network_monitor_can_reach_finish(monitor, res->gobj(), &error);
    // GIO can report an unreachable host as an error and not just as false; the handler below
    // turns both into the same answer. throw_exception takes over the GError, so it is not freed
    // here.
    if (error) Glib::Error::throw_exception(error);
    self->is_endpoint_reachable_ = reachable;
    HLOG_MESSAGE("IMAP host %s considered %s", self->endpoint_->to_string().c_str(),
                 reachable ? "reachable" : "unreachable");
  } catch (const Glib::Error& err) {
    // A cancelled check says nothing about the server, so the previous answer is kept. The flag
    // must still be cleared, or no later check would start.
    if (Halcyra::is_cancelled(err)) {
      self->checking_reachable_ = false;
      co_return;
    }
    HLOG_MESSAGE("Error determining if IMAP host %s is reachable, treating as unreachable: %s",
                 self->endpoint_->to_string().c_str(), err.what().c_str());
    self->is_endpoint_reachable_ = false;
  }
  self->checking_reachable_ = false;
  // An unreachable server only stops new creations; sessions already in the pool are left alone.
  if (self->is_endpoint_reachable_) self->start_adjust_session_pool();
}

void ClientSessionManager::stop_connecting() { connecting_->cancel(); }

// Starts disconnecting all sessions and waits for the table to empty, which happens as each one's
// disconnect leads to its removal. Reserved sessions are disconnected too.
Halcyra::Task<void> ClientSessionManager::close_async(Glib::RefPtr<Gio::Cancellable>) {
  auto self = shared_from_this();
  if (!is_open_) co_return;
  stop_connecting();
  is_open_ = false;
  // Ends the running back-off, so a reopened pool may connect at once; the doubled length for the
  // next refusal stays.
  if (backoff_timer_) backoff_timer_->cancel();
  backoff_timer_.reset();
  // Iterates over a copy, since disconnecting can remove sessions from the set during the loop.
  for (const auto& session : std::vector<std::shared_ptr<ClientSession>>(sessions_.begin(), sessions_.end()))
    Halcyra::spawn(session->disconnect_async(), "imap-pool-close-disconnect");
  int count = 0;
  while (!sessions_.empty()) {
    HLOG_DEBUG("Waiting for ClientSessions to disconnect from ClientSessionManager...");
    auto wait = Halcyra::timeout_ms(CLOSE_WAIT_MSEC);
    co_await wait;
    // Gives up on the 13th wait, when the count first exceeds 12: 13 times 250 ms is about 3.25 s.
    // Sessions still in the table then no longer hold up the close.
    if (++count > CLOSE_WAIT_LIMIT) break;
  }
}

}  // namespace Mirel::Imap
