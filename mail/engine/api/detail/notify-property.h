#pragma once
// Setters of the object model tell their listeners about every assignment, also one that keeps the
// value: clients re-read a setting on each notification and rely on hearing about a save that
// changed nothing.
#include "common/property.h"

namespace Mirel::detail {

template <class T, class U>
void set_and_notify(Halcyra::Property<T>& property, U&& value) {
  if (property.get() == value)
    property.signal_changed().emit();
  else
    property.set(std::forward<U>(value));
}

}  // namespace Mirel::detail
