#pragma once
// Errors of the wait primitives. Cancellation is GIO's cancelled error, never one of these.
#include <glibmm/error.h>
#include <glibmm/ustring.h>

#include "common/error-domain.h"

namespace Mirel::Nonblocking {

enum class NonblockingError { INVALID = 0 };

const Halcyra::ErrorDomain& error_domain();
GQuark error_quark();

// Waiters resume from the main loop's idle queue at this priority.
inline constexpr int WAKE_PRIORITY = G_PRIORITY_DEFAULT_IDLE;

namespace detail {
// Throws a copy of `error` as the subclass its domain is registered with (Gio::Error for GIO's).
[[noreturn]] void throw_copy(const Glib::Error& error);
// The I/O cancelled error with `message`.
std::exception_ptr cancelled(const Glib::ustring& message);
}  // namespace detail

}  // namespace Mirel::Nonblocking
