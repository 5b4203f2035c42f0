/*
 * Drives Machine through small tables that map a state and event pair to a transition, then checks
 * the state that issue returns, the lines it logs and the conditions that end the process. The
 * helpers build the tables: one models a connection, the other maps a single pair so that misses
 * are easy to provoke. Tests that expect log output install LogCapture before issuing events,
 * while the death tests match the text of the fatal message instead.
 */
#include <gtest/gtest.h>

#include "mail/engine/state/machine.h"
#include "tests/support/log-capture.h"

using namespace Mirel::State;
using Halcyra::Test::LogCapture;

namespace {

// A small connection life cycle: the table the tests below walk.
enum S : unsigned { CLOSED, CONNECTING, OPEN, STATE_COUNT };
enum E : unsigned { CONNECT, CONNECTED, SEND, CLOSE, EVENT_COUNT };

// A value at or past STATE_COUNT gives "?" instead of reading beyond the array, so the names must
// stay in the order of the enum.
const char* state_name(unsigned s) {
  static const char* names[] = {"closed", "connecting", "open"};
  return s < STATE_COUNT ? names[s] : "?";
}
const char* event_name(unsigned e) {
  static const char* names[] = {"connect", "connected", "send", "close"};
  return e < EVENT_COUNT ? names[e] : "?";
}

// Makes a transition that ignores its arguments and answers a fixed state. The target is captured
// by value because the function outlives this call inside the machine's table.
Transition to(unsigned target) {
  return [target](unsigned, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error*) {
    return target;
  };
}

// Entries in `extra` are appended to the five fixed ones, so they must name other pairs: a pair
// mapped twice is fatal, as BrokenTablesAndValues shows.
std::shared_ptr<Machine> connection_machine(std::vector<Mapping> extra = {}) {
  auto descriptor = MachineDescriptor::create(
      "conn", CLOSED, STATE_COUNT, EVENT_COUNT, [](unsigned s) { return std::string(state_name(s)); },
      [](unsigned e) { return std::string(event_name(e)); });
  // SEND is mapped only in OPEN, where nop keeps the state. CLOSE works from both CONNECTING and
  // OPEN.
  std::vector<Mapping> mappings = {
      {CLOSED, CONNECT, to(CONNECTING)}, {CONNECTING, CONNECTED, to(OPEN)}, {OPEN, SEND, nop},
      {OPEN, CLOSE, to(CLOSED)},         {CONNECTING, CLOSE, to(CLOSED)},
  };
  for (auto& m : extra) mappings.push_back(m);
  return Machine::create(descriptor, mappings);
}

// Maps only state 0 with event 1, which leaves three of the four pairs to `common`, or to the
// missing-transition handling when `common` is empty.
std::shared_ptr<Machine> two_by_two(Transition common = {}) {
  auto descriptor = MachineDescriptor::create("tiny", 0, 2, 2);
  return Machine::create(descriptor, {Mapping(0, 1, to(1))}, std::move(common));
}

}  // namespace

TEST(StateMachine, WalksItsTable) {
  struct Step {
    unsigned event;
    unsigned expected;
  };
  // Each expected state is the starting point of the next step, so the order matters. The walk
  // ends in CLOSED, which the to_string check below relies on.
  const Step walk[] = {{CONNECT, CONNECTING}, {CONNECTED, OPEN},     {SEND, OPEN},   {SEND, OPEN},
                       {CLOSE, CLOSED},       {CONNECT, CONNECTING}, {CLOSE, CLOSED}};
  auto machine = connection_machine();
  for (auto& step : walk) {
    SCOPED_TRACE(event_name(step.event));
    EXPECT_EQ(machine->issue(step.event), step.expected);
    EXPECT_EQ(machine->get_state(), step.expected);
  }
  EXPECT_EQ(machine->to_string(), "Machine conn [closed]");
  // The states are passed in as arguments: the machine is closed by now, yet the text speaks of
  // open.
  EXPECT_EQ(machine->get_transition_string(OPEN, CLOSE, CLOSED), "open@close -> closed");
  EXPECT_EQ(machine->get_event_issued_string(OPEN, SEND), "open@send");
}

