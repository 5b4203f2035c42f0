#pragma once
// Stored numbers brought into range as they are read, before they reach code that handles only the
// values of their enumeration.
#include "photos/imaging/orientation.h"

inline bool is_stored_orientation(int value) { return value >= 1 && value <= 8; }

// An orientation outside 1 to 8 reads as top-left.
inline Orientation orientation_from_stored(int value) {
  return is_stored_orientation(value) ? static_cast<Orientation>(value) : Orientation::TOP_LEFT;
}
