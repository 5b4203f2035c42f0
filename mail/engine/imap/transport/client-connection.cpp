/*
 * Carries one IMAP link: it writes commands through a Serializer, reads answers through a
 * Deserializer, and lets a state machine decide what may be sent and how each answer is taken.
 * send_async queues a command and starts a short timer, whose do_flush writes the queue, waits for
 * the go-ahead of literals and enters IDLE when nothing is outstanding. Parsed lines go from
 * on_parameters_ready into the machine, whose handlers post the signals to run after the
 * transition. send_mutex_ keeps sending, flushing and the STARTTLS switch apart. connect_async
 * must come first, and a disconnected machine has no transition back to a connected state.
 */
#include "mail/engine/imap/transport/client-connection.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gio/gio.h>
#include <giomm/bufferedoutputstream.h>
#include <giomm/inetsocketaddress.h>
#include <giomm/tcpconnection.h>
#include <giomm/tlsclientconnection.h>

#include <algorithm>
#include <atomic>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/common/stream-close.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/idle-command.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/deserializer.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/nonblocking/event.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "mail/engine/state/machine.h"

namespace Mirel::Imap {

namespace {

using S = ClientConnection::State;
using E = ClientConnection::Event;

// Atomic, so two connections made at the same time still get different numbers. The number marks
// the connection in log lines and in the ids of its reader and writer.
std::atomic<int> next_cx_id{0};
// Raised in the constructor and lowered in the destructor, so it counts objects that exist,
// whether or not they are connected.
std::atomic<int> live_connections{0};

constexpr unsigned st(S s) { return static_cast<unsigned>(s); }
constexpr unsigned ev(E e) { return static_cast<unsigned>(e); }

#define NET_DEBUG(...) MIREL_LOG_DEBUG(::Mirel::LoggingFlag::NETWORK, __VA_ARGS__)

// Gives "address:port" for an IP peer and an empty string for other kinds of address, which
// to_string() takes as the sign to show the endpoint instead.
std::string address_to_string(const Glib::RefPtr<Gio::SocketAddress>& address) {
  auto inet = Glib::RefPtr<Gio::InetSocketAddress>::cast_dynamic(address);
  if (!inet) return {};
  return Halcyra::format("%s:%u", inet->get_address()->to_string().c_str(), unsigned(inet->get_port()));
}

}  // namespace

// The names stand in the order of the enum, so a new state needs its name at the same position. A
// value past the end is clamped to the COUNT entry instead of reading beyond the array.
const char* ClientConnection::state_to_string(State state) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_UNCONNECTED",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_CONNECTED",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_IDLING",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_IDLE",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_DEIDLING",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_DEIDLING_SYNCHRONIZING",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_SYNCHRONIZING",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_DISCONNECTED",
      "MIREL_IMAP_CLIENT_CONNECTION_STATE_COUNT",
  };
  return names[std::min(st(state), st(S::COUNT))];
}

// Indexed by the enum's order and clamped in the same way as state_to_string.
const char* ClientConnection::event_to_string(Event event) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_CONNECTED",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_DISCONNECTED",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_SEND",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_SEND_IDLE",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_SYNCHRONIZE",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_RECVD_STATUS_RESPONSE",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_RECVD_SERVER_DATA",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_RECVD_CONTINUATION_RESPONSE",
      "MIREL_IMAP_CLIENT_CONNECTION_EVENT_COUNT",
  };
  return names[std::min(ev(event), ev(E::COUNT))];
}

int ClientConnection::live_count() { return live_connections.load(); }

std::shared_ptr<ClientConnection> ClientConnection::create(std::shared_ptr<Endpoint> endpoint) {
  return std::shared_ptr<ClientConnection>(new ClientConnection(std::move(endpoint)));
}

