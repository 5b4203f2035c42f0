#pragma once
// One IMAP session with one server. It owns at most one connection and walks it through greeting,
// STARTTLS, LOGIN, compression, mailbox selection, LOGOUT and disconnection; every operation and every
// notification of the connection is an event of one table-driven state machine, whose handlers decide
// whether an operation may go on, which state follows and what is emitted once the transition is over.
// Commands are matched to their completions by tag, so callers may interleave freely. A session serves
// one connection; a new connection needs a new session. Bring it to UNCONNECTED or BROKEN (never
// connect it, or disconnect it) before dropping the last reference.
#include <giomm/cancellable.h>
#include <giomm/converter.h>
#include <glibmm/error.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/scheduler.h"

namespace Mirel {
class Credentials;
class Endpoint;
namespace State {
class Machine;
}
namespace Nonblocking {
class Semaphore;
}
}  // namespace Mirel

namespace Mirel::Imap {

class Capabilities;
class ClientConnection;
class Command;
class FetchedData;
class MailboxAttributes;
class MailboxInformation;
class MailboxSpecifier;
class SequenceNumber;
class ServerData;
class StatusData;
class StatusResponse;

class ClientSession : public BaseObject, public std::enable_shared_from_this<ClientSession> {
 public:
  enum class State : unsigned {
    UNCONNECTED = 0,
    NOAUTH,
    AUTHORIZED,
    SELECTED,
    LOGGED_OUT,
    CONNECTING,
    AUTHORIZING,
    SELECTING,
    CLOSING_MAILBOX,
    LOGGING_OUT,
    BROKEN,
    COUNT,
  };
  enum class Event : unsigned {
    CONNECT = 0,
    LOGIN,
    SEND_CMD,
    SELECT,
    CLOSE_MAILBOX,
    LOGOUT,
    DISCONNECT,
    CONNECTED,
    DISCONNECTED,
    RECV_STATUS,
    RECV_COMPLETION,
    RECV_ERROR,
    SEND_ERROR,
    TIMEOUT,
    COUNT,
  };
  enum class ProtocolState : unsigned {
    UNCONNECTED = 0,
    CONNECTING,
    UNAUTHORIZED,
    AUTHORIZING,
    AUTHORIZED,
    SELECTING,
    SELECTED,
    CLOSING_MAILBOX,
  };
  enum class DisconnectReason : unsigned { LOCAL_CLOSE = 0, LOCAL_ERROR, REMOTE_CLOSE, REMOTE_ERROR };

  // Value names: "MIREL_IMAP_CLIENT_SESSION_STATE_SELECTED", "..._EVENT_LOGIN", ...
  static const char* state_to_string(State state);
  static const char* event_to_string(Event event);
  static const char* protocol_state_to_string(ProtocolState state);
  static const char* disconnect_reason_to_string(DisconnectReason reason);
  static bool disconnect_reason_is_error(DisconnectReason reason);
  static bool disconnect_reason_is_remote(DisconnectReason reason);

  // What an operation hands to the state machine and reads back after the transition.
  class MachineParams : public BaseObject {
   public:
    explicit MachineParams(std::shared_ptr<Command> cmd) : cmd(std::move(cmd)) {}
    std::shared_ptr<Command> cmd;
    std::optional<Glib::Error> err;
    bool proceed = false;
  };

  static constexpr unsigned DEFAULT_GREETING_TIMEOUT_SEC = 30;

