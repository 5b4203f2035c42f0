/*
 * Runs one IMAP connection from greeting to logout as a table-driven state machine with
 * asynchronous operations on top. An operation issues an event together with its command, and a
 * handler either refuses it by filling in an error or lets it go and picks the next state; only
 * then is the command written. Incoming responses become events too: they move the state first,
 * then are stored by tag and wake the coroutine waiting for that tag. Handlers don't emit signals
 * or close connections themselves but queue such work to run after the transition. A session
 * connects at most once, because no handler leads back to UNCONNECTED; connecting again needs a
 * new object.
 */
#include "mail/engine/imap/transport/client-session.h"

#include <gio/gio.h>
#include <giomm/error.h>
#include <giomm/inetsocketaddress.h>
#include <giomm/zlibcompressor.h>
#include <giomm/zlibdecompressor.h>

#include <algorithm>
#include <atomic>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/capability-command.h"
#include "mail/engine/imap/command/close-command.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/compress-command.h"
#include "mail/engine/imap/command/examine-command.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/login-command.h"
#include "mail/engine/imap/command/logout-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/noop-command.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/command/select-command.h"
#include "mail/engine/imap/command/starttls-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/response-code-type.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/nonblocking/batch.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "mail/engine/state/machine.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

using S = ClientSession::State;
using E = ClientSession::Event;
using Reason = ClientSession::DisconnectReason;

// The state machine works with plain unsigned numbers, so states and events pass through st() and
// ev() on the way in and are cast back to the enums on the way out.
constexpr unsigned st(S s) { return static_cast<unsigned>(s); }
constexpr unsigned ev(E e) { return static_cast<unsigned>(e); }

// The lower-case form is the command name, used to build the command and to recognise it in
// on_close_mailbox; the upper-case form below is the capability the server must announce before
// close_mailbox_async uses it.
constexpr const char* UNSELECT = "unselect";
constexpr const char* UNSELECT_CAPABILITY = "UNSELECT";
constexpr const char* LOGINDISABLED = "LOGINDISABLED";

// Raised in the constructor and lowered in the destructor, so live_count() tells how many session
// objects still exist, whether connected or not.
std::atomic<int> live_sessions{0};

const char* bool_text(bool b) { return b ? "true" : "false"; }

// Tells whether the response carries the named response code. A response without a code, and one
// whose code type can't be read, both count as not having it, so callers need no error handling of
// their own.
bool has_code(const StatusResponse& response, const char* name) {
  auto code = response.get_response_code();
  if (!code) return false;
  try {
    auto type = code->get_response_code_type();
    return type && type->is_value(name);
  } catch (const Glib::Error&) {
    return false;
  }
}

}  // namespace

// The table is indexed by the numeric value of the state, so its order has to follow the enum; a
// state added in the middle of one and not the other would shift every later name. A value beyond
// COUNT is clamped and prints as the COUNT entry instead of reading past the array.
const char* ClientSession::state_to_string(State state) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_SESSION_STATE_UNCONNECTED",     "MIREL_IMAP_CLIENT_SESSION_STATE_NOAUTH",
      "MIREL_IMAP_CLIENT_SESSION_STATE_AUTHORIZED",      "MIREL_IMAP_CLIENT_SESSION_STATE_SELECTED",
      "MIREL_IMAP_CLIENT_SESSION_STATE_LOGGED_OUT",      "MIREL_IMAP_CLIENT_SESSION_STATE_CONNECTING",
      "MIREL_IMAP_CLIENT_SESSION_STATE_AUTHORIZING",     "MIREL_IMAP_CLIENT_SESSION_STATE_SELECTING",
      "MIREL_IMAP_CLIENT_SESSION_STATE_CLOSING_MAILBOX", "MIREL_IMAP_CLIENT_SESSION_STATE_LOGGING_OUT",
      "MIREL_IMAP_CLIENT_SESSION_STATE_BROKEN",          "MIREL_IMAP_CLIENT_SESSION_STATE_COUNT",
  };
  return names[std::min(st(state), st(S::COUNT))];
}

// Indexed by the numeric event value and clamped at COUNT, under the same ordering rule as
// state_to_string.
const char* ClientSession::event_to_string(Event event) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_SESSION_EVENT_CONNECT",         "MIREL_IMAP_CLIENT_SESSION_EVENT_LOGIN",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_SEND_CMD",        "MIREL_IMAP_CLIENT_SESSION_EVENT_SELECT",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_CLOSE_MAILBOX",   "MIREL_IMAP_CLIENT_SESSION_EVENT_LOGOUT",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_DISCONNECT",      "MIREL_IMAP_CLIENT_SESSION_EVENT_CONNECTED",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_DISCONNECTED",    "MIREL_IMAP_CLIENT_SESSION_EVENT_RECV_STATUS",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_RECV_COMPLETION", "MIREL_IMAP_CLIENT_SESSION_EVENT_RECV_ERROR",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_SEND_ERROR",      "MIREL_IMAP_CLIENT_SESSION_EVENT_TIMEOUT",
      "MIREL_IMAP_CLIENT_SESSION_EVENT_COUNT",
  };
  return names[std::min(ev(event), ev(E::COUNT))];
}

const char* ClientSession::protocol_state_to_string(ProtocolState state) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_UNCONNECTED",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_CONNECTING",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_UNAUTHORIZED",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_AUTHORIZING",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_AUTHORIZED",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_SELECTING",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_SELECTED",
      "MIREL_IMAP_CLIENT_SESSION_PROTOCOL_STATE_CLOSING_MAILBOX",
  };
  // There is no COUNT entry here, so the clamp is the last index, 7: a value of 9 would print as
  // CLOSING_MAILBOX. Adding a protocol state means extending the table and raising this number
  // together.
  return names[std::min(unsigned(state), 7u)];
}

const char* ClientSession::disconnect_reason_to_string(DisconnectReason reason) {
  static const char* const names[] = {
      "MIREL_IMAP_CLIENT_SESSION_DISCONNECT_REASON_LOCAL_CLOSE",
      "MIREL_IMAP_CLIENT_SESSION_DISCONNECT_REASON_LOCAL_ERROR",
      "MIREL_IMAP_CLIENT_SESSION_DISCONNECT_REASON_REMOTE_CLOSE",
      "MIREL_IMAP_CLIENT_SESSION_DISCONNECT_REASON_REMOTE_ERROR",
  };
  // Index 3 is the last entry, so an out-of-range reason prints as REMOTE_ERROR.
  return names[std::min(unsigned(reason), 3u)];
}

bool ClientSession::disconnect_reason_is_error(DisconnectReason reason) {
  return reason == Reason::LOCAL_ERROR || reason == Reason::REMOTE_ERROR;
}

bool ClientSession::disconnect_reason_is_remote(DisconnectReason reason) {
  return reason == Reason::REMOTE_CLOSE || reason == Reason::REMOTE_ERROR;
}

int ClientSession::live_count() { return live_sessions.load(); }

// Sessions have to be held by a shared_ptr, since post() and the coroutines call
// shared_from_this(), which fails on an object owned any other way. A null endpoint is logged and
// gives a null session.
std::shared_ptr<ClientSession> ClientSession::create(std::shared_ptr<Endpoint> endpoint) {
  if (!endpoint) {
    HLOG_WARNING("MIREL_IS_ENDPOINT (endpoint)");
    return nullptr;
  }
  return std::shared_ptr<ClientSession>(new ClientSession(std::move(endpoint)));
}

