#pragma once
// One network connection to one IMAP server: opens the socket through the endpoint (TLS from the
// start or plain, upgraded in place after STARTTLS), tags commands, coalesces writes into one flush
// 10 ms after the last send, holds a command back at a synchronizing literal until the server's
// go-ahead, enters IDLE by itself when quiet (if allowed) and leaves it with DONE before the next
// command, and reports a silent server with the command time-out. It never disconnects by itself:
// every failure is reported through a signal and the session decides. One object serves one connect
// and disconnect cycle.
#include <giomm/cancellable.h>
#include <giomm/converter.h>
#include <giomm/iostream.h>
#include <giomm/socketaddress.h>
#include <giomm/socketconnection.h>
#include <glibmm/error.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap/transport/deserializer.h"

namespace Mirel {
class Endpoint;
namespace State {
class Machine;
}
namespace Nonblocking {
class Mutex;
class Semaphore;
class Event;
}  // namespace Nonblocking
}  // namespace Mirel

namespace Mirel::Imap {

class Command;
class ContinuationResponse;
class RootParameters;
class Serializer;
class ServerData;
class StatusResponse;
class Tag;

class ClientConnection : public BaseObject, public std::enable_shared_from_this<ClientConnection> {
 public:
  enum class State : unsigned {
    UNCONNECTED = 0,
    CONNECTED,
    IDLING,
    IDLE,
    DEIDLING,
    DEIDLING_SYNCHRONIZING,
    SYNCHRONIZING,
    DISCONNECTED,
    COUNT,
  };
  enum class Event : unsigned {
    CONNECTED = 0,
    DISCONNECTED,
    SEND,
    SEND_IDLE,
    SYNCHRONIZE,
    RECVD_STATUS_RESPONSE,
    RECVD_SERVER_DATA,
    RECVD_CONTINUATION_RESPONSE,
    COUNT,
  };
  // "MIREL_IMAP_CLIENT_CONNECTION_STATE_CONNECTED", "MIREL_IMAP_CLIENT_CONNECTION_EVENT_SEND", ...
  static const char* state_to_string(State state);
  static const char* event_to_string(Event event);

  static constexpr unsigned DEFAULT_COMMAND_TIMEOUT_SEC = 30;
  static constexpr unsigned FLUSH_TIMEOUT_MSEC = 10;
  static constexpr int FLUSH_PRIORITY = 300;
  static constexpr int RECV_PRIORITY = 200;

