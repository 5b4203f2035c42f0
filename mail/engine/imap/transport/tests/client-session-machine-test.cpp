// The session's whole table of states and events: every pair, with the state it leads to and what the
// operation is told (go on, nothing, or the refusal's message).
#include <gtest/gtest.h>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/close-command.h"
#include "mail/engine/imap/command/login-command.h"
#include "mail/engine/imap/command/logout-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/noop-command.h"
#include "mail/engine/imap/command/select-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/imap/transport/tests/imap-test-support.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

using S = ClientSession::State;
using E = ClientSession::Event;
using Params = ClientSession::MachineParams;

// Builds the response by running the text through the real reader, so tests can write it as it
// looks on the wire. The checks don't end the function, as it has to return a value; at(0) throws
// if no line was read.
std::shared_ptr<StatusResponse> status(const std::string& line) {
  auto reading = Mirel::Imap::Test::read_all(line + "\r\n");
  EXPECT_EQ(reading->lines.size(), 1u) << line;
  return StatusResponse::create_migrate(*reading->lines.at(0));
}

template <class C>
std::shared_ptr<Command> tagged(std::shared_ptr<C> cmd, const char* tag) {
  // The tag is set by hand, because here no connection sends the command and gives it one.
  cmd->assign_tag(Tag::create(tag));
  return cmd;
}

// Gives the events that start a command a matching one, and null to the others. The t10x tags
// differ from the t00x tags used by Path, so a completion for the path's command can't match the
// command of the cell under test.
std::shared_ptr<Command> command_for(E event) {
  switch (event) {
    case E::LOGIN:
      return tagged(LoginCommand::create("user", "secret"), "t101");
    case E::SEND_CMD:
      return tagged(NoopCommand::create(), "t102");
    case E::SELECT:
      return tagged(SelectCommand::create(MailboxSpecifier::get_inbox()), "t103");
    case E::CLOSE_MAILBOX:
      return tagged(CloseCommand::create(), "t104");
    case E::LOGOUT:
      return tagged(LogoutCommand::create(), "t105");
    default:
      return nullptr;
  }
}

// Drives a new session to `target` the way its operations and the server would.
struct Path {
  std::shared_ptr<ClientSession> session;
  // Tag of the command that the session is waiting on in the target state. The default t999
  // belongs to no command, so in the other states a completion with it answers nothing.
  std::string reserved_tag = "t999";

  // What the operation was told is dropped here; the table test checks instead that the path
  // arrived at its target.
  void step(E event, std::shared_ptr<Command> cmd = {}, std::shared_ptr<StatusResponse> response = {}) {
    Params params(cmd);
    session->issue_event_for_testing(event, &params, response);
  }

  // The walk runs in the body, after the members are initialized, because it may replace
  // reserved_tag.
  explicit Path(S target) : session(ClientSession::create(ImapTest::loopback_endpoint(1))) { walk(target); }

  // Goes along one line of states and returns at the target. For SELECTING that is CONNECTING,
  // NOAUTH, AUTHORIZING, AUTHORIZED and then SELECTING, with t002 left unanswered.
  void walk(S target) {
    if (target == S::UNCONNECTED) return;
    step(E::CONNECT);
    if (target == S::CONNECTING) return;
    // The greeting has to be an untagged OK; a BYE at this point would lead to LOGGED_OUT.
    step(E::RECV_STATUS, {}, status("* OK [CAPABILITY IMAP4rev1 IDLE] ready"));
    if (target == S::NOAUTH) return;
    if (target == S::BROKEN) return step(E::DISCONNECT);
    step(E::LOGIN, tagged(LoginCommand::create("user", "secret"), "t001"));
    // Stops before the completion, so t001 is still unanswered and the table's RECV_COMPLETION can
    // finish the log-in.
    if (target == S::AUTHORIZING) return void(reserved_tag = "t001");
    step(E::RECV_COMPLETION, {}, status("t001 OK logged in"));
    if (target == S::AUTHORIZED) return;
    // Logging out branches off at AUTHORIZED, so these two targets never select a mailbox.
    if (target == S::LOGGING_OUT || target == S::LOGGED_OUT) {
      step(E::LOGOUT, tagged(LogoutCommand::create(), "t004"));
      if (target == S::LOGGING_OUT) return void(reserved_tag = "t004");
      return step(E::RECV_COMPLETION, {}, status("t004 OK bye"));
    }
    step(E::SELECT, tagged(SelectCommand::create(MailboxSpecifier::get_inbox()), "t002"));
    if (target == S::SELECTING) return void(reserved_tag = "t002");
    step(E::RECV_COMPLETION, {}, status("t002 OK [READ-WRITE] selected"));
    if (target == S::SELECTED) return;
    step(E::CLOSE_MAILBOX, tagged(CloseCommand::create(), "t003"));
    // CLOSING_MAILBOX is the only target left here, so no comparison is needed.
    reserved_tag = "t003";
  }
};

