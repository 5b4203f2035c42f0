#pragma once
// The engine's own error domain. Callers outside the engine decide by the code alone; the message is
// for people.
#include "common/error-domain.h"

namespace Mirel {

enum class EngineError {
  NOT_OPEN = 0,
  ALREADY_OPEN = 1,
  ALREADY_EXISTS = 2,
  NOT_FOUND = 3,
  INVALID_ARGUMENT = 4,
  // 5 is retired and never reused.
  MISSING_FIELDS = 6,
  NOT_AVAILABLE = 7,
  NOT_USABLE = 8,
  MUST_BE_CLOSED = 9,
  DATABASE_DAMAGED = 10,
  DATABASE_NOT_ACCESSIBLE = 11,
  DATABASE_TOO_NEW = 12,
  UNSUPPORTED = 13,
};

// "mirel_engine_error-quark".
const Halcyra::ErrorDomain& engine_error_domain();
Glib::Error make_engine_error(EngineError code, const Glib::ustring& message);
[[noreturn]] void raise_engine_error(EngineError code, const Glib::ustring& message);
bool is_engine_error(const Glib::Error& error, EngineError code);

}  // namespace Mirel
