#pragma once
// The lid-close actions, read from and changed through the plug's helper program: "show" answers
// one line "supported:dock:<action>:lid:<action>"; "dock_action"/"lid_action" with an action word,
// run through pkexec, answers "success" when the new action is stored.
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/task.h"

namespace Power {

enum class Action { IGNORE = 0, POWEROFF = 1, LOCK = 2, SUSPEND = 3, HALT = 4, NOT_SUPPORTED = 5 };

// The protocol word of an action, and back: the whole text must be one of the first five words
// exactly; anything else is NOT_SUPPORTED.
const char* action_to_string(int action);
Action string_to_action(std::string_view word);
// The enumeration name, for log lines.
const char* action_name(Action action);

class CliCommunicator : public std::enable_shared_from_this<CliCommunicator> {
 public:
  // Makes a communicator and starts reading the state ("show"); it arrives on the main loop.
  static std::shared_ptr<CliCommunicator> create();
  // Without reading anything (tests).
  static std::shared_ptr<CliCommunicator> create_unread();

  bool get_supported() const { return supported_; }
  Action get_lid_close() const { return lid_close_; }
  Action get_lid_close_dock() const { return lid_close_dock_; }

  // Runs the helper with "show" and takes in its answer.
  Halcyra::Task<void> get_state();
  // Reads one "show" answer into the fields.
  void apply_state(const std::string& output);

  // Asks the helper, through pkexec, to store `action` for the docked or the plain lid-close case.
  // Nothing runs without the permission. Ends once the answer is in; "changed" tells a stored one.
  Halcyra::Task<void> set_action_state(Action action, bool docked);

  // Whether a store answer says the action was stored.
  static bool is_success_reply(const std::string& output);

  // An action was stored.
  sigc::signal<void()>& signal_changed() { return changed_; }
  // The "show" answer has been read (the fields may have changed).
  sigc::signal<void()>& signal_state_read() { return state_read_; }

 private:
  CliCommunicator() = default;

  bool supported_ = false;
  Action lid_close_ = Action::IGNORE;
  Action lid_close_dock_ = Action::IGNORE;
  sigc::signal<void()> changed_;
  sigc::signal<void()> state_read_;
};

}  // namespace Power
