#pragma once
// The SMTP client's error domain. Callers outside the client tell refused credentials from every
// other failure by AUTH_REJECTED alone.
#include <glibmm/error.h>
#include <glibmm/ustring.h>

#include "common/error-domain.h"

namespace Mirel::Smtp {

enum class Error {
  MALFORMED = 0,
  TLS_UPGRADE_FAILED = 1,
  AUTH_REJECTED = 2,
  SERVER_REFUSED = 3,
  CONNECTION_EXISTS = 4,
  NO_CONNECTION = 5,
  MESSAGE_INCOMPLETE = 6,
  STARTTLS_UNAVAILABLE = 7,
  // A recipient refused for good (a 5xx reply): sending the message again cannot succeed.
  RECIPIENT_REFUSED = 8,
};

const Halcyra::ErrorDomain& error_domain();
Glib::Error make_error(Error code, const Glib::ustring& message);
[[noreturn]] void raise(Error code, const Glib::ustring& message);
bool is_error(const Glib::Error& error, Error code);

}  // namespace Mirel::Smtp
