/*
 * Keeps a state machine's fixed description and falls back to numbered names when no printing
 * function was given.
 */
#include "mail/engine/state/machine-descriptor.h"

#include "common/log.h"
#include "common/printf.h"

namespace Mirel::State {

MachineDescriptor::MachineDescriptor(std::string name, unsigned start_state, unsigned state_count,
                                     unsigned event_count, ToString state_to_string, ToString event_to_string)
    : name_(std::move(name)),
      start_state_(start_state),
      state_count_(state_count),
      event_count_(event_count),
      state_to_string_(std::move(state_to_string)),
      event_to_string_(std::move(event_to_string)) {
  // With 3 states the highest start state is 2; a count of 0 fails for every start state.
  if (start_state_ >= state_count_) HLOG_FATAL("assertion failed: (start_state < state_count)");
}

std::string MachineDescriptor::get_state_string(unsigned state) const {
  // An empty function tests false. The number is not range-checked, so out-of-range values can
  // still be printed.
  if (state_to_string_) return state_to_string_(state);
  return Halcyra::format("%s STATE %u", name_.c_str(), state);
}

std::string MachineDescriptor::get_event_string(unsigned event) const {
  if (event_to_string_) return event_to_string_(event);
  return Halcyra::format("%s EVENT %u", name_.c_str(), event);
}

}  // namespace Mirel::State
