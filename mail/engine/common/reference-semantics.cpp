/*
 * Lowers the use count and, at zero, runs the listeners before the object's own hook.
 */
#include "mail/engine/common/reference-semantics.h"

#include "common/log.h"

namespace Mirel {

void ReferenceSemantics::release() {
  if (manual_ref_count_ <= 0) HLOG_FATAL("assertion failed: (manual_ref_count > 0)");
  if (--manual_ref_count_ == 0) {
    freed_.emit();
    on_freed();
  }
}

}  // namespace Mirel
