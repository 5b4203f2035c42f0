/*
 * Runs a table-driven state machine: the constructor lays the mappings out as one row of events
 * per state, and issue() runs the cell for the current state and event, then stores the state it
 * returns. Pairs without a mapping go to the common transition. A transition must not issue an
 * event on its own machine, because the lock held around it turns that into an abort.
 */
#include "mail/engine/imap/transport/detail/deserializer-machine.h"

#include <cstdlib>

#include "common/log.h"
#include "common/printf.h"

namespace Mirel::Imap::Detail {

Machine::Machine(std::string name, unsigned start_state, unsigned state_count, unsigned event_count,
                 ToString state_to_string, ToString event_to_string, const std::vector<Mapping>& mappings,
                 Transition common_transition)
    : name_(std::move(name)), state_(start_state), state_count_(state_count), event_count_(event_count),
      state_to_string_(std::move(state_to_string)), event_to_string_(std::move(event_to_string)),
      cells_(static_cast<size_t>(state_count) * event_count), common_transition_(std::move(common_transition)) {
  if (start_state >= state_count) HLOG_FATAL("assertion failed: (start_state < state_count)");
  for (const auto& m : mappings) {
    if (m.state >= state_count || m.event >= event_count) HLOG_FATAL("assertion failed: (mapping in range)");
    // Row by row: with 5 events, state 2 and event 1 land in cell 2 * 5 + 1 = 11.
    auto& cell = cells_[static_cast<size_t>(m.state) * event_count + m.event];
    // A filled cell means the same pair was mapped twice, which is treated as fatal.
    if (cell) HLOG_FATAL("assertion failed: (transitions[mapping.state, mapping.event] == null)");
    cell = m.transition;
  }
}

unsigned Machine::issue(unsigned event, void* user, const std::shared_ptr<void>& object, const Glib::Error* err) {
  if (event >= event_count_) HLOG_FATAL("assertion failed: (event < descriptor.event_count)");
  if (locked_) {
    Halcyra::Log::write_plain(nullptr, G_LOG_LEVEL_ERROR,
                              Halcyra::format("Fatal reentrancy on locked state machine %s: %s@%s", name_.c_str(),
                                              get_state_string(state_).c_str(), get_event_string(event).c_str()));
    std::abort();
  }
  const auto& cell = cells_[static_cast<size_t>(state_) * event_count_ + event];
  const Transition& transition = cell ? cell : common_transition_;
  locked_ = true;
  // state_ keeps the old state while the transition runs; the result is range-checked first
  // because it picks the table row on the next call.
  unsigned next = transition(state_, event, user, object, err);
  locked_ = false;
  if (next >= state_count_) HLOG_FATAL("assertion failed: (state < descriptor.state_count)");
  state_ = next;
  return state_;
}

}  // namespace Mirel::Imap::Detail
