#include "mail/engine/imap/api/imap-error.h"

namespace Mirel::Imap {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_imap_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (error_domain().register_with_glibmm(), true);
}  // namespace

GQuark error_quark() { return error_domain().quark(); }

Glib::Error make_error(Error code, const Glib::ustring& message) {
  return error_domain().make(static_cast<int>(code), message);
}

void throw_error(Error code, const Glib::ustring& message) { throw make_error(code, message); }

bool is_error(const Glib::Error& error, Error code) {
  return error_domain().matches(error, static_cast<int>(code));
}

bool is_error(const Glib::Error& error) { return error_domain().matches(error); }

}  // namespace Mirel::Imap