// The outcome of one cell: the next state, and "+" (go on), "" (nothing), or the start of the
// refusal's message.
struct Cell {
  S next;
  std::string told;
};

const char* const EARLY = "Command ";  // "Command %s too early: not connected to %s"
const char* const ALREADY = "Already connected or connecting to ";
const char* const NOT_AUTH = "Not authenticated with ";
const char* const LOGGED_IN = "Already logged in to ";
const char* const CLOSED = "Connection to ";  // "... closing or closed"
const char* const NOT_SELECTED = "Can't close mailbox, not selected";

// Builds the whole message and not just its start, so these cells also pin the names of the event
// and the state.
std::string cannot(E event, S state) {
  return std::string("Cannot perform operation ") + ClientSession::event_to_string(event) +
         " while session is " + ClientSession::state_to_string(state);
}

// Columns in event order: CONNECT, LOGIN, SEND_CMD, SELECT, CLOSE_MAILBOX, LOGOUT, DISCONNECT, CONNECTED,
// DISCONNECTED, RECV_STATUS (an untagged BYE), RECV_COMPLETION (of the reserved command, OK),
// RECV_ERROR, SEND_ERROR, TIMEOUT.
std::vector<std::pair<S, std::vector<Cell>>> table() {
  // One row for each of 11 states with 14 cells, 154 in all. Some rules run down the columns:
  // TIMEOUT moves only CONNECTING, to LOGGED_OUT; a receive or send error leads to BROKEN from
  // every state but UNCONNECTED; RECV_COMPLETION moves only the four states that wait for an
  // answer, namely AUTHORIZING, SELECTING, CLOSING_MAILBOX and LOGGING_OUT.
  const S U = S::UNCONNECTED, C = S::CONNECTING, N = S::NOAUTH, AI = S::AUTHORIZING, A = S::AUTHORIZED,
          SI = S::SELECTING, SE = S::SELECTED, CM = S::CLOSING_MAILBOX, LI = S::LOGGING_OUT,
          LO = S::LOGGED_OUT, B = S::BROKEN;
  return {
      {U,
       {{C, "+"},
        {U, EARLY},
        {U, EARLY},
        {U, EARLY},
        {U, EARLY},
        {U, EARLY},
        {U, ""},
        {U, ""},
        {U, ""},
        {U, ""},
        {U, ""},
        {U, ""},
        {U, ""},
        {U, ""}}},
      {C,
       {{C, ALREADY},
        {C, EARLY},
        {C, EARLY},
        {C, EARLY},
        {C, EARLY},
        {C, EARLY},
        {B, "+"},
        {C, ""},
        {C, ""},
        {LO, ""},
        {C, ""},
        {B, ""},
        {B, ""},
        {LO, ""}}},
      {N,
       {{N, ALREADY},
        {AI, "+"},
        {N, "+"},
        {N, NOT_AUTH},
        {N, NOT_AUTH},
        {LI, "+"},
        {B, "+"},
        {N, ""},
        {N, ""},
        {B, ""},
        {N, ""},
        {B, ""},
        {B, ""},
        {N, ""}}},
      {AI,
       {{AI, ALREADY},
        {AI, "Already logging in to "},
        {AI, NOT_AUTH},
        {AI, NOT_AUTH},
        {AI, NOT_AUTH},
        {AI, cannot(E::LOGOUT, AI)},
        {B, "+"},
        {AI, ""},
        {AI, ""},
        {B, ""},
        {A, ""},
        {B, ""},
        {B, ""},
        {AI, ""}}},
      {A,
       {{A, ALREADY},
        {A, LOGGED_IN},
        {A, "+"},
        {SI, "+"},
        {A, NOT_SELECTED},
        {LI, "+"},
        {B, "+"},
        {A, ""},
        {A, ""},
        {B, ""},
        {A, ""},
        {B, ""},
        {B, ""},
        {A, ""}}},
      {SI,
       {{SI, ALREADY},
        {SI, LOGGED_IN},
        {SI, "+"},
        {SI, cannot(E::SELECT, SI)},
        {SI, cannot(E::CLOSE_MAILBOX, SI)},
        {SI, cannot(E::LOGOUT, SI)},
        {B, "+"},
        {SI, ""},
        {SI, ""},
        {B, ""},
        {SE, ""},
        {B, ""},
        {B, ""},
        {SI, ""}}},
      {SE,
       {{SE, ALREADY},
        {SE, LOGGED_IN},
        {SE, "+"},
        {SI, "+"},
        {CM, "+"},
        {LI, "+"},
        {B, "+"},
        {SE, ""},
        {SE, ""},
        {B, ""},
        {SE, ""},
        {B, ""},
        {B, ""},
        {SE, ""}}},
      {CM,
       {{CM, ALREADY},
        {CM, LOGGED_IN},
        {CM, "+"},
        {CM, cannot(E::SELECT, CM)},
        {CM, NOT_SELECTED},
        {CM, cannot(E::LOGOUT, CM)},
        {B, "+"},
        {CM, ""},
        {CM, ""},
        {B, ""},
        {A, ""},
        {B, ""},
        {B, ""},
        {CM, ""}}},
      {LI,
       {{LI, ALREADY},
        {LI, LOGGED_IN},
        {LI, CLOSED},
        {LI, CLOSED},
        {LI, CLOSED},
        {LI, ""},
        {B, "+"},
        {LI, ""},
        {LI, ""},
        {LI, ""},
        {LO, ""},
        {B, ""},
        {B, ""},
        {LI, ""}}},
      {LO,
       {{LO, ALREADY},
        {LO, LOGGED_IN},
        {LO, CLOSED},
        {LO, CLOSED},
        {LO, CLOSED},
        {LO, CLOSED},
        {B, "+"},
        {LO, ""},
        {LO, ""},
        {LO, ""},
        {LO, ""},
        {B, ""},
        {B, ""},
        {LO, ""}}},
      {B,
       {{B, CLOSED},
        {B, CLOSED},
        {B, CLOSED},
        {B, CLOSED},
        {B, CLOSED},
        {B, CLOSED},
        {B, ""},
        {B, ""},
        {B, ""},
        {B, ""},
        {B, ""},
        {B, ""},
        {B, ""},
        {B, ""}}},
  };
}

