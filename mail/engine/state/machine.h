#pragma once
// A table-driven finite-state machine for protocols and life cycles. Issuing an event runs the
// transition for the (state, event) pair under a guard that forbids issuing from inside it, adopts the
// state it returns, then runs the one post-transition step the transition may have asked for. Broken
// tables, out-of-range values, missing transitions (unless abort is cleared) and re-entrant issuing are
// programming errors and end the process.
#include <optional>
#include <vector>

#include "mail/engine/state/machine-descriptor.h"
#include "mail/engine/state/mapping.h"

namespace Mirel::State {

class Machine : public BaseObject {
 public:
  Machine(std::shared_ptr<MachineDescriptor> descriptor, const std::vector<Mapping>& mappings,
          Transition common_transition = {});
  static std::shared_ptr<Machine> create(std::shared_ptr<MachineDescriptor> descriptor,
                                         const std::vector<Mapping>& mappings,
                                         Transition common_transition = {}) {
    return std::make_shared<Machine>(std::move(descriptor), mappings, std::move(common_transition));
  }

  // The state after the event (and after any events its post-transition step issued).
  unsigned issue(unsigned event, void* user = nullptr, const std::shared_ptr<BaseObject>& object = {},
                 const Glib::Error* err = nullptr);
  // Only from inside a transition; the last registration wins. False (with a warning) otherwise.
  bool do_post_transition(PostTransition post, void* user = nullptr,
                          const std::shared_ptr<BaseObject>& object = {}, const Glib::Error* err = nullptr);

  unsigned get_state() const { return state_; }
  bool get_abort_on_no_transition() const { return abort_on_no_transition_; }
  void set_abort_on_no_transition(bool abort) { abort_on_no_transition_ = abort; }
  bool is_logging() const { return logging_; }
  void set_logging(bool logging) { logging_ = logging; }

  std::string get_state_string(unsigned state) const { return descriptor_->get_state_string(state); }
  std::string get_event_string(unsigned event) const { return descriptor_->get_event_string(event); }
  // "<state>@<event>"
  std::string get_event_issued_string(unsigned state, unsigned event) const;
  // "<old>@<event> -> <new>"
  std::string get_transition_string(unsigned old_state, unsigned event, unsigned new_state) const;
  // "Machine <name> [<state>]"
  std::string to_string() const;

 private:
  struct Post {
    PostTransition function;
    void* user;
    std::shared_ptr<BaseObject> object;
    std::optional<Glib::Error> err;
  };

  const std::shared_ptr<MachineDescriptor> descriptor_;
  unsigned state_;
  // state_count x event_count cells; the cell for (s, e) is at s * event_count + e.
  std::vector<std::optional<Mapping>> transitions_;
  Transition common_transition_;
  bool locked_ = false;
  bool abort_on_no_transition_ = true;
  bool logging_ = false;
  std::optional<Post> post_;
};

}  // namespace Mirel::State