TEST(StateMachine, TransitionsSeeTheIssuersArguments) {
  struct Payload : Mirel::BaseObject {};
  auto payload = std::make_shared<Payload>();
  int user = 5;
  Glib::Error err(g_quark_from_static_string("test-error-quark"), 2, "boom");
  bool checked = false;
  auto descriptor = MachineDescriptor::create("args", 0, 1, 1);
  auto machine = Machine::create(
      descriptor, {Mapping(0, 0,
                           [&](unsigned s, unsigned e, void* u, const std::shared_ptr<Mirel::BaseObject>& o,
                               const Glib::Error* x) {
                             // The user pointer and the payload are compared by identity, and `x`
                             // is tested for null before its code is read.
                             checked = s == 0 && e == 0 && u == &user && o == payload && x && x->code() == 2;
                             return 0u;
                           })});
  machine->issue(0, &user, payload, &err);
  EXPECT_TRUE(checked);
}

TEST(StateMachine, MissingTransitionWithAbortClearedIsACritical) {
  LogCapture::install(true);
  auto machine = two_by_two();
  EXPECT_EQ(machine->issue(1), 1u);
  // The first machine took a mapped pair, so its abort setting did not matter. This one issues an
  // unmapped pair, which would end the process if the setting were not cleared first.
  auto fresh = two_by_two();
  fresh->set_abort_on_no_transition(false);
  // With no transition to run, the state stays at 0 and is returned.
  EXPECT_EQ(fresh->issue(0), 0u);
  bool found = false;
  for (auto& line : LogCapture::lines())
    if (line.level == G_LOG_LEVEL_CRITICAL)
      found =
          line.message == "Machine tiny [tiny STATE 0]: No transition defined for tiny EVENT 0@tiny STATE 0";
  EXPECT_TRUE(found);
}

TEST(StateMachine, CommonTransitionTakesEveryUnmappedPairButNotAnEmptyMapping) {
  LogCapture::install(true);
  int common_calls = 0;
  auto machine = two_by_two(
      [&](unsigned s, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error*) {
        ++common_calls;
        return s;
      });
  // Event 0 in state 0 is unmapped and goes to the common transition, which keeps state 0. Event 1
  // then moves to 1 by the table. Both events are unmapped in state 1, so the common transition
  // runs twice more, three calls in total.
  EXPECT_EQ(machine->issue(0), 0u);
  EXPECT_EQ(machine->issue(1), 1u);  // mapped
  EXPECT_EQ(machine->issue(0), 1u);
  EXPECT_EQ(machine->issue(1), 1u);
  EXPECT_EQ(common_calls, 3);

  auto descriptor = MachineDescriptor::create("holey", 0, 1, 1);
  // The pair is present in the table but its transition is empty. That counts as missing, and the
  // common transition to(0) is not used in its place.
  auto holey = Machine::create(descriptor, {Mapping(0, 0, {})}, to(0));
  holey->set_abort_on_no_transition(false);
  holey->issue(0);
  EXPECT_TRUE(
      LogCapture::contains("No transition defined for holey EVENT 0@holey STATE 0", G_LOG_LEVEL_CRITICAL));
}

TEST(StateMachine, PostTransitionRunsUnlockedAndTheLastRegistrationWins) {
  // Declared ahead of `chain`, which captures it by reference and uses it only once
  // Machine::create has filled it in.
  std::shared_ptr<Machine> machine;
  std::vector<std::string> ran;
  auto chain = [&](unsigned, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error*) {
    machine->do_post_transition([&](void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error*) {
      ran.push_back("first");
    });
    // This error is destroyed when `chain` returns, before the post-transition runs, so reading
    // "carried" there depends on the machine keeping its own copy.
    Glib::Error err(g_quark_from_static_string("test-error-quark"), 9, "carried");
    // Replaces the registration just above, which is why "first" must not appear in `ran`.
    machine->do_post_transition(
        [&](void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error* e) {
          ran.push_back(std::string("second ") + (e ? e->what().c_str() : ""));
          machine->issue(CONNECTED);  // allowed: the machine is unlocked again
        },
        nullptr, {}, &err);
    return unsigned(CONNECTING);
  };
  auto descriptor = MachineDescriptor::create("chain", CLOSED, STATE_COUNT, EVENT_COUNT);
  machine = Machine::create(descriptor,
                            {Mapping(CLOSED, CONNECT, chain), Mapping(CONNECTING, CONNECTED, to(OPEN))});
  // CONNECT moves closed to connecting, then the post-transition issues CONNECTED, which moves on
  // to open before the outer issue returns.
  EXPECT_EQ(machine->issue(CONNECT), unsigned(OPEN)) << "issue answers the state after the chained event";
  EXPECT_EQ(ran, (std::vector<std::string>{"second carried"}));
}

