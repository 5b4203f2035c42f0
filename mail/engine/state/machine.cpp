/*
 * Builds a flat table from the mappings and moves the current state through it. issue() picks the
 * cell's transition or the common one, calls it with the lock set and stores the state it returns.
 * The lock ties this to do_post_transition(), which accepts a step only while a transition is
 * running. That step runs once the new state is stored and the lock is cleared, so it may issue
 * events itself.
 */
#include "mail/engine/state/machine.h"

#include <cstdlib>

#include "common/log.h"
#include "common/printf.h"

namespace Mirel::State {

namespace {
// These lines start with the machine's own text, as callers and tests match on it.
[[noreturn]] void fatal_plain(const std::string& message) {
  Halcyra::Log::write_plain(nullptr, G_LOG_LEVEL_ERROR, message);
  std::abort();
}
}  // namespace

unsigned nop(unsigned state, unsigned, void*, const std::shared_ptr<BaseObject>&, const Glib::Error*) {
  return state;
}

// The descriptor must not be null, as the start state is read from it at once.
Machine::Machine(std::shared_ptr<MachineDescriptor> descriptor, const std::vector<Mapping>& mappings,
                 Transition common_transition)
    : descriptor_(std::move(descriptor)),
      state_(descriptor_->get_start_state()),
      common_transition_(std::move(common_transition)) {
  const unsigned states = descriptor_->get_state_count();
  const unsigned events = descriptor_->get_event_count();
  // Every mapping is checked before the table is filled, so the index computed below stays inside
  // it.
  for (auto& m : mappings) {
    if (m.state >= states) HLOG_FATAL("assertion failed: (mapping.state < descriptor.state_count)");
    if (m.event >= events) HLOG_FATAL("assertion failed: (mapping.event < descriptor.event_count)");
  }
  // Widened before multiplying, so the product is not computed in unsigned int.
  transitions_.resize(std::size_t(states) * events);
  for (auto& m : mappings) {
    // With 4 events, state 2 and event 1 use cell 9. A second mapping for the same pair ends the
    // process, even if the first one's transition is empty.
    auto& cell = transitions_[std::size_t(m.state) * events + m.event];
    if (cell) HLOG_FATAL("assertion failed: (transitions[mapping.state, mapping.event] == null)");
    cell.emplace(m);
  }
}

unsigned Machine::issue(unsigned event, void* user, const std::shared_ptr<BaseObject>& object,
                        const Glib::Error* err) {
  const unsigned states = descriptor_->get_state_count();
  const unsigned events = descriptor_->get_event_count();
  if (event >= events) HLOG_FATAL("assertion failed: (event < descriptor.event_count)");
  if (state_ >= states) HLOG_FATAL("assertion failed: (state < descriptor.state_count)");

  const auto& cell = transitions_[std::size_t(state_) * events + event];
  // The common transition stands in only for pairs with no mapping. A mapping with an empty
  // transition hides it, and the pair then has none.
  const Transition& transition = cell ? cell->transition : common_transition_;
  if (!transition) {
    std::string message = Halcyra::format("%s: No transition defined for %s@%s", to_string().c_str(),
                                          get_event_string(event).c_str(), get_state_string(state_).c_str());
    if (abort_on_no_transition_) fatal_plain(message);
    Halcyra::Log::write_plain(nullptr, G_LOG_LEVEL_CRITICAL, message);
    return state_;
  }

  if (locked_)
    fatal_plain(Halcyra::format("Fatal reentrancy on locked state machine %s: %s",
                                descriptor_->get_name().c_str(),
                                get_event_issued_string(state_, event).c_str()));

  const unsigned old_state = state_;
  locked_ = true;
  try {
    // The state changes only when the transition returns, so get_state() called inside it still
    // gives the old one.
    state_ = transition(old_state, event, user, object, err);
  } catch (...) {
    // A throwing transition leaves the state as it was, and the machine usable.
    locked_ = false;
    throw;
  }
  if (state_ >= states) HLOG_FATAL("assertion failed: (state < descriptor.state_count)");
  if (!locked_)
    fatal_plain(Halcyra::format("Exited transition to unlocked state machine %s: %s",
                                descriptor_->get_name().c_str(),
                                get_transition_string(old_state, event, state_).c_str()));
  locked_ = false;

  // Logged before the step runs, so transitions the step causes appear after this one.
  if (logging_)
    Halcyra::Log::write_plain(nullptr, G_LOG_LEVEL_MESSAGE,
                              to_string() + ": " + get_transition_string(old_state, event, state_));

  if (post_) {
    // Taken out first: the step runs unlocked and may issue events that register steps of their own.
    Post post = std::move(*post_);
    post_.reset();
    // The error pointer refers to the local copy and is valid only during this call.
    post.function(post.user, post.object, post.err ? &*post.err : nullptr);
  }
  // Read again after the step: if the transition went to 2 and the step's event led to 3, the
  // result is 3.
  return state_;
}

bool Machine::do_post_transition(PostTransition post, void* user, const std::shared_ptr<BaseObject>& object,
                                 const Glib::Error* err) {
  if (!locked_) {
    HLOG_WARNING("%s: Attempt to register post-transition while machine is unlocked", to_string().c_str());
    return false;
  }
  // The error is copied and the object shared, so both last until the step runs. The user pointer
  // is stored as it is, so what it points to must live that long.
  post_.emplace(Post{std::move(post), user, object, err ? std::optional<Glib::Error>(*err) : std::nullopt});
  return true;
}

std::string Machine::get_event_issued_string(unsigned state, unsigned event) const {
  return Halcyra::format("%s@%s", get_state_string(state).c_str(), get_event_string(event).c_str());
}

std::string Machine::get_transition_string(unsigned old_state, unsigned event, unsigned new_state) const {
  return Halcyra::format("%s@%s -> %s", get_state_string(old_state).c_str(), get_event_string(event).c_str(),
                         get_state_string(new_state).c_str());
}

std::string Machine::to_string() const {
  return Halcyra::format("Machine %s [%s]", descriptor_->get_name().c_str(),
                         get_state_string(state_).c_str());
}

}  // namespace Mirel::State
