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

}  // namespace Mirel::Imap
