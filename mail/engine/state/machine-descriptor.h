#pragma once
// Names a state machine and gives its sizes and how to print its states and events.
#include <functional>
#include <memory>
#include <string>

#include "mail/engine/common/base-object.h"

namespace Mirel::State {

class MachineDescriptor : public BaseObject {
 public:
  using ToString = std::function<std::string(unsigned)>;

  // The start state must be below the state count.
  MachineDescriptor(std::string name, unsigned start_state, unsigned state_count, unsigned event_count,
                    ToString state_to_string = {}, ToString event_to_string = {});
  static std::shared_ptr<MachineDescriptor> create(std::string name, unsigned start_state,
                                                   unsigned state_count, unsigned event_count,
                                                   ToString state_to_string = {},
                                                   ToString event_to_string = {}) {
    return std::make_shared<MachineDescriptor>(std::move(name), start_state, state_count, event_count,
                                               std::move(state_to_string), std::move(event_to_string));
  }

  const std::string& get_name() const { return name_; }
  unsigned get_start_state() const { return start_state_; }
  unsigned get_state_count() const { return state_count_; }
  unsigned get_event_count() const { return event_count_; }

  // The to-string function's text, or "<name> STATE <n>" / "<name> EVENT <n>".
  std::string get_state_string(unsigned state) const;
  std::string get_event_string(unsigned event) const;

 private:
  const std::string name_;
  const unsigned start_state_;
  const unsigned state_count_;
  const unsigned event_count_;
  const ToString state_to_string_;
  const ToString event_to_string_;
};

}  // namespace Mirel::State