// Starts with an empty capability set of revision 0, which later makes initiate_session_async and
// login_async ask the server for its list, and builds the transition table that decides what each
// event does in each state.
ClientSession::ClientSession(std::shared_ptr<Endpoint> endpoint)
    : capabilities_(Capabilities::create(0)), imap_endpoint_(std::move(endpoint)) {
  ++live_sessions;
  auto descriptor = ::Mirel::State::MachineDescriptor::create(
      "Mirel.Imap.ClientSession", st(S::UNCONNECTED), st(S::COUNT), ev(E::COUNT),
      [](unsigned s) { return std::string(state_to_string(S(s))); },
      [](unsigned e) { return std::string(event_to_string(E(e))); });
  // Wraps a member-function handler into the callback form the machine expects. The user pointer
  // is cast to Args without a check, so events must go in through issue(), which passes exactly
  // that type. The callback holds a plain this, not a shared_ptr, so the machine the session owns
  // doesn't keep the session alive in turn.
  auto h = [this](Handler handler) {
    return ::Mirel::State::Transition([this, handler](unsigned s, unsigned e, void* user,
                                                      const std::shared_ptr<BaseObject>&,
                                                      const Glib::Error* err) {
      return (this->*handler)(s, e, *static_cast<Args*>(user), err);
    });
  };
  struct Row {
    S state;
    E event;
    Handler handler;
  };
  using C = ClientSession;
  // One row for each handled pair of state and event. The table is static and shared by all
  // sessions, which works because it holds member-function pointers and no object. A pair left
  // out, such as SELECTED with TIMEOUT, ends in on_ignored_transition, which logs it and keeps the
  // state. When adding a state, give it rows for the command events as well: an ignored command
  // event sets no error, and most operations take a missing error as permission to send.
  static const Row rows[] = {
      {S::UNCONNECTED, E::CONNECT, &C::on_connect},
      {S::UNCONNECTED, E::LOGIN, &C::on_early_command},
      {S::UNCONNECTED, E::SEND_CMD, &C::on_early_command},
      {S::UNCONNECTED, E::SELECT, &C::on_early_command},
      {S::UNCONNECTED, E::CLOSE_MAILBOX, &C::on_early_command},
      {S::UNCONNECTED, E::LOGOUT, &C::on_early_command},
      {S::UNCONNECTED, E::DISCONNECT, &C::on_nop},

      {S::CONNECTING, E::CONNECT, &C::on_already_connected},
      {S::CONNECTING, E::LOGIN, &C::on_early_command},
      {S::CONNECTING, E::SEND_CMD, &C::on_early_command},
      {S::CONNECTING, E::SELECT, &C::on_early_command},
      {S::CONNECTING, E::CLOSE_MAILBOX, &C::on_early_command},
      {S::CONNECTING, E::LOGOUT, &C::on_early_command},
      {S::CONNECTING, E::DISCONNECT, &C::on_disconnect},
      {S::CONNECTING, E::CONNECTED, &C::on_connected},
      {S::CONNECTING, E::RECV_STATUS, &C::on_connecting_recv_status},
      {S::CONNECTING, E::RECV_COMPLETION, &C::on_dropped_response},
      {S::CONNECTING, E::SEND_ERROR, &C::on_connecting_send_recv_error},
      {S::CONNECTING, E::RECV_ERROR, &C::on_connecting_send_recv_error},
      {S::CONNECTING, E::TIMEOUT, &C::on_connecting_timeout},

      {S::NOAUTH, E::CONNECT, &C::on_already_connected},
      {S::NOAUTH, E::LOGIN, &C::on_login},
      {S::NOAUTH, E::SEND_CMD, &C::on_send_command},
      {S::NOAUTH, E::SELECT, &C::on_unauthenticated},
      {S::NOAUTH, E::CLOSE_MAILBOX, &C::on_unauthenticated},
      {S::NOAUTH, E::LOGOUT, &C::on_logout},
      {S::NOAUTH, E::DISCONNECT, &C::on_disconnect},
      {S::NOAUTH, E::RECV_STATUS, &C::on_recv_status},
      {S::NOAUTH, E::RECV_COMPLETION, &C::on_recv_status},
      {S::NOAUTH, E::SEND_ERROR, &C::on_send_error},
      {S::NOAUTH, E::RECV_ERROR, &C::on_recv_error},

      {S::AUTHORIZING, E::CONNECT, &C::on_already_connected},
      {S::AUTHORIZING, E::LOGIN, &C::on_logging_in},
      {S::AUTHORIZING, E::SEND_CMD, &C::on_unauthenticated},
      {S::AUTHORIZING, E::SELECT, &C::on_unauthenticated},
      {S::AUTHORIZING, E::CLOSE_MAILBOX, &C::on_unauthenticated},
      {S::AUTHORIZING, E::LOGOUT, &C::on_logout},
      {S::AUTHORIZING, E::DISCONNECT, &C::on_disconnect},
      {S::AUTHORIZING, E::RECV_STATUS, &C::on_recv_status},
      {S::AUTHORIZING, E::RECV_COMPLETION, &C::on_login_recv_completion},
      {S::AUTHORIZING, E::SEND_ERROR, &C::on_send_error},
      {S::AUTHORIZING, E::RECV_ERROR, &C::on_recv_error},

      {S::AUTHORIZED, E::CONNECT, &C::on_already_connected},
      {S::AUTHORIZED, E::LOGIN, &C::on_already_logged_in},
      {S::AUTHORIZED, E::SEND_CMD, &C::on_send_command},
      {S::AUTHORIZED, E::SELECT, &C::on_select},
      {S::AUTHORIZED, E::CLOSE_MAILBOX, &C::on_not_selected},
      {S::AUTHORIZED, E::LOGOUT, &C::on_logout},
      {S::AUTHORIZED, E::DISCONNECT, &C::on_disconnect},
      {S::AUTHORIZED, E::RECV_STATUS, &C::on_recv_status},
      {S::AUTHORIZED, E::RECV_COMPLETION, &C::on_recv_status},
      {S::AUTHORIZED, E::SEND_ERROR, &C::on_send_error},
      {S::AUTHORIZED, E::RECV_ERROR, &C::on_recv_error},

      {S::SELECTING, E::CONNECT, &C::on_already_connected},
      {S::SELECTING, E::LOGIN, &C::on_already_logged_in},
      {S::SELECTING, E::SEND_CMD, &C::on_send_command},
      {S::SELECTING, E::SELECT, &C::on_select},
      {S::SELECTING, E::CLOSE_MAILBOX, &C::on_close_mailbox},
      {S::SELECTING, E::LOGOUT, &C::on_logout},
      {S::SELECTING, E::DISCONNECT, &C::on_disconnect},
      {S::SELECTING, E::RECV_STATUS, &C::on_recv_status},
      {S::SELECTING, E::RECV_COMPLETION, &C::on_selecting_recv_completion},
      {S::SELECTING, E::SEND_ERROR, &C::on_send_error},
      {S::SELECTING, E::RECV_ERROR, &C::on_recv_error},

      {S::SELECTED, E::CONNECT, &C::on_already_connected},
      {S::SELECTED, E::LOGIN, &C::on_already_logged_in},
      {S::SELECTED, E::SEND_CMD, &C::on_send_command},
      {S::SELECTED, E::SELECT, &C::on_select},
      {S::SELECTED, E::CLOSE_MAILBOX, &C::on_close_mailbox},
      {S::SELECTED, E::LOGOUT, &C::on_logout},
      {S::SELECTED, E::DISCONNECT, &C::on_disconnect},
      {S::SELECTED, E::RECV_STATUS, &C::on_recv_status},
      {S::SELECTED, E::RECV_COMPLETION, &C::on_recv_status},
      {S::SELECTED, E::SEND_ERROR, &C::on_send_error},
      {S::SELECTED, E::RECV_ERROR, &C::on_recv_error},

      {S::CLOSING_MAILBOX, E::CONNECT, &C::on_already_connected},
      {S::CLOSING_MAILBOX, E::LOGIN, &C::on_already_logged_in},
      {S::CLOSING_MAILBOX, E::SEND_CMD, &C::on_send_command},
      {S::CLOSING_MAILBOX, E::SELECT, &C::on_select},
      {S::CLOSING_MAILBOX, E::CLOSE_MAILBOX, &C::on_not_selected},
      {S::CLOSING_MAILBOX, E::LOGOUT, &C::on_logout},
      {S::CLOSING_MAILBOX, E::DISCONNECT, &C::on_disconnect},
      {S::CLOSING_MAILBOX, E::RECV_STATUS, &C::on_recv_status},
      {S::CLOSING_MAILBOX, E::RECV_COMPLETION, &C::on_closing_recv_completion},
      {S::CLOSING_MAILBOX, E::SEND_ERROR, &C::on_send_error},
      {S::CLOSING_MAILBOX, E::RECV_ERROR, &C::on_recv_error},

      {S::LOGGING_OUT, E::CONNECT, &C::on_already_connected},
      {S::LOGGING_OUT, E::LOGIN, &C::on_already_logged_in},
      {S::LOGGING_OUT, E::SEND_CMD, &C::on_late_command},
      {S::LOGGING_OUT, E::SELECT, &C::on_late_command},
      {S::LOGGING_OUT, E::CLOSE_MAILBOX, &C::on_late_command},
      {S::LOGGING_OUT, E::LOGOUT, &C::on_nop},
      {S::LOGGING_OUT, E::DISCONNECT, &C::on_disconnect},
      {S::LOGGING_OUT, E::RECV_STATUS, &C::on_dropped_response},
      {S::LOGGING_OUT, E::RECV_COMPLETION, &C::on_logging_out_recv_completion},
      {S::LOGGING_OUT, E::RECV_ERROR, &C::on_recv_error},
      {S::LOGGING_OUT, E::SEND_ERROR, &C::on_send_error},

      {S::LOGGED_OUT, E::CONNECT, &C::on_already_connected},
      {S::LOGGED_OUT, E::LOGIN, &C::on_already_logged_in},
      {S::LOGGED_OUT, E::SEND_CMD, &C::on_late_command},
      {S::LOGGED_OUT, E::SELECT, &C::on_late_command},
      {S::LOGGED_OUT, E::CLOSE_MAILBOX, &C::on_late_command},
      {S::LOGGED_OUT, E::LOGOUT, &C::on_late_command},
      {S::LOGGED_OUT, E::DISCONNECT, &C::on_disconnect},
      {S::LOGGED_OUT, E::RECV_STATUS, &C::on_dropped_response},
      {S::LOGGED_OUT, E::RECV_COMPLETION, &C::on_dropped_response},
      {S::LOGGED_OUT, E::RECV_ERROR, &C::on_recv_error},
      {S::LOGGED_OUT, E::SEND_ERROR, &C::on_send_error},

      {S::BROKEN, E::CONNECT, &C::on_late_command},
      {S::BROKEN, E::LOGIN, &C::on_late_command},
      {S::BROKEN, E::SEND_CMD, &C::on_late_command},
      {S::BROKEN, E::SELECT, &C::on_late_command},
      {S::BROKEN, E::CLOSE_MAILBOX, &C::on_late_command},
      {S::BROKEN, E::LOGOUT, &C::on_late_command},
      {S::BROKEN, E::DISCONNECT, &C::on_nop},
      {S::BROKEN, E::DISCONNECTED, &C::on_nop},
      {S::BROKEN, E::RECV_STATUS, &C::on_dropped_response},
      {S::BROKEN, E::RECV_COMPLETION, &C::on_dropped_response},
      {S::BROKEN, E::SEND_ERROR, &C::on_nop},
      {S::BROKEN, E::RECV_ERROR, &C::on_nop},
  };
  std::vector<::Mirel::State::Mapping> mappings;
  for (const auto& row : rows) mappings.emplace_back(st(row.state), ev(row.event), h(row.handler));
  // The last argument is the handler for pairs that have no row.
  fsm_ = ::Mirel::State::Machine::create(descriptor, mappings, h(&C::on_ignored_transition));
  fsm_->set_logging(false);
}