  static std::shared_ptr<ClientConnection> create(std::shared_ptr<Endpoint> endpoint);
  ~ClientConnection() override;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  Halcyra::Task<void> connect_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // After the server's OK to STARTTLS: replaces the stream by a TLS connection over the socket.
  Halcyra::Task<void> starttls_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Tags and queues the command; completes when it is queued, not when it is answered.
  Halcyra::Task<void> send_async(std::shared_ptr<Command> cmd,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> disconnect_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // For a server that stopped answering: the next disconnect does not wait for the server's side of
  // the close.
  void drop_graceful_disconnect();

  bool install_send_converter(const Glib::RefPtr<Gio::Converter>& converter);
  bool install_recv_converter(const Glib::RefPtr<Gio::Converter>& converter);

  // Read at the next flush pass and after each completed IDLE; starts nothing by itself. A server's
  // refusal of IDLE turns it off.
  bool get_idle_when_quiet() const { return idle_when_quiet_; }
  void set_idle_when_quiet(bool idle_when_quiet) { idle_when_quiet_ = idle_when_quiet; }
  bool is_in_idle(bool include_idling) const;

  int get_cx_id() const { return cx_id_; }
  unsigned get_command_timeout_sec() const { return command_timeout_sec_; }
  // Takes effect the next time the command timer starts or restarts.
  void set_command_timeout_sec(unsigned sec) { command_timeout_sec_ = sec; }
  State get_state() const;
  const std::shared_ptr<Endpoint>& get_endpoint() const { return endpoint_; }

  // Bounds of what the server may send, for the reader of this connection and every one after it.
  // What one response may hold while only commands with small answers wait (UID, FLAGS,
  // INTERNALDATE and RFC822.SIZE of messages, a status, a listing, a capability list): a server that
  // sends more is refused with the connection.
  static constexpr uint64_t SMALL_ANSWER_BOUND = 4 * 1024 * 1024;
  // The last reader failure was a response past what the commands outstanding asked for.
  bool get_refused_oversized_response() const { return refused_oversized_response_; }
  // The last reader failure was any bound or limit refusing what the server sent.
  bool get_refused_excess_response() const { return refused_excess_response_; }
  const Deserializer::Limits& get_reader_limits() const { return reader_limits_; }
  void set_reader_limits(const Deserializer::Limits& limits);

  Glib::RefPtr<Gio::SocketAddress> get_remote_address() const;
  Glib::RefPtr<Gio::SocketAddress> get_local_address() const;

  // "%04X/%s/%s": id, peer address or endpoint, state.
  std::string to_string() const;

  // Every signal is emitted after the state machine has settled, so handlers may call back in.
  sigc::signal<void()>& signal_connected() { return connected_; }
  sigc::signal<void()>& signal_disconnected() { return disconnected_; }
  sigc::signal<void(const std::shared_ptr<Command>&)>& signal_sent_command() { return sent_command_; }
  sigc::signal<void(bool)>& signal_in_idle() { return in_idle_; }
  sigc::signal<void(const std::shared_ptr<StatusResponse>&)>& signal_received_status_response() {
    return received_status_response_;
  }
  sigc::signal<void(const std::shared_ptr<ServerData>&)>& signal_received_server_data() {
    return received_server_data_;
  }
  sigc::signal<void(const std::shared_ptr<ContinuationResponse>&)>& signal_received_continuation_response() {
    return received_continuation_response_;
  }
  sigc::signal<void(unsigned long)>& signal_received_bytes() { return received_bytes_; }
  sigc::signal<void(const std::shared_ptr<RootParameters>&, const Glib::Error&)>&
  signal_received_bad_response() {
    return received_bad_response_;
  }
  sigc::signal<void()>& signal_recv_closed() { return recv_closed_; }
  sigc::signal<void(const Glib::Error&)>& signal_send_failure() { return send_failure_; }
  sigc::signal<void(const Glib::Error&)>& signal_receive_failure() { return receive_failure_; }
  sigc::signal<void(const Glib::Error&)>& signal_deserialize_failure() { return deserialize_failure_; }
  sigc::signal<void(const Glib::Error&)>& signal_close_error() { return close_error_; }

  // Live objects of this type, for lifetime tests.
  static int live_count();

 private:
  explicit ClientConnection(std::shared_ptr<Endpoint> endpoint);

  struct Proceed {
    bool proceed = false;
  };
  struct Received {
    std::shared_ptr<StatusResponse> status;
    std::shared_ptr<ServerData> data;
    std::shared_ptr<ContinuationResponse> continuation;
  };

  unsigned issue(Event event, void* user = nullptr);
  void post(std::function<void()> fn);
  std::shared_ptr<Tag> generate_tag();

  Halcyra::Task<void> open_channels();
  Halcyra::Task<void> close_channels();
  static Halcyra::Task<void> do_flush(std::shared_ptr<ClientConnection> self);
  // While an IDLE is written but not yet answered, until the server's go-ahead or the IDLE's end.
  Halcyra::Task<void> wait_for_idle_answer(Glib::RefPtr<Gio::Cancellable> cancellable);

  void restart_flush_timer();
  void cancel_flush_timer();
  void start_cmd_timer();
  void arm_cmd_timer(unsigned ms);
  void restart_cmd_timer();
  void restart_cmd_deadline();
  void cancel_cmd_timer();
  void on_cmd_timeout();
  // Bytes written and not yet taken by the peer, as the kernel counts them; none without a socket.
  std::optional<int> send_queue_bytes() const;
  bool send_queue_drained();
  void discard_unsent_at_close();
  void on_bytes_sent(size_t count);

  void on_parameters_ready(std::shared_ptr<RootParameters> root);
  // A tagged reply counts only for a command outstanding on this connection.
  bool accept_completion(const std::shared_ptr<StatusResponse>& response);
  void on_bytes_received(unsigned long count);
  void on_eos();
  void deliver_status_response(const std::shared_ptr<StatusResponse>& response);

  // Default handlers, run after the connected slots.
  void notify_connected();
  void notify_disconnected();
  void notify_sent_command(const std::shared_ptr<Command>& cmd);
  void notify_in_idle(bool idling);
  void notify_received_status_response(const std::shared_ptr<StatusResponse>& response);
  void notify_send_failure(const Glib::Error& err);
  void notify_receive_failure(const Glib::Error& err);

  // Transitions.
  unsigned on_bad_transition(unsigned state, unsigned event);
  unsigned on_idle_send(unsigned state, void* user);
  unsigned on_idle_status_response(unsigned state, void* user);
  unsigned on_synchronize_status_response(unsigned state, void* user);
  unsigned on_synchronize_continuation(unsigned state, void* user);
  unsigned on_idling_deidling_continuation(unsigned state, void* user);

  const int cx_id_;
  std::shared_ptr<Endpoint> endpoint_;
  std::shared_ptr<::Mirel::State::Machine> fsm_;
  unsigned command_timeout_sec_ = DEFAULT_COMMAND_TIMEOUT_SEC;
  Glib::RefPtr<Gio::SocketConnection> cx_;
  Glib::RefPtr<Gio::IOStream> ios_;
  std::shared_ptr<Serializer> ser_;
  std::shared_ptr<Deserializer> des_;
  std::vector<sigc::connection> des_connections_;
  std::shared_ptr<Nonblocking::Mutex> send_mutex_;
  std::shared_ptr<Nonblocking::Semaphore> synchronized_notifier_;
  std::shared_ptr<Nonblocking::Event> idle_notifier_;
  int tag_counter_ = 0;
  char tag_prefix_ = 'a';
  std::shared_ptr<Scheduler::Scheduled> flush_timer_;
  bool idle_when_quiet_ = false;
  std::vector<std::shared_ptr<Tag>> idle_tags_;
  int pending_done_count_ = 0;
  std::shared_ptr<Tag> synchronize_tag_;
  std::shared_ptr<StatusResponse> synchronization_status_response_;
  bool early_go_ahead_ = false;
  bool synchronize_after_idle_ = false;
  guint cmd_timer_id_ = 0;
  gint64 cmd_deadline_us_ = 0;
  // The socket's send queue when bytes last went out or the deadline was last looked at.
  std::optional<int> last_send_queue_;
  int timed_commands_ = 0;
  // Tags of the commands handed to the writer and not yet completed (IDLE's are in idle_tags_).
  std::unordered_set<std::string> outstanding_tags_;
  // Those of them that fetch message bodies.
  std::unordered_set<std::string> body_fetch_tags_;
  // Those whose answers may be large (message text or structure, a search's matches), with the most
  // one response to each may hold when the sizes of what it asked for are known. While none is
  // outstanding a response is held to SMALL_ANSWER_BOUND.
  std::unordered_map<std::string, std::optional<uint64_t>> large_answer_tags_;
  void update_response_bound();
  Deserializer::Limits reader_limits_;
  // The literal bytes of this connection's responses still held, over all its readers.
  Deserializer::HeldBytes held_bytes_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::optional<std::string> starttls_tag_;
  bool refused_oversized_response_ = false;
  bool refused_excess_response_ = false;

  sigc::signal<void()> connected_;
  sigc::signal<void()> disconnected_;
  sigc::signal<void(const std::shared_ptr<Command>&)> sent_command_;
  sigc::signal<void(bool)> in_idle_;
  sigc::signal<void(const std::shared_ptr<StatusResponse>&)> received_status_response_;
  sigc::signal<void(const std::shared_ptr<ServerData>&)> received_server_data_;
  sigc::signal<void(const std::shared_ptr<ContinuationResponse>&)> received_continuation_response_;
  sigc::signal<void(unsigned long)> received_bytes_;
  sigc::signal<void(const std::shared_ptr<RootParameters>&, const Glib::Error&)> received_bad_response_;
  sigc::signal<void()> recv_closed_;
  sigc::signal<void(const Glib::Error&)> send_failure_;
  sigc::signal<void(const Glib::Error&)> receive_failure_;
  sigc::signal<void(const Glib::Error&)> deserialize_failure_;
  sigc::signal<void(const Glib::Error&)> close_error_;
};

}  // namespace Mirel::Imap
