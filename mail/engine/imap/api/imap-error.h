#pragma once
// The IMAP layer's error domain: wire text that cannot be parsed, parameters of the wrong kind,
// connection and server failures.
#include <glibmm/error.h>
#include <glibmm/ustring.h>

#include "common/error-domain.h"

namespace Mirel::Imap {

enum class Error {
  PARSE_ERROR = 0,
  TYPE_ERROR = 1,
  NOT_CONNECTED = 2,
  ALREADY_CONNECTED = 3,
  SERVER_ERROR = 4,
  UNAUTHENTICATED = 5,
  NOT_SUPPORTED = 6,
  INVALID = 7,
  TIMED_OUT = 8,
  UNAVAILABLE = 9,
};

// "mirel_imap_error-quark".
const Halcyra::ErrorDomain& error_domain();
GQuark error_quark();

Glib::Error make_error(Error code, const Glib::ustring& message);
[[noreturn]] void throw_error(Error code, const Glib::ustring& message);
bool is_error(const Glib::Error& error, Error code);
bool is_error(const Glib::Error& error);

// A claim for a session that could not be met: the session did not come up (no connection, a greeting
// refused, STARTTLS or LOGIN refused or not offered, the credentials refused) or none could be made.
// The session's own error, domain, code and text as they were raised; the type alone tells it from
// the same code answering a command on a session that was up, which is an answer to that command.
class SessionUnavailable : public Glib::Error {
 public:
  explicit SessionUnavailable(const Glib::Error& cause) : Glib::Error(cause) {}
};

}  // namespace Mirel::Imap
