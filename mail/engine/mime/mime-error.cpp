#include "mail/engine/mime/mime-error.h"

namespace Mirel::Mime {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_mime_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (error_domain().register_with_glibmm(), true);
}  // namespace

void raise(ErrorCode code, const Glib::ustring& message) {
  error_domain().raise(static_cast<int>(code), message);
}

}  // namespace Mirel::Mime