// Builds the whole transition table. Each handler takes the state, the event and the pointer given
// to issue(): a Proceed for the sending events, a Received for the receiving ones. It returns the
// next state, so a handler that mixes up the two pointer types would read the wrong object.
ClientConnection::ClientConnection(std::shared_ptr<Endpoint> endpoint)
    : cx_id_(next_cx_id++),
      endpoint_(std::move(endpoint)),
      send_mutex_(Nonblocking::Mutex::create()),
      synchronized_notifier_(Nonblocking::Semaphore::create()),
      idle_notifier_(Nonblocking::Event::create()) {
  ++live_connections;
  auto descriptor = ::Mirel::State::MachineDescriptor::create(
      "Mirel.Imap.ClientConnection", st(S::UNCONNECTED), st(S::COUNT), ev(E::COUNT),
      [](unsigned s) { return std::string(state_to_string(S(s))); },
      [](unsigned e) { return std::string(event_to_string(E(e))); });

  using T = ::Mirel::State::Transition;
  auto stay = [](unsigned s) { return s; };
  auto to = [](S s) { return st(s); };
  // Permission to send travels back through the caller's Proceed: the flag is raised here, and the
  // caller looks at it once issue() returns. A transition that leaves it alone refuses the
  // request.
  auto proceed = [](void* user) { static_cast<Proceed*>(user)->proceed = true; };
  T nop = ::Mirel::State::nop;
  // A connection that may idle starts the flush timer at once, so it reaches IDLE even when no
  // command is sent.
  T on_connected = [this, to](unsigned, unsigned, void*, auto&, auto) {
    if (idle_when_quiet_) restart_flush_timer();
    return to(S::CONNECTED);
  };
  // Shared by every state except DISCONNECTED, where a second report does nothing. The flush timer
  // goes first, as a flush has nothing left to write.
  T on_disconnected = [this, to](unsigned, unsigned, void*, auto&, auto) {
    cancel_flush_timer();
    // A send waiting for an IDLE's answer finds the connection gone (woken later, from the idle queue).
    idle_notifier_->blind_notify();
    return to(S::DISCONNECTED);
  };
  T on_proceed = [proceed, stay](unsigned s, unsigned, void* u, auto&, auto) {
    proceed(u);
    return stay(s);
  };
  T on_no_proceed = [stay](unsigned s, unsigned, void*, auto&, auto) { return stay(s); };
  // Makes a handler that both grants the request and moves to a fixed state, for requests whose
  // grant is itself the state change.
  auto proceed_to = [proceed](S next) {
    return T([proceed, next](unsigned, unsigned, void* u, auto&, auto) {
      proceed(u);
      return st(next);
    });
  };
  // The flush may go on, but the state stays as it is: a literal cannot be synchronized while the
  // server is still in IDLE. The flag makes the last IDLE's completion lead to SYNCHRONIZING
  // instead of CONNECTED.
  T on_idle_synchronize = [this, proceed](unsigned s, unsigned, void* u, auto&, auto) {
    synchronize_after_idle_ = true;
    proceed(u);
    return s;
  };
  T on_status_response = [this](unsigned s, unsigned, void* u, auto&, auto) {
    auto response = static_cast<Received*>(u)->status;
    // A refusal of a literal can arrive before the flush that wrote its announcement has begun to
    // wait for the go-ahead; the flush finds it recorded and does not wait.
    if (synchronize_tag_ && response->get_tag() && synchronize_tag_->equal_to(*response->get_tag()))
      synchronization_status_response_ = response;
    // Listeners run after the transition, because they may send or disconnect and so issue another
    // event, which must not happen inside this one.
    post([this, response] { deliver_status_response(response); });
    return s;
  };
  T on_server_data = [this](unsigned s, unsigned, void* u, auto&, auto) {
    auto data = static_cast<Received*>(u)->data;
    post([this, data] {
      NET_DEBUG("[%s R] %s", to_string().c_str(), data->to_string().c_str());
      received_server_data_.emit(data);
    });
    return s;
  };
  // Outside a synchronizing state a continuation is passed to the listeners. The flag matters when
  // a flush has announced a literal and has not yet issued SYNCHRONIZE.
  T on_continuation = [this](unsigned s, unsigned, void* u, auto&, auto) {
    auto cont = static_cast<Received*>(u)->continuation;
    // Likewise a go-ahead can arrive before the flush has begun to wait for it.
    if (synchronize_tag_) early_go_ahead_ = true;
    post([this, cont] {
      received_continuation_response_.emit(cont);
      NET_DEBUG("[%s R] %s", to_string().c_str(), cont->to_string().c_str());
    });
    return s;
  };
  T on_idle_send = [this](unsigned s, unsigned, void* u, auto&, auto) { return this->on_idle_send(s, u); };
  T on_idle_status = [this](unsigned s, unsigned, void* u, auto&, auto) {
    return on_idle_status_response(s, u);
  };
  // The shared handler returns CONNECTED when the last IDLE has been answered. A flush is still
  // waiting for its literal's go-ahead here, so that result becomes SYNCHRONIZING; with IDLE tags
  // still open the state stays.
  T on_deidling_sync_status = [this](unsigned s, unsigned, void* u, auto&, auto) {
    unsigned next = on_idle_status_response(s, u);
    return next == st(S::CONNECTED) ? st(S::SYNCHRONIZING) : st(S::DEIDLING_SYNCHRONIZING);
  };
  T on_sync_status = [this](unsigned s, unsigned, void* u, auto&, auto) {
    return on_synchronize_status_response(s, u);
  };
  T on_sync_continuation = [this](unsigned s, unsigned, void* u, auto&, auto) {
    return on_synchronize_continuation(s, u);
  };
  T on_idling_deidling_cont = [this](unsigned s, unsigned, void* u, auto&, auto) {
    return on_idling_deidling_continuation(s, u);
  };
  // IDLE has already had its go-ahead in this state, so a further continuation changes nothing and
  // reaches no listener.
  T on_idle_continuation = [this](unsigned s, unsigned, void* u, auto&, auto) {
    if (idle_tags_.empty())
      HLOG_DEBUG("[%s] Bad continuation received during IDLE: %s", to_string().c_str(),
                 static_cast<Received*>(u)->continuation->to_string().c_str());
    return s;
  };

  auto m = [](S s, E e, T t) { return ::Mirel::State::Mapping(st(s), ev(e), std::move(t)); };
  // One row for each state and event that can meet. Pairs left out, such as a response before
  // CONNECTED or CONNECTED after DISCONNECTED, end in on_bad_transition, which logs them and keeps
  // the state. In DISCONNECTED, late input is dropped quietly and requests to send are refused.
  std::vector<::Mirel::State::Mapping> mappings = {
      m(S::UNCONNECTED, E::CONNECTED, on_connected),
      m(S::UNCONNECTED, E::DISCONNECTED, on_disconnected),

      m(S::CONNECTED, E::DISCONNECTED, on_disconnected),
      m(S::CONNECTED, E::SEND, on_proceed),
      m(S::CONNECTED, E::SEND_IDLE, proceed_to(S::IDLING)),
      m(S::CONNECTED, E::SYNCHRONIZE, proceed_to(S::SYNCHRONIZING)),
      m(S::CONNECTED, E::RECVD_STATUS_RESPONSE, on_status_response),
      m(S::CONNECTED, E::RECVD_SERVER_DATA, on_server_data),
      m(S::CONNECTED, E::RECVD_CONTINUATION_RESPONSE, on_continuation),

      m(S::IDLING, E::DISCONNECTED, on_disconnected),
      m(S::IDLING, E::SEND, on_idle_send),
      m(S::IDLING, E::SEND_IDLE, on_no_proceed),
      m(S::IDLING, E::SYNCHRONIZE, on_idle_synchronize),
      m(S::IDLING, E::RECVD_STATUS_RESPONSE, on_idle_status),
      m(S::IDLING, E::RECVD_SERVER_DATA, on_server_data),
      m(S::IDLING, E::RECVD_CONTINUATION_RESPONSE, on_idling_deidling_cont),

      m(S::IDLE, E::DISCONNECTED, on_disconnected),
      m(S::IDLE, E::SEND, on_idle_send),
      m(S::IDLE, E::SEND_IDLE, on_no_proceed),
      m(S::IDLE, E::SYNCHRONIZE, on_idle_synchronize),
      m(S::IDLE, E::RECVD_STATUS_RESPONSE, on_idle_status),
      m(S::IDLE, E::RECVD_SERVER_DATA, on_server_data),
      m(S::IDLE, E::RECVD_CONTINUATION_RESPONSE, on_idle_continuation),

      m(S::DEIDLING, E::DISCONNECTED, on_disconnected),
      m(S::DEIDLING, E::SEND, on_proceed),
      m(S::DEIDLING, E::SEND_IDLE, proceed_to(S::IDLING)),
      m(S::DEIDLING, E::SYNCHRONIZE, proceed_to(S::DEIDLING_SYNCHRONIZING)),
      m(S::DEIDLING, E::RECVD_STATUS_RESPONSE, on_idle_status),
      m(S::DEIDLING, E::RECVD_SERVER_DATA, on_server_data),
      m(S::DEIDLING, E::RECVD_CONTINUATION_RESPONSE, on_idling_deidling_cont),

      m(S::DEIDLING_SYNCHRONIZING, E::DISCONNECTED, on_disconnected),
      m(S::DEIDLING_SYNCHRONIZING, E::SEND, on_proceed),
      m(S::DEIDLING_SYNCHRONIZING, E::SEND_IDLE, on_no_proceed),
      m(S::DEIDLING_SYNCHRONIZING, E::RECVD_STATUS_RESPONSE, on_deidling_sync_status),
      m(S::DEIDLING_SYNCHRONIZING, E::RECVD_SERVER_DATA, on_server_data),
      m(S::DEIDLING_SYNCHRONIZING, E::RECVD_CONTINUATION_RESPONSE, on_sync_continuation),

      m(S::SYNCHRONIZING, E::DISCONNECTED, on_disconnected),
      m(S::SYNCHRONIZING, E::SEND, on_proceed),
      m(S::SYNCHRONIZING, E::SEND_IDLE, on_no_proceed),
      m(S::SYNCHRONIZING, E::RECVD_STATUS_RESPONSE, on_sync_status),
      m(S::SYNCHRONIZING, E::RECVD_SERVER_DATA, on_server_data),
      m(S::SYNCHRONIZING, E::RECVD_CONTINUATION_RESPONSE, on_sync_continuation),

      m(S::DISCONNECTED, E::DISCONNECTED, nop),
      m(S::DISCONNECTED, E::SEND, on_no_proceed),
      m(S::DISCONNECTED, E::SEND_IDLE, on_no_proceed),
      m(S::DISCONNECTED, E::SYNCHRONIZE, on_no_proceed),
      m(S::DISCONNECTED, E::RECVD_STATUS_RESPONSE, nop),
      m(S::DISCONNECTED, E::RECVD_SERVER_DATA, nop),
      m(S::DISCONNECTED, E::RECVD_CONTINUATION_RESPONSE, nop),
  };
  fsm_ = ::Mirel::State::Machine::create(
      descriptor, mappings,
      [this](unsigned s, unsigned e, void*, auto&, auto) { return on_bad_transition(s, e); });
  fsm_->set_logging(false);
}

