#include "mail/engine/nonblocking/nonblocking-error.h"

#include <giomm/error.h>

namespace Mirel::Nonblocking {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_nonblocking_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (error_domain().register_with_glibmm(), true);
}  // namespace

GQuark error_quark() { return error_domain().quark(); }

namespace detail {

void throw_copy(const Glib::Error& error) {
  if (const GError* e = error.gobj()) Glib::Error::throw_exception(g_error_copy(e));
  throw error;
}

std::exception_ptr cancelled(const Glib::ustring& message) {
  return std::make_exception_ptr(Gio::Error(Gio::Error::CANCELLED, message));
}

}  // namespace detail
}  // namespace Mirel::Nonblocking
