#pragma once
// Modifier tests for the tools' pointer handlers.
#include <gdk/gdk.h>

namespace EditingTools {

// Whether the keyboard modifiers held are exactly `mask`; Caps Lock, Num Lock and the mouse buttons
// never count.
inline bool has_only_key_modifier(guint state, guint mask) {
  constexpr guint kKeyModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD3_MASK |
                                  GDK_MOD4_MASK | GDK_MOD5_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK |
                                  GDK_META_MASK;
  return (state & kKeyModifiers) == mask;
}

}  // namespace EditingTools