namespace {

// A connection released while its channels are open (a session dropping it after a failure) still
// owns a reading loop and a socket: end both, or they would live on with nobody listening. The close
// is ours, as a disconnect's is: GIO's graceful one keeps its task, and the connection, for good.
Halcyra::Task<void> close_orphaned(std::shared_ptr<Deserializer> des, Glib::RefPtr<Gio::IOStream> ios) {
  if (des) co_await des->stop_async();
  if (!ios) co_return;
  try {
    co_await close_stream_async(ios);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Error closing a dropped connection: %s", err.what().c_str());
  }
}

}  // namespace

// The reader's signals are disconnected before the channels are handed over, because the handlers
// point at this object. After an orderly disconnect both pointers are already empty and no task is
// started.
ClientConnection::~ClientConnection() {
  cancel_flush_timer();
  cancel_cmd_timer();
  for (auto& c : des_connections_) c.disconnect();
  if (des_ || ios_)
    Halcyra::spawn(close_orphaned(std::move(des_), std::move(ios_)), "imap-connection-orphan-close");
  --live_connections;
}

ClientConnection::State ClientConnection::get_state() const { return S(fsm_->get_state()); }

unsigned ClientConnection::issue(Event event, void* user) { return fsm_->issue(ev(event), user); }

// Queues work for the moment the current transition has finished, so it is meant to be called from
// within a handler.
void ClientConnection::post(std::function<void()> fn) {
  // Runs right after the transition, with the machine unlocked; holds the object for that long.
  auto self = shared_from_this();
  fsm_->do_post_transition([self, fn = std::move(fn)](void*, auto&, auto) { fn(); });
}

// Safe to call in any state: without a connection or a usable peer address the endpoint's own text
// stands in. Connection 26 shows as 001A, since the number is printed in hexadecimal.
std::string ClientConnection::to_string() const {
  std::string peer;
  if (cx_) peer = address_to_string(get_remote_address());
  if (peer.empty()) peer = endpoint_->to_string();
  return Halcyra::format("%04X/%s/%s", unsigned(cx_id_), peer.c_str(), state_to_string(get_state()));
}

// Returns an empty pointer when there is no connection or the socket cannot tell its peer, so
// callers need no error handling.
Glib::RefPtr<Gio::SocketAddress> ClientConnection::get_remote_address() const {
  if (!cx_) return {};
  try {
    return cx_->get_remote_address();
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to retrieve remote address: %s", err.what().c_str());
    return {};
  }
}

Glib::RefPtr<Gio::SocketAddress> ClientConnection::get_local_address() const {
  if (!cx_) return {};
  try {
    return cx_->get_local_address();
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to retrieve local address: %s", err.what().c_str());
    return {};
  }
}

// With include_idling, an IDLE that was sent and not yet answered counts as well. The flush needs
// that wider meaning, as it cannot synchronize a literal in either state.
bool ClientConnection::is_in_idle(bool include_idling) const {
  auto s = get_state();
  return s == S::IDLE || (include_idling && s == S::IDLING);
}

// Tags are a letter and three digits. After b999 the counter falls to 0 and the letter moves on,
// giving c000; after z999 comes a000. Tags therefore repeat in the long run, which is why a
// completion is checked against the tags still outstanding.
std::shared_ptr<Tag> ClientConnection::generate_tag() {
  if (++tag_counter_ > 999) {
    tag_counter_ = 0;
    tag_prefix_ = tag_prefix_ == 'z' ? 'a' : char(tag_prefix_ + 1);
  }
  return Tag::create(Halcyra::format("%c%03d", tag_prefix_, tag_counter_));
}

// The limits are kept as well as applied, because each new reader, such as the one made after
// STARTTLS, gets them from here.
void ClientConnection::set_reader_limits(const Deserializer::Limits& limits) {
  reader_limits_ = limits;
  if (des_) des_->set_limits(limits);
}

namespace {
// A FETCH whose answer carries message text as literals.
bool fetches_body(const Command& cmd) {
  const auto* fetch = dynamic_cast<const FetchCommand*>(&cmd);
  if (!fetch) return false;
  if (!fetch->get_for_body_data_specifiers().empty()) return true;
  const auto& items = fetch->get_for_data_types();
  return std::any_of(items.begin(), items.end(), [](FetchDataSpecifier item) {
    return item == FetchDataSpecifier::RFC822 || item == FetchDataSpecifier::RFC822_HEADER ||
           item == FetchDataSpecifier::RFC822_TEXT;
  });
}
// Whether the answer to `cmd` may be large: message text, a message's envelope or structure, a
// search's matches.
bool answers_large(const Command& cmd) {
  if (dynamic_cast<const SearchCommand*>(&cmd)) return true;
  const auto* fetch = dynamic_cast<const FetchCommand*>(&cmd);
  if (!fetch) return false;
  if (fetches_body(cmd)) return true;
  const auto& items = fetch->get_for_data_types();
  return std::any_of(items.begin(), items.end(), [](FetchDataSpecifier item) {
    return item != FetchDataSpecifier::UID && item != FetchDataSpecifier::FLAGS &&
           item != FetchDataSpecifier::INTERNALDATE && item != FetchDataSpecifier::RFC822_SIZE &&
           item != FetchDataSpecifier::FAST;
  });
}
}  // namespace

// A body fetch whose messages' sizes the server gave is held to what those sizes allow, never below
// what any response may hold; one that asked without known sizes keeps the reader's own limits.
void ClientConnection::update_response_bound() {
  // Without a reader there is nothing to set; open_channels calls this again for the next one.
  if (!des_) return;
  uint64_t bound = 0;
  for (const auto& [tag, answer] : large_answer_tags_) {
    if (!answer) {
      bound = UINT64_MAX;
      break;
    }
    bound += *answer;
  }
  des_->set_response_bound(std::max(bound, SMALL_ANSWER_BOUND));
}

// Channels.

