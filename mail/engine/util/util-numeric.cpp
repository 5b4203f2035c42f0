/*
 * Rounds up by truncating to a multiple, then adding one unit for any remainder: 13 by 5 gives 15.
 */
#include "mail/engine/util/util-numeric.h"

#include "mail/engine/util/detail/precondition.h"

namespace Mirel::Numeric {

int int_round_up(int value, int unit) {
  MIREL_RETURN_VAL_IF_FAIL(unit > 0, "unit > 0", value);
  int rounded = (value / unit) * unit;
  return value % unit == 0 ? rounded : rounded + unit;
}

}  // namespace Mirel::Numeric