// By now no coroutine of the session can be running, as each holds a shared_ptr to it. What may
// remain is a timer, signal connections and an open connection, and these are taken down here.
ClientSession::~ClientSession() {
  auto state = get_state();
  if (state != S::UNCONNECTED && state != S::BROKEN) {
    // A programming error of the owner, but not worth the process: close what is left.
    HLOG_CRITICAL("[%s] ClientSession ref dropped while still active", to_string().c_str());
  }
  cancel_keepalive();
  if (greeting_timer_) greeting_timer_->cancel();
  // The signal handlers capture a plain this, so they are cut off before the connection is left to
  // close on its own; otherwise a late signal would call into a destroyed session.
  for (auto& c : cx_connections_) c.disconnect();
  if (cx_) {
    auto cx = cx_;
    Halcyra::spawn(cx->disconnect_async(), "imap-session-orphan-disconnect");
  }
  for (auto& [tag, waiter] : waiting_for_completion_) waiter->blind_notify();
  HLOG_DEBUG("DTOR: ClientSession %s", imap_endpoint_->to_string().c_str());
  --live_sessions;
}

ClientSession::State ClientSession::get_state() const { return S(fsm_->get_state()); }

// With a connection, the text begins with its id as at least four hex digits, so id 10 gives
// "000A/" followed by endpoint and state. Without one, only endpoint and state are given.
std::string ClientSession::to_string() const {
  if (cx_)
    return Halcyra::format("%04X/%s %s", unsigned(cx_->get_cx_id()), imap_endpoint_->to_string().c_str(),
                           state_to_string(get_state()));
  return Halcyra::format("%s %s", imap_endpoint_->to_string().c_str(), state_to_string(get_state()));
}

// Reduces the machine's states to the ones callers care about. UNCONNECTED, LOGGING_OUT,
// LOGGED_OUT and BROKEN all come out as UNCONNECTED, which is also how schedule_keepalive knows to
// stop in them. The mailbox argument is optional; it is cleared first and filled in only for
// SELECTED, so while another mailbox is being selected the old one isn't reported.
ClientSession::ProtocolState ClientSession::get_protocol_state(
    std::shared_ptr<MailboxSpecifier>* mailbox) const {
  if (mailbox) mailbox->reset();
  switch (get_state()) {
    case S::CONNECTING:
      return ProtocolState::CONNECTING;
    case S::NOAUTH:
      return ProtocolState::UNAUTHORIZED;
    case S::AUTHORIZING:
      return ProtocolState::AUTHORIZING;
    case S::AUTHORIZED:
      return ProtocolState::AUTHORIZED;
    case S::SELECTING:
      return ProtocolState::SELECTING;
    case S::SELECTED:
      if (mailbox) *mailbox = current_mailbox_;
      return ProtocolState::SELECTED;
    case S::CLOSING_MAILBOX:
      return ProtocolState::CLOSING_MAILBOX;
    default:
      return ProtocolState::UNCONNECTED;
  }
}

bool ClientSession::supports_idle() const { return capabilities_->supports_idle(); }

// The machine.

unsigned ClientSession::issue(Event event, Args& args, const Glib::Error* err) {
  // The handler gets a pointer to the caller's args and answers through args.params, by setting
  // proceed or err. Events that come from the connection carry no params, so the handlers for
  // those events must not touch them.
  return fsm_->issue(ev(event), &args, {}, err);
}

unsigned ClientSession::issue_event_for_testing(Event event, MachineParams* params,
                                                const std::shared_ptr<StatusResponse>& response,
                                                const Glib::Error* err) {
  Args args{params, response};
  return issue(event, args, err);
}

// Puts off work that may re-enter the session, such as emitting a signal or dropping the
// connection, until the transition is over. A listener that asks for the state then sees the new
// one. Since the handler's arguments don't outlive the handler, queued functions must capture
// copies, as on_connecting_recv_status does with its text.
void ClientSession::post(std::function<void()> fn) {
  // One post-transition step per transition: collect the deferred actions and run them in order.
  posts_.push_back(std::move(fn));
  // Keeps the session alive until the queued work has run, even if a listener lets go of it.
  auto self = shared_from_this();
  fsm_->do_post_transition(
      [self](void*, const std::shared_ptr<BaseObject>&, const Glib::Error*) { self->run_posts(); });
}

void ClientSession::run_posts() {
  // The list is moved out before anything runs, because an action may issue another event whose
  // handler queues work of its own; that lands in a fresh list and not in the one being walked.
  auto posts = std::move(posts_);
  posts_.clear();
  for (auto& fn : posts) fn();
}

// Lets only one state-changing command be outstanding at a time. The first is kept in
// state_change_cmd_ until its completion arrives, and another one meanwhile is refused. For
// example, SELECT while a SELECT is pending reaches on_select in state SELECTING, finds the slot
// taken and fails with NOT_SUPPORTED, naming the event and the state. A missing command is refused
// the same way. The caller has to keep its current state when this returns false.
bool ClientSession::reserve_state_change_cmd(MachineParams& params, unsigned state, unsigned event) {
  if (!state_change_cmd_ && params.cmd) {
    state_change_cmd_ = params.cmd;
    params.proceed = true;
    return true;
  }
  params.proceed = false;
  params.err =
      make_error(Error::NOT_SUPPORTED, Halcyra::format("Cannot perform operation %s while session is %s",
                                                       event_to_string(E(event)), state_to_string(S(state))));
  return false;
}

// Checks that a completion belongs to the pending state-changing command, and frees the slot if
// so. Other commands may still be in flight: if a NOOP tagged a6 completes while the SELECT tagged
// a7 is pending, this returns false and the session stays in SELECTING until a7 is answered. The
// command is handed out before the slot is cleared, for callers that need to know what was asked.
bool ClientSession::validate_state_change_cmd(const StatusResponse& completion,
                                              std::shared_ptr<Command>* cmd) {
  if (!state_change_cmd_ || !completion.get_tag() ||
      !state_change_cmd_->get_tag()->equal_to(*completion.get_tag()))
    return false;
  if (cmd) *cmd = state_change_cmd_;
  state_change_cmd_.reset();
  return true;
}

// Handlers.

unsigned ClientSession::on_ignored_transition(unsigned s, unsigned e, Args&, const Glib::Error*) {
  // Nothing is reported to the caller here; the debug log is the only trace of an event that has
  // no row.
  HLOG_DEBUG("[%s] Ignored transition: %s", to_string().c_str(), fsm_->get_event_issued_string(s, e).c_str());
  return s;
}

// Keeps the state and sets neither proceed nor err. logout_async and disconnect_async test
// proceed, so a repeated logout or a disconnect of a session already broken ends quietly instead
// of failing.
unsigned ClientSession::on_nop(unsigned s, unsigned, Args&, const Glib::Error*) { return s; }

