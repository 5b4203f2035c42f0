#include "mail/engine/util/trillian.h"

#include <glib.h>

namespace Mirel {

std::string to_string(Trillian value) {
  switch (value) {
    case Trillian::FALSE_:
      return "false";
    case Trillian::TRUE_:
      return "true";
    case Trillian::UNKNOWN:
      return "unknown";
  }
  g_return_if_fail_warning(nullptr, G_STRFUNC, "value is a Trillian");
  return {};
}

}  // namespace Mirel
