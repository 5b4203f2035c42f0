/*
 * Counts init() calls against terminate(), stopping at zero so the unsigned count cannot wrap.
 */
#include "mail/client/util/date.h"

namespace Date {

namespace {
unsigned count = 0;
}

void init() { ++count; }

void terminate() {
  if (count > 0) --count;
}

unsigned init_count() { return count; }

}  // namespace Date