Halcyra::Task<void> ClientConnection::open_channels() {
  if (!ios_) HLOG_FATAL("assertion failed: (ios != null)");
  if (ser_) HLOG_FATAL("assertion failed: (ser == null)");
  if (des_) HLOG_FATAL("assertion failed: (des == null)");
  auto bos = Gio::BufferedOutputStream::create(ios_->get_output_stream());
  // The buffer is dropped before the stream beneath it is: STARTTLS discards the writer and then
  // shakes hands on the same stream.
  bos->set_close_base_stream(false);
  std::string id = Halcyra::format("%04d", cx_id_);
  ser_ = Serializer::create(id, bos);
  // Owned by the writer, which goes with the channels; a flush still running holds this connection.
  ser_->signal_bytes_sent().connect(sigc::mem_fun(*this, &ClientConnection::on_bytes_sent));
  des_ = Deserializer::create(id, ios_->get_input_stream());
  des_->set_limits(reader_limits_);
  des_->set_held_bytes(held_bytes_);
  update_response_bound();
  // Each handler is remembered so that close_channels and the destructor can cut it off while the
  // reader itself may still be running.
  des_connections_.push_back(
      des_->signal_parameters_ready().connect(sigc::mem_fun(*this, &ClientConnection::on_parameters_ready)));
  des_connections_.push_back(
      des_->signal_bytes_received().connect(sigc::mem_fun(*this, &ClientConnection::on_bytes_received)));
  des_connections_.push_back(des_->signal_receive_failure().connect(
      [this](const Glib::Error& err) { notify_receive_failure(err); }));
  // Turns the reader's failure into one of three errors. A refused literal while a body fetch is
  // outstanding is a size limit; an answer beyond the response bound is more than was asked for;
  // the rest is a parse error. The order counts, because a refused body must not be taken for a
  // broken server.
  des_connections_.push_back(des_->signal_deserialize_failure().connect([this] {
    // Listeners may let go of the connection during the emit, and the log line after it still uses
    // this object.
    auto self = shared_from_this();
    const auto& why = des_->get_parse_error();
    const std::string reason = why ? ": " + why->what().raw() : std::string();
    // A message body we asked for that is larger than what is kept: the store's word for data past a
    // size limit, not a broken server. The connection goes all the same, as the rest of it cannot be
    // read.
    refused_oversized_response_ = des_->get_refused_over_bound();
    refused_excess_response_ = des_->get_refused_excess();
    // Nothing more such a server sends is worth reading while waiting for its close.
    if (refused_excess_response_) drop_graceful_disconnect();
    auto err = des_->get_refused_body() && !body_fetch_tags_.empty()
                   ? make_database_error(DatabaseError::LIMIT,
                                         Halcyra::format("A message from %s is too large to download%s",
                                                         to_string().c_str(), reason.c_str()))
               : refused_oversized_response_
                   ? make_error(Error::PARSE_ERROR,
                                Halcyra::format("%s sent more than was asked for%s", to_string().c_str(),
                                                reason.c_str()))
                   : make_error(Error::PARSE_ERROR, Halcyra::format("Unable to deserialize from %s%s",
                                                                    to_string().c_str(), reason.c_str()));
    deserialize_failure_.emit(err);
    NET_DEBUG("[%s] deserialize failure: %s", to_string().c_str(), err.what().c_str());
  }));
  des_connections_.push_back(des_->signal_eos().connect(sigc::mem_fun(*this, &ClientConnection::on_eos)));
  // Reading starts last, when all handlers are in place, so that no line or failure is lost.
  co_await des_->start_async(RECV_PRIORITY);
}

// Stops the reader and drops both channels, leaving the stream open for the caller to close or to
// wrap in TLS.
Halcyra::Task<void> ClientConnection::close_channels() {
  auto self = shared_from_this();
  if (des_) {
    // Cut off before the stop, so that ending the reader on purpose is not reported as a failure
    // or an end of stream.
    for (auto& c : des_connections_) c.disconnect();
    des_connections_.clear();
    // A second owner, so the reader lives through the wait even if des_ is reset meanwhile.
    auto des = des_;
    co_await des->stop_async();
  }
  ser_.reset();
  des_.reset();
  // A flush waiting for a literal's go-ahead would wait for ever (and keep this connection alive).
  if (synchronize_tag_) synchronized_notifier_->blind_notify();
}

// Connect, STARTTLS, disconnect.

Halcyra::Task<void> ClientConnection::connect_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // Calling this on an open connection is not an error; it returns without touching the link.
  if (cx_) {
    HLOG_DEBUG("Already connected/connecting to %s", to_string().c_str());
    co_return;
  }
  cx_ = co_await endpoint_->connect_async(cancellable);
  ios_ = cx_;
  // Tags, bounds and refusals belong to one link. Left over from an earlier one, they would let a
  // stray completion pass as an answer.
  outstanding_tags_.clear();
  body_fetch_tags_.clear();
  large_answer_tags_.clear();
  refused_oversized_response_ = false;
  refused_excess_response_ = false;
  // Must precede open_channels: the server's greeting may be read as soon as the reader starts,
  // and UNCONNECTED has no transition for received data.
  issue(E::CONNECTED);
  notify_connected();
  std::optional<Glib::Error> failure;
  try {
    co_await open_channels();
  } catch (const Glib::Error& err) {
    failure = err;
  }
  if (failure) {
    try {
      ios_->close();
    } catch (const Glib::Error&) {
    }
    issue(E::DISCONNECTED);
    cx_.reset();
    ios_.reset();
    notify_receive_failure(*failure);
    throw *failure;
  }
}

// Swaps the channels from the plain stream to a TLS one. The command itself must have been sent
// and answered before; this does the handshake and what follows it.
Halcyra::Task<void> ClientConnection::starttls_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!cx_)
    throw_error(Error::NOT_SUPPORTED,
                Halcyra::format("[%s] Unable to enable TLS: no connection", to_string().c_str()));
  if (G_IS_TLS_CLIENT_CONNECTION(cx_->gobj())) {
    HLOG_DEBUG("[%s] Already TLS connection", to_string().c_str());
    co_return;
  }
  // The STARTTLS command's own flush can still be finishing on the stream when its answer has been
  // read: the handshake waits for it, and nothing else is written until the channels are back.
  cancel_flush_timer();
  int token = co_await send_mutex_->claim_async();
  try {
    co_await close_channels();
    // A disconnect while the channels closed has let go of the stream.
    if (!cx_)
      throw_error(Error::NOT_CONNECTED,
                  Halcyra::format("[%s] Unable to enable TLS: disconnected meanwhile", to_string().c_str()));
    // The handshake needs the raw connection, which cx_ keeps holding. Afterwards only ios_ points
    // to the TLS stream, so addresses and socket calls still go through cx_.
    Glib::RefPtr<Gio::IOStream> plain = cx_;
    auto tls = co_await endpoint_->starttls_handshake_async(plain, cancellable);
    ios_ = tls;
    co_await open_channels();
  } catch (...) {
    send_mutex_->release(token);
    throw;
  }
  send_mutex_->release(token);
}