// Creates the connection object and hooks up its signals; the actual connecting is done afterwards
// by connect_async. Doing it in this order means that nothing the connection reports, the greeting
// included, can come before someone listens.
unsigned ClientSession::on_connect(unsigned, unsigned, Args& args, const Glib::Error*) {
  cx_ = ClientConnection::create(imap_endpoint_);
  auto* cx = cx_.get();
  // Each handler captures a plain this, so each signal connection is kept in cx_connections_ for
  // drop_connection or the destructor to cut. A handler connected without being stored there could
  // fire after the session is gone.
  cx_connections_.push_back(cx->signal_connected().connect([this] {
    HLOG_DEBUG("[%s] Connected to %s", to_string().c_str(), imap_endpoint_->to_string().c_str());
    Args a;
    issue(E::CONNECTED, a);
  }));
  cx_connections_.push_back(cx->signal_disconnected().connect([this] {
    HLOG_DEBUG("[%s] Disconnected from %s", to_string().c_str(), imap_endpoint_->to_string().c_str());
    Args a;
    issue(E::DISCONNECTED, a);
  }));
  // Sent commands count as traffic, just like received bytes below, and push the keepalive back.
  cx_connections_.push_back(cx->signal_sent_command().connect([this](const auto&) { schedule_keepalive(); }));
  cx_connections_.push_back(cx->signal_send_failure().connect([this](const Glib::Error& err) {
    HLOG_DEBUG("[%s] Send error: %s", to_string().c_str(), err.what().c_str());
    Args a;
    issue(E::SEND_ERROR, a, &err);
  }));
  cx_connections_.push_back(cx->signal_received_status_response().connect(
      sigc::mem_fun(*this, &ClientSession::on_received_status_response)));
  cx_connections_.push_back(cx->signal_received_server_data().connect(
      sigc::mem_fun(*this, &ClientSession::on_received_server_data)));
  cx_connections_.push_back(
      cx->signal_received_bytes().connect([this](unsigned long) { schedule_keepalive(); }));
  // A response that can't be understood is only logged: no event is issued and the session goes
  // on.
  cx_connections_.push_back(
      cx->signal_received_bad_response().connect([this](const auto& root, const Glib::Error& err) {
        HLOG_DEBUG("[%s] Received bad response %s: %s", to_string().c_str(), root->to_string().c_str(),
                   err.what().c_str());
      }));
  cx_connections_.push_back(
      cx->signal_recv_closed().connect(sigc::mem_fun(*this, &ClientSession::on_recv_closed)));
  // Cleared so that command_transaction_async quotes only failures of this connection.
  broken_by_.reset();
  auto on_failure = [this](const Glib::Error& err) {
    HLOG_DEBUG("[%s] Receive failed: %s", to_string().c_str(), err.what().c_str());
    // The first failure is kept, since later ones tend to follow from it. It is recorded before
    // the event is issued, because that event leads to the connection being dropped and the
    // waiting commands being woken, and they read it to explain their failure.
    if (!broken_by_) broken_by_ = err;
    if (cx_ && cx_->get_refused_excess_response()) refused_oversized_response_ = true;
    Args a;
    issue(E::RECV_ERROR, a, &err);
  };
  cx_connections_.push_back(cx->signal_receive_failure().connect(on_failure));
  cx_connections_.push_back(cx->signal_deserialize_failure().connect(on_failure));
  // connect_async waits on this for the greeting. It must exist before connecting starts, because
  // the handlers for the CONNECTING state notify it without checking for null.
  connect_waiter_ = Nonblocking::Semaphore::create();
  cx->set_idle_when_quiet(false);
  args.params->proceed = true;
  return st(S::CONNECTING);
}

// Refuses a command because the session isn't connected yet. The state stays as it is, so the
// caller may try again once connect_async has succeeded.
unsigned ClientSession::on_early_command(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err =
      make_error(Error::NOT_CONNECTED,
                 Halcyra::format("Command %s too early: not connected to %s",
                                 args.params->cmd ? args.params->cmd->get_name().c_str() : "(none)",
                                 to_string().c_str()));
  return s;
}

unsigned ClientSession::on_already_connected(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err =
      make_error(Error::ALREADY_CONNECTED,
                 Halcyra::format("Already connected or connecting to %s", to_string().c_str()));
  return s;
}

// Goes to BROKEN at once, before the connection has been closed. From then on new commands are
// refused by on_late_command, and errors caused by the closing itself run into on_nop instead of
// starting a second disconnect.
unsigned ClientSession::on_disconnect(unsigned, unsigned, Args& args, const Glib::Error*) {
  args.params->proceed = true;
  return st(S::BROKEN);
}

// An open stream isn't a usable session yet: the state stays CONNECTING until the server's
// greeting arrives as a status response.
unsigned ClientSession::on_connected(unsigned s, unsigned, Args&, const Glib::Error*) {
  HLOG_DEBUG("[%s] Connected", to_string().c_str());
  return s;
}

// The first status response is the greeting. OK opens the session for login; any other status is a
// refusal. The refusal goes to LOGGED_OUT and not to BROKEN, because disconnect_async does nothing
// in BROKEN and connect_async still needs it to close the open connection.
unsigned ClientSession::on_connecting_recv_status(unsigned, unsigned, Args& args, const Glib::Error*) {
  auto response = args.response;
  // The waiter is woken before connect_err_ is set further down. That works because the semaphore
  // resumes its waiter from the idle queue, after this handler has finished.
  connect_waiter_->blind_notify();
  if (response->get_status() == Status::OK) {
    post([this] { connected_.emit(); });
    return st(S::NOAUTH);
  }
  HLOG_DEBUG("[%s] Connect denied: %s", to_string().c_str(), response->to_string().c_str());
  std::string text = response->get_text().value_or("");
  post([this, text] { session_denied_.emit(text); });
  connect_err_ = make_error(Error::SERVER_ERROR, Halcyra::format("Session denied: %s", text.c_str()));
  return st(S::LOGGED_OUT);
}

// Used where a response can no longer change anything. This includes the BYE a server sends while
// answering LOGOUT, which therefore isn't mistaken for the server closing the session by itself.
unsigned ClientSession::on_dropped_response(unsigned s, unsigned e, Args& args, const Glib::Error*) {
  HLOG_DEBUG("[%s] Dropped server response at %s: %s", to_string().c_str(),
             fsm_->get_event_issued_string(s, e).c_str(),
             args.response ? args.response->to_string().c_str() : "");
  return s;
}

// Handles a failure before the greeting, including a failed connect reported by connect_async. The
// connection is dropped without emitting disconnected_, since the caller of connect_async learns
// of it from the exception. Unlike on_send_error, this doesn't pass over a cancelled operation: a
// cancelled connect leaves no session to go on with.
unsigned ClientSession::on_connecting_send_recv_error(unsigned, unsigned, Args&, const Glib::Error* err) {
  HLOG_DEBUG("[%s] Connecting send/recv error, dropping client connection: %s", to_string().c_str(),
             err ? err->what().c_str() : "");
  post([this] { drop_connection(); });
  connect_err_ = err ? *err : make_error(Error::NOT_CONNECTED, "Connection failed");
  connect_waiter_->blind_notify();
  return st(S::BROKEN);
}

// Moves to LOGGED_OUT so that the clean-up in connect_async can still disconnect; the stream is
// open at this point and only the greeting is missing.
unsigned ClientSession::on_connecting_timeout(unsigned, unsigned, Args&, const Glib::Error*) {
  connect_waiter_->blind_notify();
  HLOG_DEBUG("[%s] Connect timed-out", to_string().c_str());
  connect_err_ =
      Glib::Error(G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                  Halcyra::format("Session greeting not seen in %u seconds", greeting_timeout_sec_));
  return st(S::LOGGED_OUT);
}

// Any command other than LOGIN here is a programming error and is treated as fatal. The state
// changes before the command is written, so a second login or a SELECT issued in the meantime is
// already refused.
unsigned ClientSession::on_login(unsigned s, unsigned e, Args& args, const Glib::Error*) {
  if (!args.params->cmd || !args.params->cmd->has_name(LoginCommand::NAME))
    HLOG_FATAL("assertion failed: (cmd is LoginCommand)");
  return reserve_state_change_cmd(*args.params, s, e) ? st(S::AUTHORIZING) : s;
}

// An ordinary command needs no reservation and doesn't change the state, so several of them can be
// in flight at once, also next to a pending SELECT or CLOSE.
unsigned ClientSession::on_send_command(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->proceed = true;
  return s;
}

unsigned ClientSession::on_unauthenticated(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err =
      make_error(Error::UNAUTHENTICATED, Halcyra::format("Not authenticated with %s", to_string().c_str()));
  return s;
}

unsigned ClientSession::on_logout(unsigned s, unsigned e, Args& args, const Glib::Error*) {
  if (!args.params->cmd || !args.params->cmd->has_name(LogoutCommand::NAME))
    HLOG_FATAL("assertion failed: (cmd is LogoutCommand)");
  return reserve_state_change_cmd(*args.params, s, e) ? st(S::LOGGING_OUT) : s;
}

// Serves both untagged statuses and completions of ordinary commands. A NO or BAD is only logged,
// because the caller gets the response itself and decides what it means; the session remains
// usable. BYE means that the server is ending the session, so nothing more may be sent.
unsigned ClientSession::on_recv_status(unsigned s, unsigned, Args& args, const Glib::Error*) {
  auto& response = *args.response;
  switch (response.get_status()) {
    case Status::OK:
      return s;
    case Status::BYE:
      HLOG_DEBUG("[%s] Received BYE from server: %s", to_string().c_str(), response.to_string().c_str());
      post([this] { start_disconnect(Reason::REMOTE_CLOSE); });
      return st(S::BROKEN);
    default:
      HLOG_DEBUG("[%s] Received error from server: %s", to_string().c_str(), response.to_string().c_str());
      return s;
  }
}

unsigned ClientSession::on_send_error(unsigned s, unsigned, Args&, const Glib::Error* err) {
  // A cancelled send is the wish of one caller and says nothing about the connection, so the other
  // users of the session aren't disturbed.
  if (err && Halcyra::is_cancelled(*err)) return s;
  HLOG_DEBUG("[%s] Send error, disconnecting: %s", to_string().c_str(), err ? err->what().c_str() : "");
  post([this] { start_disconnect(Reason::LOCAL_ERROR); });
  return st(S::BROKEN);
}

