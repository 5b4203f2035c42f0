#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_smtp_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (error_domain().register_with_glibmm(), true);
}  // namespace

Glib::Error make_error(Error code, const Glib::ustring& message) {
  return error_domain().make(static_cast<int>(code), message);
}

void raise(Error code, const Glib::ustring& message) { throw make_error(code, message); }

bool is_error(const Glib::Error& error, Error code) {
  return error_domain().matches(error, static_cast<int>(code));
}

}  // namespace Mirel::Smtp
