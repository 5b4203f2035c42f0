#pragma once
// Which transition function handles one event in one state.
#include <glibmm/error.h>

#include <functional>
#include <memory>

#include "mail/engine/common/base-object.h"

namespace Mirel::State {

// (state, event, user data, object, error) -> the new state. User data and object are the issuer's.
using Transition = std::function<unsigned(unsigned, unsigned, void*, const std::shared_ptr<BaseObject>&,
                                          const Glib::Error*)>;
using PostTransition = std::function<void(void*, const std::shared_ptr<BaseObject>&, const Glib::Error*)>;

struct Mapping {
  Mapping(unsigned state, unsigned event, Transition transition)
      : state(state), event(event), transition(std::move(transition)) {}
  unsigned state;
  unsigned event;
  // May be empty: the pair then counts as having no transition.
  Transition transition;
};

// The transition that stays where it is.
unsigned nop(unsigned state, unsigned event, void* user, const std::shared_ptr<BaseObject>& object,
             const Glib::Error* err);

}  // namespace Mirel::State