unsigned ClientSession::on_recv_error(unsigned, unsigned, Args&, const Glib::Error* err) {
  HLOG_DEBUG("[%s] Receive error, disconnecting: %s", to_string().c_str(), err ? err->what().c_str() : "");
  // on_recv_closed sets remote_closed_ just before issuing its error. That tells a stream the
  // server ended from one that failed, and listeners get REMOTE_CLOSE, which
  // disconnect_reason_is_error doesn't count as an error.
  Reason reason = remote_closed_ ? Reason::REMOTE_CLOSE : Reason::REMOTE_ERROR;
  post([this, reason] { start_disconnect(reason); });
  return st(S::BROKEN);
}

unsigned ClientSession::on_logging_in(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err =
      make_error(Error::ALREADY_CONNECTED, Halcyra::format("Already logging in to %s", to_string().c_str()));
  return s;
}

// Ends a login. Completions of other commands leave the state at AUTHORIZING. A refused login goes
// back to NOAUTH, so another attempt can be made on the same connection. The transient flag set
// here is what lets initiate_session_async choose between UNAVAILABLE and UNAUTHENTICATED.
unsigned ClientSession::on_login_recv_completion(unsigned s, unsigned, Args& args, const Glib::Error*) {
  if (!validate_state_change_cmd(*args.response)) return s;
  if (args.response->get_status() == Status::OK) {
    login_failure_is_transient_ = false;
    post([this] { authorized_.emit(); });
    return st(S::AUTHORIZED);
  }
  HLOG_DEBUG("[%s] Unable to LOGIN: %s", to_string().c_str(), args.response->to_string().c_str());
  // RFC 5530: these say the account is fine but the server cannot serve it now.
  login_failure_is_transient_ = has_code(*args.response, "unavailable") || has_code(*args.response, "inuse");
  post([this] { login_failed_.emit(); });
  return st(S::NOAUTH);
}

unsigned ClientSession::on_already_logged_in(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err =
      make_error(Error::ALREADY_CONNECTED, Halcyra::format("Already logged in to %s", to_string().c_str()));
  return s;
}

// Also reached from SELECTING and CLOSING_MAILBOX, where the slot is still held by the pending
// command, so the reservation fails and the caller gets an error. In effect a selection starts
// only from AUTHORIZED or SELECTED.
unsigned ClientSession::on_select(unsigned s, unsigned e, Args& args, const Glib::Error*) {
  if (!reserve_state_change_cmd(*args.params, s, e)) return s;
  return st(S::SELECTING);
}

unsigned ClientSession::on_not_selected(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err = make_error(Error::INVALID, "Can't close mailbox, not selected");
  return s;
}

// Accepts CLOSE and UNSELECT alike, since both leave the mailbox and differ only in what happens
// to deleted messages. IDLE is switched off as soon as the closing starts, because outside a
// mailbox it isn't wanted.
unsigned ClientSession::on_close_mailbox(unsigned s, unsigned e, Args& args, const Glib::Error*) {
  if (!args.params->cmd ||
      !(args.params->cmd->has_name(CloseCommand::NAME) || args.params->cmd->has_name(UNSELECT)))
    HLOG_FATAL("assertion failed: (cmd is CloseCommand)");
  if (!reserve_state_change_cmd(*args.params, s, e)) return s;
  if (cx_) cx_->set_idle_when_quiet(false);
  return st(S::CLOSING_MAILBOX);
}

// Finishes SELECT and EXAMINE, which share one event and one state. The type of the command is
// what tells them apart and decides whether the mailbox counts as read-only, which
// close_mailbox_async relies on later.
unsigned ClientSession::on_selecting_recv_completion(unsigned s, unsigned, Args& args, const Glib::Error*) {
  std::shared_ptr<Command> cmd;
  if (!validate_state_change_cmd(*args.response, &cmd)) return s;
  std::shared_ptr<MailboxSpecifier> mailbox;
  if (auto select = std::dynamic_pointer_cast<SelectCommand>(cmd)) {
    current_mailbox_readonly_ = false;
    mailbox = select->get_mailbox();
  } else if (auto examine = std::dynamic_pointer_cast<ExamineCommand>(cmd)) {
    current_mailbox_readonly_ = true;
    mailbox = examine->get_mailbox();
  }
  if (args.response->get_status() == Status::OK) {
    // Only now: a flush already due before the SELECT was written would otherwise start IDLE
    // outside the mailbox, right before the SELECT.
    if (cx_) cx_->set_idle_when_quiet(allow_idle_ && supports_idle());
    auto old = current_mailbox_;
    current_mailbox_ = mailbox;
    // This compares pointers, not names: selecting through another specifier object for the same
    // mailbox counts as a change and is announced. The read-only flag is copied into the queued
    // function, so listeners get the value that belongs to this selection.
    if (old != mailbox) {
      bool readonly = current_mailbox_readonly_;
      post([this, old, mailbox, readonly] { current_mailbox_changed_.emit(old, mailbox, readonly); });
    }
    return st(S::SELECTED);
  }
  HLOG_DEBUG("[%s]: Unable to SELECT/EXAMINE: %s", to_string().c_str(), args.response->to_string().c_str());
  if (cx_) cx_->set_idle_when_quiet(false);
  return st(S::AUTHORIZED);
}

unsigned ClientSession::on_closing_recv_completion(unsigned s, unsigned, Args& args, const Glib::Error*) {
  if (!validate_state_change_cmd(*args.response)) return s;
  if (args.response->get_status() == Status::OK) {
    // The old mailbox is taken out first because listeners are told what was closed, while the
    // session must already have no current mailbox when they run.
    auto old = std::move(current_mailbox_);
    current_mailbox_.reset();
    if (old) post([this, old] { current_mailbox_changed_.emit(old, nullptr, false); });
    return st(S::AUTHORIZED);
  }
  HLOG_DEBUG("[%s] Unable to CLOSE: %s", to_string().c_str(), args.response->to_string().c_str());
  return st(S::SELECTED);
}

unsigned ClientSession::on_late_command(unsigned s, unsigned, Args& args, const Glib::Error*) {
  args.params->err = make_error(Error::NOT_CONNECTED,
                                Halcyra::format("Connection to %s closing or closed", to_string().c_str()));
  return s;
}

// Any status ends the session here, as long as the tag is that of the LOGOUT. The connection isn't
// closed by this; LOGGED_OUT still accepts a disconnect, which the owner has to ask for.
unsigned ClientSession::on_logging_out_recv_completion(unsigned s, unsigned, Args& args, const Glib::Error*) {
  if (!validate_state_change_cmd(*args.response)) return s;
  post([this] { logged_out_.emit(); });
  return st(S::LOGGED_OUT);
}

// Disconnection.

void ClientSession::start_disconnect(DisconnectReason reason) {
  // Without a connection there is nothing to close and nobody is told. Otherwise the closing runs
  // as a task of its own, which is given a shared_ptr to both the session and the connection so
  // that neither goes away halfway.
  if (!cx_) return;
  Halcyra::spawn(disconnect_and_dispatch(shared_from_this(), cx_, reason), "imap-session-disconnect");
}

// Closes a connection that broke or was ended by the server, then tells listeners why. The session
// is in BROKEN by this time, so an error while closing is logged and changes nothing: the
// connection is still dropped and the signal still emitted.
Halcyra::Task<void> ClientSession::disconnect_and_dispatch(std::shared_ptr<ClientSession> self,
                                                           std::shared_ptr<ClientConnection> cx,
                                                           DisconnectReason reason) {
  HLOG_DEBUG("[%s] Disconnected due to %s", self->to_string().c_str(), disconnect_reason_to_string(reason));
  try {
    co_await cx->disconnect_async();
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("[%s] Send/recv disconnect failed: %s", self->to_string().c_str(), err.what().c_str());
  }
  // A disconnect of the session's own may have dropped the connection meanwhile.
  if (self->cx_ != cx) co_return;
  self->drop_connection();
  self->disconnected_.emit(reason);
}

// Lets go of the connection and of all who wait for an answer on it. The signals are cut before
// the pointer is reset, so that nothing arrives from the old connection afterwards. Commands still
// waiting are woken without a stored response, which command_transaction_async takes as a lost
// connection and turns into an error. Calling it again is harmless, as each part checks whether
// there is something left to do.
void ClientSession::drop_connection() {
  cancel_keepalive();
  if (cx_) {
    for (auto& c : cx_connections_) c.disconnect();
    cx_connections_.clear();
    cx_.reset();
  }
  if (!waiting_for_completion_.empty()) {
    HLOG_DEBUG("[%s] Cancelling %d pending commands", to_string().c_str(),
               int(waiting_for_completion_.size()));
    // The semaphore resumes each waiter from the idle queue, never inside this call.
    for (auto& [tag, waiter] : waiting_for_completion_) waiter->blind_notify();
    waiting_for_completion_.clear();
  }
}

void ClientSession::on_recv_closed() {
  // The server closed the stream: nothing more will arrive, so the session is over now rather than
  // at the next keepalive.
  remote_closed_ = true;
  auto err =
      make_error(Error::NOT_CONNECTED, Halcyra::format("Connection closed by %s", to_string().c_str()));
  HLOG_DEBUG("[%s] Receive failed: %s", to_string().c_str(), err.what().c_str());
  Args a;
  issue(E::RECV_ERROR, a, &err);
}

// Notifications.

