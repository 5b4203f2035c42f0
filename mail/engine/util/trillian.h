#pragma once
// Three-valued truth.
#include <string>

namespace Mirel {

// GLib defines TRUE and FALSE as macros, so the two certain values carry a trailing underscore.
enum class Trillian { UNKNOWN = -1, FALSE_ = 0, TRUE_ = 1 };

constexpr bool to_boolean(Trillian value, bool if_unknown) {
  return value == Trillian::UNKNOWN ? if_unknown : value == Trillian::TRUE_;
}
constexpr Trillian trillian_from_boolean(bool value) { return value ? Trillian::TRUE_ : Trillian::FALSE_; }
constexpr int to_int(Trillian value) { return static_cast<int>(value); }
// 0 and 1 are certain; every other number is unknown.
constexpr Trillian trillian_from_int(int value) {
  return value == 0 ? Trillian::FALSE_ : (value == 1 ? Trillian::TRUE_ : Trillian::UNKNOWN);
}
constexpr bool is_certain(Trillian value) { return value == Trillian::TRUE_; }
constexpr bool is_uncertain(Trillian value) { return value != Trillian::TRUE_; }
constexpr bool is_possible(Trillian value) { return value != Trillian::FALSE_; }
constexpr bool is_impossible(Trillian value) { return value == Trillian::FALSE_; }
// "false", "true" or "unknown".
std::string to_string(Trillian value);

}  // namespace Mirel
