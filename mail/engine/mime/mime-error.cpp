#include "mail/engine/mime/mime-error.h"

namespace Mirel::Mime {

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_mime_error-quark");
  return domain;
}

void raise(ErrorCode code, const Glib::ustring& message) {
  error_domain().raise(static_cast<int>(code), message);
}

}  // namespace Mirel::Mime