TEST(ClientSessionMachine, EveryStateAndEvent) {
  auto failure = make_error(Error::NOT_CONNECTED, "wire cut");
  for (const auto& [state, cells] : table()) {
    // Cells are found by the event's number, so a row with a missing cell would be read past its
    // end.
    ASSERT_EQ(cells.size(), size_t(E::COUNT));
    for (unsigned e = 0; e < unsigned(E::COUNT); ++e) {
      auto event = E(e);
      SCOPED_TRACE(std::string(ClientSession::state_to_string(state)) + "@" +
                   ClientSession::event_to_string(event));
      // A new session for each cell, since the event under test may change its state for good.
      Path path(state);
      // Stops at once if the path went elsewhere, as the cell would then be checked against the
      // wrong row.
      ASSERT_EQ(path.session->get_state(), state);
      Params params(command_for(event));
      std::shared_ptr<StatusResponse> response;
      if (event == E::RECV_STATUS) response = status("* BYE going away");
      // In AUTHORIZING this is "t001 OK done", which answers the log-in and leads to AUTHORIZED.
      // In AUTHORIZED it is "t999 OK done", which answers nothing, and the state stays.
      if (event == E::RECV_COMPLETION) response = status(path.reserved_tag + " OK done");
      const Glib::Error* err = (event == E::RECV_ERROR || event == E::SEND_ERROR) ? &failure : nullptr;
      auto next = S(path.session->issue_event_for_testing(event, &params, response, err));
      const auto& cell = cells[e];
      // Compares names so that a failure prints readable states; the std::string on one side makes
      // this a comparison of text and not of pointers.
      EXPECT_EQ(ClientSession::state_to_string(next), std::string(ClientSession::state_to_string(cell.next)));
      if (cell.told == "+") {
        EXPECT_TRUE(params.proceed);
        EXPECT_FALSE(params.err);
      } else if (cell.told.empty()) {
        EXPECT_FALSE(params.proceed);
        // The streamed message is evaluated only when the check fails, that is when err is set, so
        // the dereference is valid.
        EXPECT_FALSE(params.err) << params.err->what();
      } else {
        EXPECT_FALSE(params.proceed);
        // Has to end the test when no error was set, because the next line dereferences it.
        ASSERT_TRUE(params.err);
        // Cuts the message to the length of the expected start, so the parts after it, such as the
        // endpoint's name, don't matter.
        EXPECT_EQ(std::string(params.err->what()).substr(0, cell.told.size()), cell.told);
      }
      // Leave nothing running: a session is closed before it goes.
      Params close(nullptr);
      path.session->issue_event_for_testing(E::DISCONNECT, &close);
      // Lets what the closed session still has pending run out before the next cell starts.
      Halcyra::Test::drain_main_loop();
    }
  }
  Halcyra::Test::drain_main_loop();
  // Both counts cover all the cells above: one session or connection kept alive by any of them
  // would show here.
  EXPECT_EQ(ClientSession::live_count(), 0);
  EXPECT_EQ(ClientConnection::live_count(), 0);
}

