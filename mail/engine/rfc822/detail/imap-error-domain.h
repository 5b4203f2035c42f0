#pragma once
// The IMAP layer's error domain, as far as RFC 822 values raise it (dates that cannot be parsed).
// The IMAP layer owns the domain; this is the same quark, so its handlers see one domain.
#include "common/error-domain.h"

namespace Mirel::RFC822::Detail {

inline const Halcyra::ErrorDomain& imap_error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_imap_error-quark");
  return domain;
}
// The IMAP domain's code for data that cannot be parsed.
inline constexpr int IMAP_ERROR_PARSE = 0;

}  // namespace Mirel::RFC822::Detail