void ClientSession::replace_capabilities(std::shared_ptr<Capabilities> capabilities, const char* what) {
  // Replaces the whole set instead of merging into it. Code that compares before and after, such
  // as initiate_session_async, must therefore keep its own pointer to the old set.
  capabilities_ = std::move(capabilities);
  HLOG_DEBUG("[%s] %s %s", to_string().c_str(), what, capabilities_->to_string().c_str());
  capability_.emit(capabilities_);
}

// Handles each status response in a fixed order. New capabilities come first, then compression,
// then the state change, and only then is the waiting command woken. A coroutine that resumes
// after its command thus finds both the capabilities and the state that belong to the answer. The
// general signal goes out last.
void ClientSession::on_received_status_response(const std::shared_ptr<StatusResponse>& response) {
  // Signal listeners may drop their reference to the session, so it is held here until the end of
  // the function.
  auto self = shared_from_this();
  schedule_keepalive();
  if (auto code = response->get_response_code()) {
    try {
      auto type = code->get_response_code_type();
      if (type && type->is_value(ResponseCodeType::CAPABILITY))
        replace_capabilities(code->get_capabilities(next_capabilities_revision_),
                             status_to_string(response->get_status()));
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("[%s] Unable to convert response code to capabilities: %s", to_string().c_str(),
                 err.what().c_str());
    }
  }
  // A completion carries the tag of a command and is matched by it; anything else is untagged and
  // goes to the machine as RECV_STATUS.
  if (response->get_is_completion()) {
    if (compress_cmd_ && response->get_tag()->equal_to(*compress_cmd_->get_tag())) {
      compress_cmd_.reset();
      if (response->get_status() == Status::OK && cx_) {
        // Installed before the reader goes on, so the next compressed byte is inflated.
        cx_->install_send_converter(Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1));
        cx_->install_recv_converter(Gio::ZlibDecompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW));
      }
    }
    Args a{nullptr, response};
    issue(E::RECV_COMPLETION, a);
    auto key = response->get_tag()->get_ascii();
    // The response is stored before the waiter is looked up, because the waiter finds its answer
    // only in this map. It is also stored when nobody waits yet: the answer can arrive before
    // command_transaction_async has resumed from sending, and is then picked up without waiting.
    seen_completion_responses_[key] = response;
    auto it = waiting_for_completion_.find(key);
    if (it != waiting_for_completion_.end()) {
      auto waiter = it->second;
      waiting_for_completion_.erase(it);
      waiter->blind_notify();
    }
  } else {
    Args a{nullptr, response};
    issue(E::RECV_STATUS, a);
  }
  status_response_received_.emit(response);
}

// Passes untagged data on to the signal for its kind, and then to the general signal. Kinds
// without a signal of their own are logged but still reach the general one. If the data can't be
// read as its kind claims, that is logged and the general signal is skipped too.
void ClientSession::on_received_server_data(const std::shared_ptr<ServerData>& data) {
  auto self = shared_from_this();
  schedule_keepalive();
  try {
    switch (data->get_server_data_type()) {
      case ServerDataType::CAPABILITY:
        replace_capabilities(data->get_capabilities(next_capabilities_revision_), "capability");
        break;
      case ServerDataType::EXISTS:
        exists_.emit(data->get_exists());
        break;
      case ServerDataType::EXPUNGE:
        expunge_.emit(data->get_expunge());
        break;
      case ServerDataType::FETCH:
        fetch_.emit(data->get_fetch());
        break;
      case ServerDataType::FLAGS:
        flags_.emit(data->get_flags());
        break;
      case ServerDataType::LIST:
      case ServerDataType::XLIST:
        list_.emit(data->get_list());
        break;
      case ServerDataType::RECENT:
        recent_.emit(data->get_recent());
        break;
      case ServerDataType::SEARCH:
        search_.emit(data->get_search());
        break;
      case ServerDataType::STATUS:
        status_.emit(data->get_status());
        break;
      default:
        HLOG_DEBUG("[%s] Not notifying of unhandled server data: %s", to_string().c_str(),
                   data->to_string().c_str());
        break;
    }
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("[%s] Failure notifying of server data: %s %s", to_string().c_str(), data->to_string().c_str(),
               err.what().c_str());
    return;
  }
  server_data_received_.emit(data);
}

// Keepalive.

void ClientSession::cancel_keepalive() {
  // GLib complains about removing a source that no longer exists. The timer callback therefore
  // sets the id to 0 before it ends, and 0 stands for no timer here, as GLib doesn't hand it out
  // as an id.
  if (keepalive_id_) g_source_remove(keepalive_id_);
  keepalive_id_ = 0;
}

// Every line of traffic pushes the keepalive back; only the deadline moves, so a busy session does not
// make and drop a main-loop source per line. The timer is re-armed when it fires early or when the new
// deadline is sooner (a shorter interval after a state change).
void ClientSession::schedule_keepalive() {
  unsigned secs;
  switch (get_protocol_state()) {
    case ProtocolState::UNCONNECTED:
    case ProtocolState::CONNECTING:
      cancel_keepalive();
      return;
    case ProtocolState::SELECTING:
    case ProtocolState::SELECTED:
      // The state is SELECTING or SELECTED, so the interval depends on whether IDLE may be used
      // there: both the session's own setting and the server's capability are needed for the IDLE
      // interval to apply.
      secs = allow_idle_ && supports_idle() ? selected_with_idle_keepalive_secs_ : selected_keepalive_secs_;
      break;
    default:
      secs = unselected_keepalive_secs_;
      break;
  }
  // An interval of 0 switches keepalives off for this kind of state, and a timer left from the
  // previous state is removed.
  if (secs == 0) {
    cancel_keepalive();
    return;
  }
  unsigned ms = Halcyra::scaled_ms(uint64_t(secs) * 1000);
  keepalive_deadline_us_ = g_get_monotonic_time() + gint64(ms) * 1000;
  // Take a 60 s interval with unscaled times and a timer armed at 0 s. Traffic at 10 s moves the
  // deadline to 70 s; that is later than 60 s, so the timer is left alone. It fires at 60 s, finds
  // 10 s left and is armed again for those. If instead the interval drops to 30 s at 5 s, the new
  // deadline of 35 s comes before 60 s, and the timer is replaced at once.
  if (keepalive_id_ && keepalive_deadline_us_ >= keepalive_armed_us_) return;
  arm_keepalive(ms);
}

void ClientSession::arm_keepalive(unsigned ms) {
  cancel_keepalive();
  keepalive_armed_us_ = g_get_monotonic_time() + gint64(ms) * 1000;
  // The timer holds only a weak reference, so a pending keepalive doesn't keep an abandoned
  // session alive. The heap copy is freed by the destroy function, which GLib calls both after the
  // timer has fired and when it is removed early.
  auto* weak = new std::weak_ptr<ClientSession>(weak_from_this());
  keepalive_id_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<ClientSession>*>(data)->lock();
        if (!self) return G_SOURCE_REMOVE;
        self->keepalive_id_ = 0;
        gint64 left_us = self->keepalive_deadline_us_ - g_get_monotonic_time();
        // A remainder of up to one millisecond counts as due, since the timer works in whole
        // milliseconds. With 2500 us left it is armed for 2 ms more. After the keepalive is
        // started no timer is armed here; sending the NOOP is itself traffic and does that.
        if (left_us > 1000)
          self->arm_keepalive(unsigned(left_us / 1000));
        else
          Halcyra::spawn(send_keepalive(self), "imap-keepalive");
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<ClientSession>*>(data); });
}

// Sends the NOOP through the normal command path, so a state that refuses commands refuses this
// one too. Errors are only logged: a broken connection reaches the state machine through the
// connection's signals, and nobody waits for the result.
Halcyra::Task<void> ClientSession::send_keepalive(std::shared_ptr<ClientSession> self) {
  MIREL_LOG_DEBUG(LoggingFlag::PERIODIC, "[%s] Sending keepalive...", self->to_string().c_str());
  try {
    std::shared_ptr<Command> noop = NoopCommand::create();
    auto response = co_await self->send_command_async(noop);
    MIREL_LOG_DEBUG(LoggingFlag::PERIODIC, "[%s] Keepalive result: %s", self->to_string().c_str(),
                    response->to_string().c_str());
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("[%s] Keepalive error: %s", self->to_string().c_str(), err.what().c_str());
  }
}

void ClientSession::enable_keepalives(unsigned selected_secs, unsigned unselected_secs,
                                      unsigned selected_with_idle_secs) {
  selected_keepalive_secs_ = selected_secs;
  unselected_keepalive_secs_ = unselected_secs;
  selected_with_idle_keepalive_secs_ = selected_with_idle_secs;
  // Applies the new intervals right away. On a session that isn't connected this only clears the
  // timer, and later traffic arms it with these values.
  schedule_keepalive();
}

bool ClientSession::disable_keepalives() {
  // Read before the cancel, which sets the id to 0. A timer that has just fired counts as not
  // pending.
  bool pending = keepalive_id_ != 0;
  cancel_keepalive();
  return pending;
}

// Start-up.

