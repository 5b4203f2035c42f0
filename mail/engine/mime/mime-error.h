#pragma once
// The MIME error domain: one code, for every value that cannot be parsed.
#include "common/error-domain.h"

namespace Mirel::Mime {

enum class ErrorCode { PARSE = 0 };

const Halcyra::ErrorDomain& error_domain();
[[noreturn]] void raise(ErrorCode code, const Glib::ustring& message);

}  // namespace Mirel::Mime
