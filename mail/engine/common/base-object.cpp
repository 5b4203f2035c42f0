/*
 * Writes one fixed line; a null stream only logs a critical.
 */
#include "mail/engine/common/base-object.h"

#include <glib.h>

namespace Mirel {

void BaseObject::dump(FILE* outs) {
  g_return_if_fail(outs != nullptr);
  fputs("Reference tracking disabled.\n", outs);
}

}  // namespace Mirel