Halcyra::Task<void> ClientSession::connect_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Opens the connection and returns once the server has greeted. Every failure comes out as an
  // exception, be it a refused start, a failed connect, a denial, a timeout or a disconnect by
  // someone else.
  auto self = shared_from_this();
  MachineParams params(nullptr);
  Args args{&params, nullptr};
  issue(E::CONNECT, args);
  if (params.err) throw *params.err;
  // A local reference, because the handlers may reset cx_ while the connect is still being
  // awaited.
  auto cx = cx_;
  try {
    co_await cx->connect_async(cancellable);
  } catch (const Glib::Error& err) {
    Args a;
    // The machine is told first, so the session ends up in BROKEN and drops the connection, and
    // then the original error goes on to the caller.
    issue(E::SEND_ERROR, a, &err);
    throw;
  }
  std::weak_ptr<ClientSession> weak = self;
  // Started only when the connect has succeeded, so slow connecting doesn't use up the time
  // allowed for the greeting. The greeting may already be in by then, which is why the timer looks
  // for CONNECTING before it issues the timeout. It returns false to run just once.
  greeting_timer_ = Scheduler::after_sec(
      greeting_timeout_sec_,
      [weak] {
        if (auto s = weak.lock()) {
          s->greeting_timer_.reset();
          if (s->get_state() == S::CONNECTING) {
            Args a;
            s->issue(E::TIMEOUT, a);
          }
        }
        return false;
      },
      G_PRIORITY_DEFAULT);
  auto waiter = connect_waiter_;
  co_await waiter->wait_async(cancellable);
  if (greeting_timer_) greeting_timer_->cancel();
  greeting_timer_.reset();
  if (get_state() == S::BROKEN && !connect_err_) {
    // Disconnected while the greeting was awaited.
    connect_err_ = make_error(Error::NOT_CONNECTED,
                              Halcyra::format("Not connected to %s", imap_endpoint_->to_string().c_str()));
  }
  if (connect_err_) {
    // Copied and thrown after the clean-up, so that a problem with disconnecting doesn't hide why
    // the connect failed. After a denial or a timeout the state is LOGGED_OUT and this closes the
    // connection; in BROKEN it does nothing, as the dropping is handled elsewhere.
    auto err = *connect_err_;
    try {
      co_await disconnect_async(cancellable);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("[%s] Error disconnecting after a failed connect attempt: %s", to_string().c_str(),
                 e.what().c_str());
    }
    throw err;
  }
}

// These commands change the state of the session, so they have to go through the methods that
// issue the matching event. Sent as ordinary commands they would take effect on the server while
// the state machine knew nothing of it.
void ClientSession::check_unsupported_send_command(const Command& cmd) {
  for (const char* name : {"login", "logout", "select", "examine", "close"})
    if (cmd.has_name(name))
      throw_error(Error::NOT_SUPPORTED,
                  Halcyra::format("Use direct calls rather than commands for %s", cmd.get_name().c_str()));
}

// Tells whether a password would travel encrypted or stay on this machine. Encryption counts
// whether it was there from the start or came by STARTTLS. Otherwise the remote address decides,
// and with no connection, or an address that isn't an internet one, the answer is no.
bool ClientSession::is_secure_or_loopback() const {
  if (imap_endpoint_->get_is_ssl() || starttls_done_) return true;
  if (!cx_) return false;
  auto inet = Glib::RefPtr<Gio::InetSocketAddress>::cast_dynamic(cx_->get_remote_address());
  return inet && inet->get_address()->get_is_loopback();
}

// Takes a greeted session through STARTTLS, login and compression. The order matters: encryption
// has to come before the credentials, and the capabilities are asked for again after each step
// that may change them. Failures up to and including the login throw, whereas a server that
// doesn't offer or refuses compression just leaves the session uncompressed.
Halcyra::Task<void> ClientSession::initiate_session_async(std::shared_ptr<Credentials> credentials,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (capabilities_->is_empty()) {
    std::shared_ptr<Command> capability = CapabilityCommand::create();
    co_await send_command_async(capability, cancellable);
  }
  // Kept to be compared after the login, to see whether the server has sent a new list in the
  // meantime.
  auto pre_login = capabilities_;
  HLOG_DEBUG("[%s] use_starttls=%s is_ssl=%s starttls=%s", to_string().c_str(),
             bool_text(imap_endpoint_->get_use_starttls()), bool_text(imap_endpoint_->get_is_ssl()),
             bool_text(pre_login->has_capability(Capabilities::STARTTLS)));
  switch (imap_endpoint_->attempt_starttls(pre_login->has_capability(Capabilities::STARTTLS))) {
    case EndpointAttemptStarttls::NO:
      HLOG_DEBUG("[%s] No STARTTLS attempted", to_string().c_str());
      break;
    // The endpoint asks to stop when the connection may not go on without STARTTLS, so this throws
    // before any credentials are sent.
    case EndpointAttemptStarttls::HALT:
      throw_error(Error::NOT_SUPPORTED, Halcyra::format("STARTTLS unavailable for %s", to_string().c_str()));
    case EndpointAttemptStarttls::YES: {
      HLOG_DEBUG("[%s] Attempting STARTTLS...", to_string().c_str());
      std::shared_ptr<StatusResponse> response;
      try {
        std::shared_ptr<Command> starttls = StarttlsCommand::create();
        response = co_await send_command_async(starttls, cancellable);
      } catch (const Glib::Error& err) {
        HLOG_DEBUG("Error attempting STARTTLS command on %s: %s", to_string().c_str(), err.what().c_str());
        throw;
      }
      if (response->get_status() != Status::OK) {
        HLOG_DEBUG("[%s} STARTTLS refused: %s", to_string().c_str(),
                   status_to_string(response->get_status()));
        throw_error(Error::NOT_SUPPORTED, Halcyra::format("STARTTLS refused by %s: %s", to_string().c_str(),
                                                          status_to_string(response->get_status())));
      }
      // The connection may have been dropped between the arrival of the answer and the resumption
      // of this coroutine.
      if (!cx_)
        throw_error(Error::NOT_CONNECTED,
                    Halcyra::format("Not connected to %s", imap_endpoint_->to_string().c_str()));
      auto cx = cx_;
      co_await cx->starttls_async(cancellable);
      starttls_done_ = true;
      HLOG_DEBUG("[%s] STARTTLS completed", to_string().c_str());
      // RFC 3501 6.2.1: what the server said before TLS may have been forged; ask again.
      capabilities_ = Capabilities::create(0);
      seen_completion_responses_.clear();
      std::shared_ptr<Command> capability = CapabilityCommand::create();
      co_await send_command_async(capability, cancellable);
      // The comparison after the login has to be made with the list received over TLS; the earlier
      // one has been discarded.
      pre_login = capabilities_;
      break;
    }
  }
  auto login = co_await login_async(credentials, cancellable);
  if (login->get_status() != Status::OK) {
    if (login_failure_is_transient_)
      throw_error(Error::UNAVAILABLE, Halcyra::format("%s cannot log in now: %s", to_string().c_str(),
                                                      login->get_text().value_or("").c_str()));
    throw_error(Error::UNAUTHENTICATED,
                Halcyra::format("Unable to login to %s with supplied credentials", to_string().c_str()));
  }
  // Many servers send their new capabilities along with the login answer, and those have been
  // taken over before this point. An unchanged revision means that none came, so they are asked
  // for. This has to happen before the test for compression, which is often announced only after
  // login.
  if (capabilities_->get_revision() == pre_login->get_revision()) {
    std::shared_ptr<Command> capability = CapabilityCommand::create();
    co_await send_command_async(capability, cancellable);
  }
  if (!capabilities_->has_setting(Capabilities::COMPRESS, std::string(Capabilities::DEFLATE_SETTING))) {
    HLOG_DEBUG("[%s] No compression available", to_string().c_str());
    co_return;
  }
  std::shared_ptr<Command> compress = CompressCommand::create(CompressCommand::ALGORITHM_DEFLATE);
  // Set before sending, because the converters are installed in on_received_status_response while
  // the completion is being handled. Doing it here after the wait would be too late: this
  // coroutine resumes later, and compressed bytes may have been read as plain text by then.
  compress_cmd_ = compress;
  auto response = co_await send_command_async(compress, cancellable);
  if (response->get_status() != Status::OK) {
    HLOG_DEBUG("[%s] Unable to start compression: %s", to_string().c_str(), response->to_string().c_str());
    co_return;
  }
  HLOG_DEBUG("[%s] Compression started", to_string().c_str());
}

Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::login_async(
    std::shared_ptr<Credentials> credentials, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // Incomplete credentials are reported like a refused login, by signal and exception, but without
  // sending anything or touching the state. Past this check, user and password can be dereferenced
  // below.
  if (!credentials || !credentials->is_complete()) {
    login_failed_.emit();
    throw_error(Error::UNAUTHENTICATED,
                Halcyra::format("No credentials provided for account: %s",
                                credentials ? credentials->to_string().value_or("").c_str() : ""));
  }
  // The checks belong to the operation that sends the secret, whoever calls it. Without
  // capabilities LOGINDISABLED cannot be known: ask first.
  if (capabilities_->is_empty() && get_state() == S::NOAUTH) {
    std::shared_ptr<Command> capability = CapabilityCommand::create();
    co_await send_command_async(capability, cancellable);
  }
  if (capabilities_->has_capability(LOGINDISABLED))
    throw_error(Error::NOT_SUPPORTED, Halcyra::format("LOGIN disabled by %s", to_string().c_str()));
  if (!is_secure_or_loopback() && !allow_cleartext_login_)
    throw_error(Error::NOT_SUPPORTED,
                Halcyra::format("Refusing to send credentials in clear to %s", to_string().c_str()));
  std::shared_ptr<Command> cmd = LoginCommand::create(*credentials->get_user(), *credentials->get_pass());
  // A refusal by the server isn't thrown here but returned as a response, so callers have to look
  // at its status.
  co_return co_await issue_state_change_async(E::LOGIN, cmd, cancellable);
}