  static std::shared_ptr<ClientSession> create(std::shared_ptr<Endpoint> endpoint);
  ~ClientSession() override;
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Start-up and shut-down.
  Halcyra::Task<void> connect_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> initiate_session_async(std::shared_ptr<Credentials> credentials,
                                             Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The LOGIN's completion, whatever its status. Sends nothing, raising NOT_SUPPORTED, when the server
  // says LOGINDISABLED or when the connection is neither encrypted nor to loopback and cleartext is not
  // allowed; asks for the capabilities first when none are known.
  Halcyra::Task<std::shared_ptr<StatusResponse>> login_async(std::shared_ptr<Credentials> credentials,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> logout_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> disconnect_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  bool install_send_converter(const Glib::RefPtr<Gio::Converter>& converter);
  bool install_recv_converter(const Glib::RefPtr<Gio::Converter>& converter);

  // Commands. The completion is the result whatever its status.
  Halcyra::Task<std::shared_ptr<StatusResponse>> send_command_async(
      std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  using CompletionMap = std::map<std::shared_ptr<Command>, std::shared_ptr<StatusResponse>>;
  Halcyra::Task<CompletionMap> send_multiple_commands_async(std::vector<std::shared_ptr<Command>> cmds,
                                                            Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<StatusResponse>> select_async(
      std::shared_ptr<MailboxSpecifier> mailbox, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<StatusResponse>> examine_async(
      std::shared_ptr<MailboxSpecifier> mailbox, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<StatusResponse>> select_examine_async(
      std::shared_ptr<MailboxSpecifier> mailbox, bool is_select,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Leaves the selected mailbox without expunging anything: UNSELECT where the server offers it,
  // otherwise CLOSE, after re-opening a read-write selection read-only with EXAMINE.
  Halcyra::Task<std::shared_ptr<StatusResponse>> close_mailbox_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  std::shared_ptr<MailboxSpecifier> get_current_mailbox() const { return current_mailbox_; }
  bool is_current_mailbox_readonly() const { return current_mailbox_readonly_; }
  ProtocolState get_protocol_state(std::shared_ptr<MailboxSpecifier>* mailbox = nullptr) const;
  State get_state() const;
  const std::shared_ptr<Capabilities>& get_capabilities() const { return capabilities_; }
  bool supports_idle() const;
  const std::shared_ptr<Endpoint>& get_endpoint() const { return imap_endpoint_; }

  // Keepalive intervals in seconds, 0 for none.
  void enable_keepalives(unsigned selected_secs, unsigned unselected_secs, unsigned selected_with_idle_secs);
  bool disable_keepalives();
  void allow_idle_when_selected(bool allowed) { allow_idle_ = allowed; }

  unsigned get_greeting_timeout_sec() const { return greeting_timeout_sec_; }
  void set_greeting_timeout_sec(unsigned sec) { greeting_timeout_sec_ = sec; }
  // Credentials go over an unencrypted connection only to loopback, or when the account asks for it.
  bool get_allow_cleartext_login() const { return allow_cleartext_login_; }
  void set_allow_cleartext_login(bool allow) { allow_cleartext_login_ = allow; }
  // The last LOGIN failed with a code that says "try again later" ([UNAVAILABLE], [INUSE]), not that
  // the credentials are wrong.
  bool get_login_failure_is_transient() const { return login_failure_is_transient_; }
  // The connection ended because the server sent more than the commands outstanding asked for, or more
  // than any answer may hold (a line, a response or a literal past the reader's limits).
  bool get_refused_oversized_response() const { return refused_oversized_response_; }
  // The current connection, for tests and diagnostics.
  const std::shared_ptr<ClientConnection>& get_connection() const { return cx_; }

  // "%04X/%s %s" with a connection, "%s %s" without.
  std::string to_string() const;

  // Test seam: issues one event as the operations and the connection's notifications do.
  unsigned issue_event_for_testing(Event event, MachineParams* params,
                                   const std::shared_ptr<StatusResponse>& response = {},
                                   const Glib::Error* err = nullptr);

  static int live_count();

  sigc::signal<void()>& signal_connected() { return connected_; }
  sigc::signal<void(const std::string&)>& signal_session_denied() { return session_denied_; }
  sigc::signal<void()>& signal_authorized() { return authorized_; }
  sigc::signal<void()>& signal_logged_out() { return logged_out_; }
  sigc::signal<void()>& signal_login_failed() { return login_failed_; }
  sigc::signal<void(DisconnectReason)>& signal_disconnected() { return disconnected_; }
  sigc::signal<void(const std::shared_ptr<StatusResponse>&)>& signal_status_response_received() {
    return status_response_received_;
  }
  sigc::signal<void(const std::shared_ptr<ServerData>&)>& signal_server_data_received() {
    return server_data_received_;
  }
  sigc::signal<void(const std::shared_ptr<Capabilities>&)>& signal_capability() { return capability_; }
  sigc::signal<void(int)>& signal_exists() { return exists_; }
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&)>& signal_expunge() { return expunge_; }
  sigc::signal<void(const std::shared_ptr<FetchedData>&)>& signal_fetch() { return fetch_; }
  sigc::signal<void(const std::shared_ptr<MailboxAttributes>&)>& signal_flags() { return flags_; }
  sigc::signal<void(const std::shared_ptr<MailboxInformation>&)>& signal_list() { return list_; }
  sigc::signal<void(int)>& signal_recent() { return recent_; }
  sigc::signal<void(const std::vector<int64_t>&)>& signal_search() { return search_; }
  sigc::signal<void(const std::shared_ptr<StatusData>&)>& signal_status() { return status_; }
  sigc::signal<void(const std::shared_ptr<MailboxSpecifier>&, const std::shared_ptr<MailboxSpecifier>&,
                    bool)>&
  signal_current_mailbox_changed() {
    return current_mailbox_changed_;
  }

 private:
  explicit ClientSession(std::shared_ptr<Endpoint> endpoint);

  struct Args {
    MachineParams* params = nullptr;
    std::shared_ptr<StatusResponse> response;
  };
  using Handler = unsigned (ClientSession::*)(unsigned state, unsigned event, Args& args,
                                              const Glib::Error* err);

  unsigned issue(Event event, Args& args, const Glib::Error* err = nullptr);
  void post(std::function<void()> fn);
  void run_posts();

  Halcyra::Task<std::shared_ptr<StatusResponse>> command_transaction_async(
      std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<std::shared_ptr<StatusResponse>> issue_state_change_async(
      Event event, std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable);
  static void check_unsupported_send_command(const Command& cmd);
  void start_disconnect(DisconnectReason reason);
  static Halcyra::Task<void> disconnect_and_dispatch(std::shared_ptr<ClientSession> self,
                                                     std::shared_ptr<ClientConnection> cx,
                                                     DisconnectReason reason);
  void drop_connection();
  bool is_secure_or_loopback() const;

  void schedule_keepalive();
  void cancel_keepalive();
  void arm_keepalive(unsigned ms);
  static Halcyra::Task<void> send_keepalive(std::shared_ptr<ClientSession> self);

  // Connection notifications.
  void on_received_status_response(const std::shared_ptr<StatusResponse>& response);
  void on_received_server_data(const std::shared_ptr<ServerData>& data);
  void on_recv_closed();
  void replace_capabilities(std::shared_ptr<Capabilities> capabilities, const char* what);

  bool reserve_state_change_cmd(MachineParams& params, unsigned state, unsigned event);
  bool validate_state_change_cmd(const StatusResponse& completion, std::shared_ptr<Command>* cmd = nullptr);

  // Handlers.
  unsigned on_ignored_transition(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_nop(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_connect(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_early_command(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_already_connected(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_disconnect(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_connected(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_connecting_recv_status(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_dropped_response(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_connecting_send_recv_error(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_connecting_timeout(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_login(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_send_command(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_unauthenticated(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_logout(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_recv_status(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_send_error(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_recv_error(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_logging_in(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_login_recv_completion(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_already_logged_in(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_select(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_not_selected(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_close_mailbox(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_selecting_recv_completion(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_closing_recv_completion(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_late_command(unsigned, unsigned, Args&, const Glib::Error*);
  unsigned on_logging_out_recv_completion(unsigned, unsigned, Args&, const Glib::Error*);

  std::shared_ptr<Capabilities> capabilities_;
  std::shared_ptr<Endpoint> imap_endpoint_;
  std::shared_ptr<::Mirel::State::Machine> fsm_;
  std::shared_ptr<ClientConnection> cx_;
  std::vector<sigc::connection> cx_connections_;
  std::shared_ptr<MailboxSpecifier> current_mailbox_;
  bool current_mailbox_readonly_ = false;
  std::unordered_map<std::string, std::shared_ptr<StatusResponse>> seen_completion_responses_;
  std::unordered_map<std::string, std::shared_ptr<Nonblocking::Semaphore>> waiting_for_completion_;
  int next_capabilities_revision_ = 1;
  guint keepalive_id_ = 0;
  gint64 keepalive_deadline_us_ = 0;
  gint64 keepalive_armed_us_ = 0;
  unsigned selected_keepalive_secs_ = 0;
  unsigned unselected_keepalive_secs_ = 0;
  unsigned selected_with_idle_keepalive_secs_ = 0;
  bool allow_idle_ = true;
  std::shared_ptr<Command> state_change_cmd_;
  std::shared_ptr<Nonblocking::Semaphore> connect_waiter_;
  std::optional<Glib::Error> connect_err_;
  std::shared_ptr<Scheduler::Scheduled> greeting_timer_;
  unsigned greeting_timeout_sec_ = DEFAULT_GREETING_TIMEOUT_SEC;
  bool allow_cleartext_login_ = false;
  bool login_failure_is_transient_ = false;
  bool refused_oversized_response_ = false;
  bool starttls_done_ = false;
  bool remote_closed_ = false;
  // What broke the connection, for the commands still waiting on it.
  std::optional<Glib::Error> broken_by_;
  // The COMPRESS in flight: its OK installs the converters before the next byte is read.
  std::shared_ptr<Command> compress_cmd_;
  std::vector<std::function<void()>> posts_;

  sigc::signal<void()> connected_;
  sigc::signal<void(const std::string&)> session_denied_;
  sigc::signal<void()> authorized_;
  sigc::signal<void()> logged_out_;
  sigc::signal<void()> login_failed_;
  sigc::signal<void(DisconnectReason)> disconnected_;
  sigc::signal<void(const std::shared_ptr<StatusResponse>&)> status_response_received_;
  sigc::signal<void(const std::shared_ptr<ServerData>&)> server_data_received_;
  sigc::signal<void(const std::shared_ptr<Capabilities>&)> capability_;
  sigc::signal<void(int)> exists_;
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&)> expunge_;
  sigc::signal<void(const std::shared_ptr<FetchedData>&)> fetch_;
  sigc::signal<void(const std::shared_ptr<MailboxAttributes>&)> flags_;
  sigc::signal<void(const std::shared_ptr<MailboxInformation>&)> list_;
  sigc::signal<void(int)> recent_;
  sigc::signal<void(const std::vector<int64_t>&)> search_;
  sigc::signal<void(const std::shared_ptr<StatusData>&)> status_;
  sigc::signal<void(const std::shared_ptr<MailboxSpecifier>&, const std::shared_ptr<MailboxSpecifier>&, bool)>
      current_mailbox_changed_;
};

}  // namespace Mirel::Imap