TEST(StateMachine, PostTransitionOutsideATransitionIsRefused) {
  LogCapture::install(true);
  auto machine = connection_machine();
  // No transition is running here, so the registration answers false and logs a warning instead of
  // being kept for a later issue.
  EXPECT_FALSE(machine->do_post_transition(
      [](void*, const std::shared_ptr<Mirel::BaseObject>&, const Glib::Error*) {}));
  EXPECT_TRUE(LogCapture::contains(
      "Machine conn [closed]: Attempt to register post-transition while machine is unlocked",
      G_LOG_LEVEL_WARNING));
}

TEST(StateMachine, LoggingShowsEachTransition) {
  LogCapture::install(true);
  auto machine = connection_machine();
  machine->set_logging(true);
  machine->issue(CONNECT);
  // The bracketed state is already the new one, so the line is written after the state has
  // changed.
  EXPECT_TRUE(
      LogCapture::contains("Machine conn [connecting]: closed@connect -> connecting", G_LOG_LEVEL_MESSAGE));
}

TEST(StateMachine, ThrowingTransitionLeavesTheMachineUsable) {
  auto descriptor = MachineDescriptor::create("throws", 0, 2, 2);
  auto machine = Machine::create(
      descriptor, {Mapping(0, 0,
                           [](unsigned, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&,
                              const Glib::Error*) -> unsigned { throw std::runtime_error("parser broke"); }),
                   Mapping(0, 1, to(1))});
  // The exception reaches the caller and the state is left as it was.
  EXPECT_THROW(machine->issue(0), std::runtime_error);
  EXPECT_EQ(machine->get_state(), 0u);
  // If the throw had left the machine locked, this call would end the process as a re-entrant
  // issue.
  EXPECT_EQ(machine->issue(1), 1u) << "no false re-entrancy after the throw";
}

TEST(StateMachine, DefaultStrings) {
  // No naming functions are given, so the texts are built from the descriptor's name and the
  // number.
  auto d = MachineDescriptor::create("plain", 0, 3, 4);
  EXPECT_EQ(d->get_state_string(2), "plain STATE 2");
  EXPECT_EQ(d->get_event_string(3), "plain EVENT 3");
}

// Programming errors end the process.
using StateMachineDeathTest = ::testing::Test;

TEST_F(StateMachineDeathTest, BrokenTablesAndValues) {
  // In this style googletest runs the test binary afresh for each death check instead of
  // continuing from a bare fork, which matters when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto d = MachineDescriptor::create("bad", 0, 2, 2);
  // With two states the valid indexes are 0 and 1, so 2 is the first one out of range. The next
  // check does the same for events.
  EXPECT_DEATH(Machine::create(d, {Mapping(2, 0, nop)}), "mapping.state < descriptor.state_count");
  EXPECT_DEATH(Machine::create(d, {Mapping(0, 2, nop)}), "mapping.event < descriptor.event_count");
  // The expected text is a regular expression, hence the escaped brackets.
  EXPECT_DEATH(Machine::create(d, {Mapping(0, 0, nop), Mapping(0, 0, nop)}),
               "transitions\\[mapping.state, mapping.event\\] == null");
  // Creation accepts this table because the target 5 becomes known only when the transition runs.
  // The range check on the result therefore fires in issue, not in create.
  auto machine = Machine::create(d, {Mapping(0, 0, to(5))});
  EXPECT_DEATH(machine->issue(2), "event < descriptor.event_count");
  EXPECT_DEATH(machine->issue(0), "state < descriptor.state_count");
  EXPECT_DEATH(MachineDescriptor::create("worse", 3, 2, 2), "start_state < state_count");
}

TEST_F(StateMachineDeathTest, MissingTransitionWithAbortOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The abort setting is left untouched here, so the same miss that is only a critical in the
  // earlier test is fatal.
  auto machine = two_by_two();
  EXPECT_DEATH(machine->issue(0),
               "Machine tiny \\[tiny STATE 0\\]: No transition defined for tiny EVENT 0@tiny STATE 0");
}

TEST_F(StateMachineDeathTest, ReentrantIssue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::shared_ptr<Machine> machine;
  auto descriptor = MachineDescriptor::create("loop", 0, 1, 1);
  machine = Machine::create(
      descriptor, {Mapping(0, 0,
                           [&](unsigned s, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&,
                               const Glib::Error*) {
                             // Runs while the outer issue still holds the machine locked. A
                             // transition that needs to issue a further event has to register a
                             // post-transition instead.
                             machine->issue(0);
                             return s;
                           })});
  EXPECT_DEATH(machine->issue(0), "Fatal reentrancy on locked state machine loop: loop STATE 0@loop EVENT 0");
}