// Closes the link in order: timers, channels, stream, then the DISCONNECTED event and the signals.
// A close error is reported through a signal and does not keep the connection from counting as
// disconnected.
Halcyra::Task<void> ClientConnection::disconnect_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!cx_) co_return;
  // Both pointers are emptied before the first wait. A second call then returns at once, new sends
  // are refused, and the destructor finds no stream to close again.
  auto close_me = std::move(ios_);
  cx_.reset();
  cancel_flush_timer();
  cancel_cmd_timer();
  timed_commands_ = 0;
  co_await close_channels();
  outstanding_tags_.clear();
  body_fetch_tags_.clear();
  large_answer_tags_.clear();
  starttls_tag_.reset();
  HLOG_DEBUG("[%s] Disconnecting...", to_string().c_str());
  std::optional<Glib::Error> close_err;
  try {
    Halcyra::Task<void> closing = close_stream_async(close_me, cancellable);
    co_await std::move(closing);
    HLOG_DEBUG("[%s] Disconnected", to_string().c_str());
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("[%s] Error disconnecting: %s", to_string().c_str(), err.what().c_str());
    close_err = err;
  }
  // Issued after the stream is closed, so until then the machine still shows its earlier state and
  // the null cx_ and ser_ are what hold back senders.
  issue(E::DISCONNECTED);
  if (close_err) {
    close_error_.emit(*close_err);
    NET_DEBUG("[%s] close error: %s", to_string().c_str(), close_err->what().c_str());
  }
  notify_disconnected();
}

// Puts a converter such as compression into the writer. It belongs to the present channels and
// goes with them; false means there is no writer or the writer did not take it.
bool ClientConnection::install_send_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  if (!ser_) {
    HLOG_CRITICAL("[%s] Unable to install send converter: no connection", to_string().c_str());
    return false;
  }
  return ser_->install_converter(converter);
}

bool ClientConnection::install_recv_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  if (!des_) {
    HLOG_CRITICAL("[%s] Unable to install receive converter: no connection", to_string().c_str());
    return false;
  }
  return des_->install_converter(converter);
}

// Sending.

Halcyra::Task<void> ClientConnection::send_async(std::shared_ptr<Command> cmd,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!cx_) throw_error(Error::NOT_CONNECTED, Halcyra::format("Not connected to %s", to_string().c_str()));
  int token = co_await send_mutex_->claim_async(cancellable);
  try {
    co_await wait_for_idle_answer(cancellable);
  } catch (...) {
    send_mutex_->release(token);
    throw;
  }
  Proceed params;
  // This has to come before the command is serialized: in IDLE the transition itself queues DONE,
  // which must stand ahead of the command on the wire.
  issue(E::SEND, &params);
  if (!params.proceed) {
    HLOG_DEBUG("[%s] Send async not allowed", to_string().c_str());
    send_mutex_->release(token);
    throw_error(Error::NOT_CONNECTED,
                Halcyra::format("Send not allowed: connection in %s state", state_to_string(get_state())));
  }
  // Numbered while the mutex is held, so tags follow the order in which commands are written.
  cmd->assign_tag(generate_tag());
  // Outstanding from now on: only a command handed to the writer can be answered.
  const std::string tag_text = cmd->get_tag()->get_ascii();
  outstanding_tags_.insert(tag_text);
  if (fetches_body(*cmd)) body_fetch_tags_.insert(tag_text);
  if (answers_large(*cmd)) {
    const auto* fetch = dynamic_cast<const FetchCommand*>(cmd.get());
    // A fetch gives its own bound, if it knows one. A search has none, so it leaves the reader
    // without a response bound until it is answered.
    large_answer_tags_[tag_text] = fetch ? fetch->get_answer_bound() : std::nullopt;
    update_response_bound();
  }
  if (cmd->has_name("starttls")) starttls_tag_ = tag_text;
  ++timed_commands_;
  // A timer already running is left alone, so one more command does not by itself give a silent
  // server more time.
  if (!cmd_timer_id_) start_cmd_timer();
  std::optional<Glib::Error> failure;
  // A disconnect may have closed the channels while this send waited for the mutex, before the
  // machine was told of it.
  if (!ser_) {
    failure = make_error(Error::NOT_CONNECTED, Halcyra::format("Send not allowed: connection in %s state",
                                                               state_to_string(get_state())));
  } else {
    try {
      cmd->serialize(*ser_, cmd->get_tag());
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("[%s] Error serializing command: %s", to_string().c_str(), err.what().c_str());
      failure = err;
    }
  }
  send_mutex_->release(token);
  if (failure) {
    // A command that failed to serialize gets no answer, so its tag must go; left in
    // outstanding_tags_ it would keep the connection from ever entering IDLE.
    outstanding_tags_.erase(tag_text);
    body_fetch_tags_.erase(tag_text);
    if (large_answer_tags_.erase(tag_text)) update_response_bound();
    notify_send_failure(*failure);
    throw *failure;
  }
  // Each send pushes the flush back, so commands sent in a quick row go out together in one write.
  restart_flush_timer();
  notify_sent_command(cmd);
}

// RFC 2177: DONE answers the server's go-ahead for IDLE, so it waits for that. Written at once behind an
// IDLE the server has not read yet, the DONE and the next command reach it in one read with the IDLE,
// which Dovecot 2.3 does not survive (it ends the session in a COPY sent so). A server that never
// answers leaves the wait after the command time-out, and DONE goes out all the same.
Halcyra::Task<void> ClientConnection::wait_for_idle_answer(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (get_state() != State::IDLING) co_return;
  // One cancellable ends the wait for two reasons, the time-out and the caller's cancellation. The
  // two are told apart afterwards by looking at the caller's own.
  auto expired = Gio::Cancellable::create();
  auto timer = Scheduler::after_msec(
      Halcyra::scaled_ms(uint64_t(command_timeout_sec_) * 1000),
      [expired] {
        expired->cancel();
        return false;
      },
      G_PRIORITY_DEFAULT);
  const gulong linked = cancellable ? cancellable->connect([expired] { expired->cancel(); }) : 0;
  // The error is kept instead of thrown at once, so that the timer and the link to the caller's
  // cancellable are undone on every path.
  std::exception_ptr failure;
  try {
    while (get_state() == State::IDLING) co_await idle_notifier_->wait_async(expired);
  } catch (const Glib::Error&) {
    // The caller's cancellation goes on; the time-out only ends the wait.
    if (!expired->is_cancelled() || (cancellable && cancellable->is_cancelled()))
      failure = std::current_exception();
  }
  timer->cancel();
  if (linked) cancellable->disconnect(linked);
  if (failure) std::rethrow_exception(failure);
}

// Starts the waiting period anew, replacing a timer already running. The timer holds a weak
// pointer, so a pending flush does not keep a released connection alive.
void ClientConnection::restart_flush_timer() {
  cancel_flush_timer();
  std::weak_ptr<ClientConnection> weak = weak_from_this();
  flush_timer_ = Scheduler::after_msec(
      FLUSH_TIMEOUT_MSEC,
      [weak] {
        if (auto self = weak.lock()) {
          self->flush_timer_.reset();
          Halcyra::spawn(do_flush(self), "imap-flush");
        }
        return false;
      },
      FLUSH_PRIORITY);
}

// Stops a flush that has not begun; one already running goes on under send_mutex_.
void ClientConnection::cancel_flush_timer() {
  if (flush_timer_) flush_timer_->cancel();
  flush_timer_.reset();
}