// Issues the event first and sends the command second. If the machine refuses, the error is thrown
// and nothing has been written; if it agrees, the session is already in the in-between state when
// the command goes out.
Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::issue_state_change_async(
    Event event, std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  MachineParams params(cmd);
  Args args{&params, nullptr};
  issue(event, args);
  if (params.err) throw *params.err;
  co_return co_await command_transaction_async(cmd, cancellable);
}

Halcyra::Task<void> ClientSession::logout_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<Command> cmd = LogoutCommand::create();
  MachineParams params(cmd);
  Args args{&params, nullptr};
  issue(E::LOGOUT, args);
  if (params.err) throw *params.err;
  // A logout already under way gives neither an error nor permission, so a second call returns
  // without sending another LOGOUT, and without waiting for the first. This case is why
  // issue_state_change_async isn't used here.
  if (!params.proceed) co_return;
  co_await command_transaction_async(cmd, cancellable);
}

// Closes the connection at the owner's request. Whatever happens while closing, the connection is
// dropped, the waiting commands are woken and disconnected_ is emitted; only after that is an
// error passed on. In UNCONNECTED and BROKEN it returns at once and emits nothing.
Halcyra::Task<void> ClientSession::disconnect_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  MachineParams params(nullptr);
  Args args{&params, nullptr};
  issue(E::DISCONNECT, args);
  if (!params.proceed) co_return;
  // A connect that still waits for the greeting ends now too.
  if (connect_waiter_) connect_waiter_->blind_notify();
  std::optional<Glib::Error> failure;
  if (auto cx = cx_) {
    try {
      co_await cx->disconnect_async(cancellable);
    } catch (const Glib::Error& err) {
      failure = err;
    }
  }
  drop_connection();
  disconnected_.emit(Reason::LOCAL_CLOSE);
  if (failure) throw *failure;
}

// Returns false when there is no connection to install the converter on, as well as when the
// connection declines it.
bool ClientSession::install_send_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  return cx_ && cx_->install_send_converter(converter);
}

bool ClientSession::install_recv_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  return cx_ && cx_->install_recv_converter(converter);
}

// Commands.

Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::command_transaction_async(
    std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Writes a command and waits for the completion with its tag. It doesn't ask the state machine,
  // so callers must have issued their event and checked for an error first.
  auto self = shared_from_this();
  if (!cx_)
    throw_error(Error::NOT_CONNECTED,
                Halcyra::format("Not connected to %s", imap_endpoint_->to_string().c_str()));
  auto cx = cx_;
  co_await cx->send_async(cmd, cancellable);
  // The tag is read only after sending, by which time it has to be assigned; it is the key under
  // which the answer is found.
  auto tag = cmd->get_tag();
  if (!tag->is_tagged() || tag->is_continuation() || !tag->is_assigned())
    HLOG_FATAL("assertion failed: (cmd.tag.is_tagged())");
  auto key = tag->get_ascii();
  if (!seen_completion_responses_.count(key)) {
    auto waiter = Nonblocking::Semaphore::create();
    waiting_for_completion_[key] = waiter;
    // Waits without the cancellable: once the command is written, the server will answer it, and
    // that answer has to be collected. The wait ends with the completion or when drop_connection
    // wakes all waiters. Nothing is awaited between the look into the map and the registration of
    // the waiter, so a completion can't slip through in between.
    co_await waiter->wait_async();
  }
  auto it = seen_completion_responses_.find(key);
  if (it == seen_completion_responses_.end()) {
    // A body refused for its size is the command's answer, and so is a response refused for holding
    // more than any answer may to a command that asks for large answers: asked again, the server sends
    // the same. Any other break is a lost connection, said with what broke it.
    if (broken_by_ && is_database_error(*broken_by_, DatabaseError::LIMIT)) throw *broken_by_;
    if (broken_by_ && refused_oversized_response_ &&
        (dynamic_cast<const FetchCommand*>(cmd.get()) || dynamic_cast<const SearchCommand*>(cmd.get())))
      throw *broken_by_;
    throw_error(Error::NOT_CONNECTED,
                Halcyra::format("Not connected to %s%s%s", imap_endpoint_->to_string().c_str(),
                                broken_by_ ? ": " : "", broken_by_ ? broken_by_->what().c_str() : ""));
  }
  auto response = it->second;
  // Each answer is taken out once it is delivered, so the map doesn't grow with every command.
  seen_completion_responses_.erase(it);
  co_return response;
}

// The way for commands that leave the session state alone, such as NOOP, CAPABILITY or FETCH. The
// server's status is returned and not judged, so a NO is a normal result here and only a refused
// or lost command throws.
Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::send_command_async(
    std::shared_ptr<Command> cmd, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_unsupported_send_command(*cmd);
  MachineParams params(cmd);
  Args args{&params, nullptr};
  issue(E::SEND_CMD, args);
  if (params.err) throw *params.err;
  co_return co_await command_transaction_async(cmd, cancellable);
}

// Sends several commands without waiting for one answer before writing the next. All of them are
// checked before the first is sent, so an unsuitable one stops the whole batch. The state machine
// is asked just once, with the first command, since its answer to SEND_CMD depends on the state
// and not on the command.
Halcyra::Task<ClientSession::CompletionMap> ClientSession::send_multiple_commands_async(
    std::vector<std::shared_ptr<Command>> cmds, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (cmds.empty()) throw_error(Error::INVALID, "Must supply at least one command");
  for (const auto& cmd : cmds) check_unsupported_send_command(*cmd);
  MachineParams params(cmds.front());
  Args args{&params, nullptr};
  issue(E::SEND_CMD, args);
  if (params.err) throw *params.err;
  // Every transaction starts now, so the commands go out back to back in one flush.
  std::vector<Halcyra::Task<std::shared_ptr<StatusResponse>>> tasks;
  for (const auto& cmd : cmds) tasks.push_back(command_transaction_async(cmd, cancellable));
  auto responses = co_await Halcyra::when_all(std::move(tasks));
  CompletionMap result;
  // Relies on the responses being in the order of the commands. The result is keyed by command
  // object, so callers look up each answer with the pointer they passed in.
  for (size_t i = 0; i < cmds.size(); ++i) result[cmds[i]] = responses[i];
  co_return result;
}

Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::select_async(
    std::shared_ptr<MailboxSpecifier> mailbox, Glib::RefPtr<Gio::Cancellable> cancellable) {
  return select_examine_async(std::move(mailbox), true, std::move(cancellable));
}

Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::examine_async(
    std::shared_ptr<MailboxSpecifier> mailbox, Glib::RefPtr<Gio::Cancellable> cancellable) {
  return select_examine_async(std::move(mailbox), false, std::move(cancellable));
}

// Both kinds use the SELECT event; only the command object differs, and its type is what later
// sets the read-only flag.
Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::select_examine_async(
    std::shared_ptr<MailboxSpecifier> mailbox, bool is_select, Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::shared_ptr<Command> cmd;
  // The mailbox's mod-sequences come with the selection where the server keeps them: a folder that
  // reconnects asks only for the flags changed since.
  if (is_select)
    cmd = SelectCommand::create(mailbox, capabilities_->has_capability("CONDSTORE"));
  else
    cmd = ExamineCommand::create(mailbox);
  return issue_state_change_async(E::SELECT, cmd, std::move(cancellable));
}

// Leaves the mailbox without removing messages marked as deleted. UNSELECT does just that where
// the server has it. Otherwise a read-write mailbox is first reopened read-only: SELECTED goes to
// SELECTING and back to SELECTED with the read-only flag set, and then CLOSE leads through
// CLOSING_MAILBOX to AUTHORIZED.
Halcyra::Task<std::shared_ptr<StatusResponse>> ClientSession::close_mailbox_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // CLOSE expunges every \Deleted message of a read-write selection, other clients' too.
  if (capabilities_->has_capability(UNSELECT_CAPABILITY)) {
    auto unselect = Command::create(UNSELECT);
    co_return co_await issue_state_change_async(E::CLOSE_MAILBOX, unselect, cancellable);
  }
  // A mailbox that is already read-only needs no EXAMINE. When none is selected, the step is
  // skipped as well and the state machine refuses the CLOSE with its own error.
  if (get_state() == S::SELECTED && !current_mailbox_readonly_ && current_mailbox_) {
    // RFC 3501 6.4.2: CLOSE after EXAMINE expunges nothing.
    auto examined = co_await examine_async(current_mailbox_, cancellable);
    // If the EXAMINE is refused, its response is returned and CLOSE isn't sent, as it might still
    // act on a read-write selection. Callers therefore have to check the status to know whether
    // the mailbox was closed.
    if (examined->get_status() != Status::OK) co_return examined;
  }
  std::shared_ptr<Command> close = CloseCommand::create();
  co_return co_await issue_state_change_async(E::CLOSE_MAILBOX, close, cancellable);
}

}  // namespace Mirel::Imap
