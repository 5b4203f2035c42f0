#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_smtp_error-quark");
  return domain;
}

Glib::Error make_error(Error code, const Glib::ustring& message) {
  return error_domain().make(static_cast<int>(code), message);
}

void raise(Error code, const Glib::ustring& message) { throw make_error(code, message); }

bool is_error(const Glib::Error& error, Error code) {
  return error_domain().matches(error, static_cast<int>(code));
}

}  // namespace Mirel::Smtp