// Takes the connection by value, so the coroutine itself keeps it alive across its waits. It holds
// send_mutex_ from start to end: a command serialized meanwhile could otherwise mix with one
// stopped at a literal.
Halcyra::Task<void> ClientConnection::do_flush(std::shared_ptr<ClientConnection> self) {
  int token = co_await self->send_mutex_->claim_async();
  try {
    bool synchronized = false;
    while (self->ser_) {
      // Set before the flush writes anything, so that an answer arriving during the write can be
      // matched to the command whose literal is announced. The two records of an early answer are
      // cleared for the same round.
      self->synchronize_tag_ = self->ser_->next_synchronized_message();
      self->synchronization_status_response_.reset();
      self->early_go_ahead_ = false;
      auto ser = self->ser_;
      auto tag = co_await ser->flush_async(synchronized);
      synchronized = false;
      // No tag means the queue was written to its end. A tag names the command whose literal waits
      // for the server's go-ahead.
      if (!tag) break;
      if (self->synchronization_status_response_) {
        HLOG_DEBUG("[%s]: Command continuation refused before synchronizing: %s", self->to_string().c_str(),
                   self->synchronization_status_response_->to_string().c_str());
        if (self->ser_) self->ser_->drop_queued_message();
        continue;
      }
      // The go-ahead is already here, and waiting for another would last for ever. The next round
      // passes synchronized = true, so the writer continues with the literal.
      if (self->early_go_ahead_) {
        HLOG_DEBUG("[%s] Command continuation received before synchronizing", self->to_string().c_str());
        synchronized = true;
        continue;
      }
      Proceed params;
      self->issue(E::SYNCHRONIZE, &params);
      if (!params.proceed) {
        HLOG_DEBUG("[%s] Unable to synchronize, exiting do_flush_async", self->to_string().c_str());
        self->send_mutex_->release(token);
        co_return;
      }
      // Waking up proves nothing by itself, as the notifier also fires on entering IDLE and on
      // disconnecting; the state is looked at again each time.
      while (self->is_in_idle(true)) {
        HLOG_DEBUG("[%s] Waiting to exit IDLE for synchronization...", self->to_string().c_str());
        co_await self->idle_notifier_->wait_async();
        HLOG_DEBUG("[%s] Finished waiting to exit IDLE for synchronization", self->to_string().c_str());
      }
      HLOG_DEBUG("[%s] Synchronizing...", self->to_string().c_str());
      auto notifier = self->synchronized_notifier_;
      co_await notifier->wait_async();
      // Reset after use, or the next literal's wait would return at once on this go-ahead.
      notifier->reset();
      // close_channels wakes this wait as well, and then there is no writer left to go on with.
      if (!self->ser_) break;
      if (self->synchronization_status_response_) {
        HLOG_DEBUG("[%s]: Failed to synchronize command continuation: %s", self->to_string().c_str(),
                   self->synchronization_status_response_->to_string().c_str());
        // Only the refused command is dropped: the commands queued behind it are still written and
        // answered.
        if (self->ser_) self->ser_->drop_queued_message();
      } else {
        HLOG_DEBUG("[%s] Synchronized, ready to continue", self->to_string().c_str());
        synchronized = true;
      }
    }
    // Cleared so that a later continuation, such as the one for IDLE, is not taken for a literal's
    // go-ahead.
    self->synchronize_tag_.reset();
    self->synchronization_status_response_.reset();
    Proceed params;
    // SEND_IDLE is issued last in the condition because a granted request already moves the
    // machine to IDLING. Asked any earlier, it could leave the machine there with no IDLE written.
    if (self->ser_ && self->idle_when_quiet_ && self->outstanding_tags_.empty() &&
        (self->issue(E::SEND_IDLE, &params), params.proceed)) {
      auto idle = IdleCommand::create();
      auto tag = self->generate_tag();
      idle->assign_tag(tag);
      // IDLE is tracked here and not in outstanding_tags_, nor does it start the command timer: it
      // may stay unanswered as long as the server is quiet.
      self->idle_tags_.push_back(tag);
      NET_DEBUG("[%s] Initiating IDLE: %s", self->to_string().c_str(), idle->to_string().c_str());
      idle->serialize(*self->ser_, tag);
      auto ser = self->ser_;
      auto sync = co_await ser->flush_async(false);
      // IDLE carries no literal, so the writer has nothing to stop for.
      if (sync) HLOG_FATAL("assertion failed: (synchronize_tag == null)");
    }
  } catch (const Glib::Error& err) {
    self->notify_send_failure(err);
  }
  self->send_mutex_->release(token);
}

// Command timer.

// One timer covers all timed commands and measures silence: received bytes only move its deadline, so
// a busy stream does not make and drop a main-loop source per line.
void ClientConnection::start_cmd_timer() {
  cancel_cmd_timer();
  cmd_deadline_us_ =
      g_get_monotonic_time() + gint64(Halcyra::scaled_ms(uint64_t(command_timeout_sec_) * 1000)) * 1000;
  arm_cmd_timer(Halcyra::scaled_ms(uint64_t(command_timeout_sec_) * 1000));
}

// When the source fires it compares the clock with the deadline. With a 60-second time-out and
// bytes received at 40 seconds, the deadline is at 100; the source fires at 60, finds 40 seconds
// left and arms itself for those.
void ClientConnection::arm_cmd_timer(unsigned ms) {
  // The heap copy belongs to the source: the destroy callback deletes it whether the source fires
  // or is removed.
  auto* weak = new std::weak_ptr<ClientConnection>(weak_from_this());
  cmd_timer_id_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<ClientConnection>*>(data)->lock();
        if (!self) return G_SOURCE_REMOVE;
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; removing it
        // again later could hit a source that is not ours.
        self->cmd_timer_id_ = 0;
        gint64 left_us = self->cmd_deadline_us_ - g_get_monotonic_time();
        // The send queue is looked at when time has run out, before giving up. Up to 1000
        // microseconds count as run out, since the source works in whole milliseconds.
        if (left_us <= 1000 && self->send_queue_drained()) {
          self->restart_cmd_deadline();
          left_us = self->cmd_deadline_us_ - g_get_monotonic_time();
        }
        if (left_us > 1000)
          self->arm_cmd_timer(unsigned(left_us / 1000));
        else
          self->on_cmd_timeout();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<ClientConnection>*>(data); });
}

// Does nothing without a running timer, so data arriving during IDLE does not start one.
void ClientConnection::restart_cmd_timer() {
  if (cmd_timer_id_) restart_cmd_deadline();
}

void ClientConnection::restart_cmd_deadline() {
  cmd_deadline_us_ =
      g_get_monotonic_time() + gint64(Halcyra::scaled_ms(uint64_t(command_timeout_sec_) * 1000)) * 1000;
}

// Asks the kernel how many written bytes the socket still holds. No value means that it could not
// be told, which is different from an empty queue.
std::optional<int> ClientConnection::send_queue_bytes() const {
  if (!cx_) return std::nullopt;
  auto socket = cx_->get_socket();
  int queued = 0;
  if (!socket || ioctl(socket->get_fd(), SIOCOUTQ, &queued) != 0) return std::nullopt;
  return queued;
}

