#pragma once
// One calculation of a window: what was typed and what it gave.
#include <glibmm/ustring.h>

namespace Halcyra::Calculator {

struct History {
  Glib::ustring expression;
  Glib::ustring result;
  bool operator==(const History&) const = default;
};

}  // namespace Halcyra::Calculator
