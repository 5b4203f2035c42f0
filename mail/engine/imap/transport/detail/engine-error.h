#pragma once
// The engine's error domain, for the reader's own life-cycle errors ("Deserializer already open",
// "Deserializer closed"). Registered under the engine's quark string, so it is the same GLib domain
// the engine's object model raises.
#include "common/error-domain.h"

namespace Mirel::Imap::Detail {

inline const Halcyra::ErrorDomain& engine_error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_engine_error-quark");
  return domain;
}

inline constexpr int ENGINE_ERROR_NOT_OPEN = 0;
inline constexpr int ENGINE_ERROR_ALREADY_OPEN = 1;
inline constexpr int ENGINE_ERROR_CLOSED = 8;

}  // namespace Mirel::Imap::Detail