// What the kernel still holds of what was written, compared with the last look: bytes that left the
// machine since are progress too. The socket's buffer can take several megabytes at once, which a
// slow uplink takes longer than the time-out to carry.
bool ClientConnection::send_queue_drained() {
  const auto queued = send_queue_bytes();
  // 500,000 bytes at the last look and 300,000 now is progress; 300,000 both times is not. An
  // empty queue is not either, as then the silence is the server's, and a first look has nothing
  // to compare with.
  const bool drained = queued && *queued > 0 && last_send_queue_ && *queued < *last_send_queue_;
  last_send_queue_ = queued;
  return drained;
}

// A write enlarges the queue, so the amount is noted again here; the next look then measures what
// has left since this write.
void ClientConnection::on_bytes_sent(size_t) {
  last_send_queue_ = send_queue_bytes();
  restart_cmd_timer();
}

// The id is zeroed because start and restart read it as the sign that a timer is running.
void ClientConnection::cancel_cmd_timer() {
  if (cmd_timer_id_) g_source_remove(cmd_timer_id_);
  cmd_timer_id_ = 0;
}

// GIO's graceful disconnect waits for the peer to close its side, which a silent or misbehaving
// server may not do.
void ClientConnection::drop_graceful_disconnect() {
  if (auto tcp = Glib::RefPtr<Gio::TcpConnection>::cast_dynamic(cx_)) tcp->set_graceful_disconnect(false);
}

