#pragma once
// Process-wide glue of the IMAP account engine, and the one rule by which folder and replay code tell
// a lost connection (reconnect and try again) from a request that failed on its own.
#include <glibmm/error.h>

#include <exception>

namespace Mirel::ImapEngine {

// False for a cancellation; true for any other error outside the IMAP and engine domains, and for
// IMAP not-connected, server-error and timed-out and engine not-available. A failure that is not a
// Glib::Error is our own bug, never a lost connection: false.
bool is_hard_failure(const Glib::Error& error);
bool is_hard_failure(const std::exception_ptr& error);

// Whether the server itself refused the request (a NO or BAD): retrying the same request cannot help.
bool is_server_refusal(const std::exception_ptr& error);

}  // namespace Mirel::ImapEngine
