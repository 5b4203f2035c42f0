#pragma once
// A dense (state x event) transition table with the interface of the engine's state-machine
// framework, for the response reader until that framework is on the main line; switching means
// replacing this type and the object parameter's type.
#include <glibmm/error.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Mirel::Imap::Detail {

class Machine {
 public:
  using Transition = std::function<unsigned(unsigned, unsigned, void*, const std::shared_ptr<void>&, const Glib::Error*)>;
  using ToString = std::function<std::string(unsigned)>;
  struct Mapping {
    unsigned state;
    unsigned event;
    Transition transition;
  };

  Machine(std::string name, unsigned start_state, unsigned state_count, unsigned event_count, ToString state_to_string,
          ToString event_to_string, const std::vector<Mapping>& mappings, Transition common_transition);

  unsigned issue(unsigned event, void* user = nullptr, const std::shared_ptr<void>& object = {},
                 const Glib::Error* err = nullptr);
  unsigned get_state() const { return state_; }
  std::string get_state_string(unsigned state) const { return state_to_string_(state); }
  std::string get_event_string(unsigned event) const { return event_to_string_(event); }

 private:
  std::string name_;
  unsigned state_;
  unsigned state_count_;
  unsigned event_count_;
  ToString state_to_string_;
  ToString event_to_string_;
  std::vector<Transition> cells_;
  Transition common_transition_;
  bool locked_ = false;
};

}  // namespace Mirel::Imap::Detail