// The commands in flight are given up and sent again on another connection: what of them still waits
// in the socket must not reach the server after all when the link comes back (an APPEND whose literal
// arrived whole would store its message twice). Closing then resets the connection instead.
void ClientConnection::discard_unsent_at_close() {
  if (!cx_ || !cx_->get_socket()) return;
  // Linger switched on with zero seconds makes close() throw away the unsent data and reset the
  // connection.
  const linger reset{1, 0};
  setsockopt(cx_->get_socket()->get_fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// Reports the time-out and prepares the socket for a hard close, but does not close it: that is
// left to whoever listens to the failure.
void ClientConnection::on_cmd_timeout() {
  auto self = shared_from_this();
  HLOG_DEBUG("[%s] on_cmd_timeout", to_string().c_str());
  drop_graceful_disconnect();
  discard_unsent_at_close();
  // The commands are given up, so the count starts again at zero; deliver_status_response copes
  // with completions that still arrive.
  timed_commands_ = 0;
  notify_receive_failure(make_error(
      Error::TIMED_OUT, Halcyra::format("No response to command(s) after %u seconds", command_timeout_sec_)));
}

// Receiving.

void ClientConnection::on_parameters_ready(std::shared_ptr<RootParameters> root) {
  // Listeners may release the connection while it reports; it lives until the report is done.
  auto self = shared_from_this();
  std::shared_ptr<ServerResponse> response;
  try {
    // Parsing failures of our own error domain are reported as a bad response and the connection
    // goes on with the next line; other errors are logged as critical.
    response = ServerResponse::migrate_from_server(*root);
  } catch (const Glib::Error& err) {
    if (is_error(err)) {
      received_bad_response_.emit(root, err);
      NET_DEBUG("[%s] recv bad response %s: %s", to_string().c_str(), root->to_string().c_str(),
                err.what().c_str());
    } else {
      HLOG_CRITICAL("file %s: line %d: uncaught error: %s (%s, %d)", __FILE__, __LINE__, err.what().c_str(),
                    g_quark_to_string(err.domain()), err.code());
    }
    return;
  }
  Received received;
  if ((received.status = std::dynamic_pointer_cast<StatusResponse>(response))) {
    // A completion for an unknown tag stops here, before the machine could take it for the end of
    // an IDLE or of a literal's wait.
    if (received.status->get_is_completion() && !accept_completion(received.status)) return;
    issue(E::RECVD_STATUS_RESPONSE, &received);
  } else if ((received.data = std::dynamic_pointer_cast<ServerData>(response))) {
    issue(E::RECVD_SERVER_DATA, &received);
  } else if ((received.continuation = std::dynamic_pointer_cast<ContinuationResponse>(response))) {
    issue(E::RECVD_CONTINUATION_RESPONSE, &received);
  } else {
    HLOG_FATAL("[%s] Unknown server response of type %s", to_string().c_str(), response->get_type_name());
  }
}

// Settles a completion's tag in all the lists that hold it. The first answer removes the tag, so a
// second one with the same tag is dropped.
bool ClientConnection::accept_completion(const std::shared_ptr<StatusResponse>& response) {
  const std::string& tag = response->get_tag()->get_ascii();
  bool idle =
      std::any_of(idle_tags_.begin(), idle_tags_.end(), [&](const auto& t) { return t->get_ascii() == tag; });
  body_fetch_tags_.erase(tag);
  if (large_answer_tags_.erase(tag)) update_response_bound();
  // IDLE tags are not in outstanding_tags_, so they are let through first; on_idle_status_response
  // removes them from their own list.
  if (!idle && !outstanding_tags_.erase(tag)) {
    // A reply to nothing we sent (injected, or for a tag the server guessed) must not complete the
    // command that gets that tag later.
    auto err = make_error(Error::SERVER_ERROR, Halcyra::format("No command %s outstanding on %s", tag.c_str(),
                                                               to_string().c_str()));
    HLOG_WARNING("[%s] Dropping tagged response: %s", to_string().c_str(), err.what().c_str());
    received_bad_response_.emit(response, err);
    return false;
  }
  if (starttls_tag_ && *starttls_tag_ == tag) {
    starttls_tag_.reset();
    // RFC 3501 6.2.1: TLS starts right after this line; what came in clear behind it is not the
    // server's word (an attacker's injection would otherwise answer the commands sent over TLS).
    if (response->get_status() == Status::OK && des_) des_->hold();
  }
  return true;
}

// Any bytes count as a sign of life, also those in the middle of a long literal, so a slow
// download does not time out between lines.
void ClientConnection::on_bytes_received(unsigned long count) {
  auto self = shared_from_this();
  restart_cmd_timer();
  received_bytes_.emit(count);
}

void ClientConnection::on_eos() {
  auto self = shared_from_this();
  recv_closed_.emit();
  NET_DEBUG("[%s] recv closed", to_string().c_str());
}

void ClientConnection::deliver_status_response(const std::shared_ptr<StatusResponse>& response) {
  if (response->get_is_completion()) {
    // The count may already be zero after a time-out or a disconnect, and a late completion must
    // not take it below. Otherwise three commands need three completions before the timer stops.
    if (timed_commands_ == 0) {
      cancel_cmd_timer();
    } else if (--timed_commands_ == 0) {
      cancel_cmd_timer();
    }
  }
  notify_received_status_response(response);
}

// Default handlers.

void ClientConnection::notify_connected() {
  connected_.emit();
  NET_DEBUG("[%s] connected to %s", to_string().c_str(), endpoint_->to_string().c_str());
}

void ClientConnection::notify_disconnected() {
  disconnected_.emit();
  NET_DEBUG("[%s] disconnected from %s", to_string().c_str(), endpoint_->to_string().c_str());
}

void ClientConnection::notify_sent_command(const std::shared_ptr<Command>& cmd) {
  sent_command_.emit(cmd);
  // The command's own text form hides a LOGIN's password.
  NET_DEBUG("[%s S] %s", to_string().c_str(), cmd->to_string().c_str());
}

// Also wakes those waiting on the IDLE state: a send waiting for the go-ahead and a flush waiting
// for IDLE to end. Both look at the state again themselves.
void ClientConnection::notify_in_idle(bool idling) {
  in_idle_.emit(idling);
  NET_DEBUG("[%s] in idle: %s", to_string().c_str(), idling ? "true" : "false");
  idle_notifier_->blind_notify();
}

void ClientConnection::notify_received_status_response(const std::shared_ptr<StatusResponse>& response) {
  received_status_response_.emit(response);
  NET_DEBUG("[%s R] %s", to_string().c_str(), response->to_string().c_str());
  // With the last command answered, the flush timer is what leads back to IDLE; do_flush checks
  // whether idling is allowed and whether a new command came in between.
  if (response->get_is_completion() && outstanding_tags_.empty()) restart_flush_timer();
}

void ClientConnection::notify_send_failure(const Glib::Error& err) {
  auto self = shared_from_this();
  send_failure_.emit(err);
  NET_DEBUG("[%s] send failure: %s", to_string().c_str(), err.what().c_str());
}

void ClientConnection::notify_receive_failure(const Glib::Error& err) {
  auto self = shared_from_this();
  receive_failure_.emit(err);
  NET_DEBUG("[%s] recv failure: %s", to_string().c_str(), err.what().c_str());
}

// Transitions.

unsigned ClientConnection::on_bad_transition(unsigned state, unsigned event) {
  HLOG_WARNING("[%s] Bad cx state transition %s", to_string().c_str(),
               fsm_->get_event_issued_string(state, event).c_str());
  return state;
}

// Ends an IDLE by queueing DONE ahead of the command whose send issued the event. The bytes leave
// with the next flush.
unsigned ClientConnection::on_idle_send(unsigned state, void* user) {
  NET_DEBUG("[%s] Closing IDLE", to_string().c_str());
  // Without a writer the request is left ungranted, so send_async throws instead of queueing a
  // command behind an IDLE that was not ended.
  if (!ser_) {
    HLOG_DEBUG("[%s] Unable to close IDLE: no serializer", to_string().c_str());
    return state;
  }
  NET_DEBUG("[%s S] %s", to_string().c_str(), "DONE");
  ser_->push_unquoted_string("DONE");
  ser_->push_eol();
  ser_->push_end_of_message();
  // Notes that an IDLE was ended and not yet answered, so that a go-ahead arriving late is not
  // taken for a new IDLE's.
  ++pending_done_count_;
  // From IDLING there is nothing to announce, as listeners were not told that IDLE had begun.
  if (state == st(S::IDLE)) post([this] { notify_in_idle(false); });
  static_cast<Proceed*>(user)->proceed = true;
  return st(S::DEIDLING);
}

// Handles completions while an IDLE is open or ending. Other commands' answers are delivered as
// usual; an IDLE's own answer stays internal, since it was not counted among the timed commands.
unsigned ClientConnection::on_idle_status_response(unsigned state, void* user) {
  auto response = static_cast<Received*>(user)->status;
  auto it = std::find_if(idle_tags_.begin(), idle_tags_.end(), [&](const auto& t) {
    return response->get_tag() && t->equal_to(*response->get_tag());
  });
  if (it == idle_tags_.end()) {
    post([this, response] { deliver_status_response(response); });
    return state;
  }
  idle_tags_.erase(it);
  if (response->get_status() == Status::OK)
    NET_DEBUG("[%s] Leaving IDLE (%d outstanding): %s", to_string().c_str(), int(idle_tags_.size()),
              response->to_string().c_str());
  else {
    NET_DEBUG("[%s] Unable to enter IDLE (%d outstanding): %s", to_string().c_str(), int(idle_tags_.size()),
              response->to_string().c_str());
    // Asking again at the next quiet moment would send IDLE every flush period; the owner allows it
    // anew (a new selection).
    idle_when_quiet_ = false;
  }
  pending_done_count_ = std::max(0, pending_done_count_ - 1);
  // A new IDLE can be sent before the old one's completion arrives. With a005 and a007 both
  // listed, the answer to a005 leaves a007, and the state stays with the newer IDLE.
  if (!idle_tags_.empty()) return state;
  if (state == st(S::IDLE)) post([this] { notify_in_idle(false); });
  // An IDLE ended without its go-ahead (refused): a send waiting for that goes on.
  if (state == st(S::IDLING)) idle_notifier_->blind_notify();
  if (idle_when_quiet_) restart_flush_timer();
  // A flush asked to synchronize during IDLE; now that the last IDLE is over, the next
  // continuation belongs to its literal.
  if (synchronize_after_idle_) {
    synchronize_after_idle_ = false;
    return st(S::SYNCHRONIZING);
  }
  return st(S::CONNECTED);
}

// A completion bearing the waiting command's tag means the server refused its literal. The
// response is stored before the flush is woken, because do_flush tells a refusal from a go-ahead
// by it. Completions of other commands pass through and the wait goes on.
unsigned ClientConnection::on_synchronize_status_response(unsigned state, void* user) {
  auto response = static_cast<Received*>(user)->status;
  if (synchronize_tag_ && response->get_tag() && synchronize_tag_->equal_to(*response->get_tag())) {
    HLOG_DEBUG("[%s] Command continuation rejected: %s", to_string().c_str(), response->to_string().c_str());
    synchronization_status_response_ = response;
    synchronized_notifier_->blind_notify();
    // The refusal is the command's completion: its waiter gets the server's answer.
    post([this, response] { deliver_status_response(response); });
    return st(S::CONNECTED);
  }
  post([this, response] { deliver_status_response(response); });
  return state;
}

unsigned ClientConnection::on_synchronize_continuation(unsigned, void* user) {
  auto cont = static_cast<Received*>(user)->continuation;
  if (synchronize_tag_)
    HLOG_DEBUG("[%s] Command continuation received for %s: %s", to_string().c_str(),
               synchronize_tag_->to_string().c_str(), cont->to_string().c_str());
  else
    HLOG_DEBUG("[%s] Bad command continuation received: %s", to_string().c_str(), cont->to_string().c_str());
  // An empty status is how do_flush recognises a go-ahead, so it is cleared before the wake-up.
  synchronization_status_response_.reset();
  synchronized_notifier_->blind_notify();
  return st(S::CONNECTED);
}

// The go-ahead for IDLE moves the machine to IDLE and tells the listeners.
unsigned ClientConnection::on_idling_deidling_continuation(unsigned state, void* user) {
  NET_DEBUG("[%s R] %s", to_string().c_str(),
            static_cast<Received*>(user)->continuation->to_string().c_str());
  // This go-ahead belongs to an IDLE for which DONE is already queued; going back to IDLE would
  // show a state that is about to end.
  if (state == st(S::DEIDLING) && pending_done_count_ > 0) return state;
  post([this] { notify_in_idle(true); });
  return st(S::IDLE);
}

}  // namespace Mirel::Imap