TEST(ClientSessionMachine, ProtocolStatesAndStrings) {
  Path selected(S::SELECTED);
  std::shared_ptr<MailboxSpecifier> mailbox;
  EXPECT_EQ(selected.session->get_protocol_state(&mailbox), ClientSession::ProtocolState::SELECTED);
  // Compares pointers: the session reports the same inbox object that the path selected.
  EXPECT_EQ(mailbox, MailboxSpecifier::get_inbox());
  EXPECT_TRUE(selected.session->get_connection());
  // Searches instead of comparing the whole text, so only the endpoint and the state name are
  // pinned.
  EXPECT_NE(
      selected.session->to_string().find("/127.0.0.1/default:1 MIREL_IMAP_CLIENT_SESSION_STATE_SELECTED"),
      std::string::npos);
  for (S s : {S::LOGGING_OUT, S::LOGGED_OUT, S::BROKEN}) {
    Path path(s);
    EXPECT_EQ(path.session->get_protocol_state(&mailbox), ClientSession::ProtocolState::UNCONNECTED);
    // The variable still holds the inbox from the selected session in the first round, so this
    // shows that the call resets it when no mailbox is selected.
    EXPECT_FALSE(mailbox);
    Params close(nullptr);
    path.session->issue_event_for_testing(E::DISCONNECT, &close);
  }
  Params close(nullptr);
  selected.session->issue_event_for_testing(E::DISCONNECT, &close);
  // Being an error and being remote are separate questions: REMOTE_CLOSE is remote without being
  // an error, and LOCAL_ERROR isn't remote.
  EXPECT_TRUE(ClientSession::disconnect_reason_is_error(ClientSession::DisconnectReason::REMOTE_ERROR));
  EXPECT_FALSE(ClientSession::disconnect_reason_is_error(ClientSession::DisconnectReason::REMOTE_CLOSE));
  EXPECT_TRUE(ClientSession::disconnect_reason_is_remote(ClientSession::DisconnectReason::REMOTE_CLOSE));
  EXPECT_FALSE(ClientSession::disconnect_reason_is_remote(ClientSession::DisconnectReason::LOCAL_ERROR));
  Halcyra::Test::drain_main_loop();
}

}  // namespace
}  // namespace Mirel::Imap
