#include "mail/engine/util/util-time.h"

#include "mail/engine/util/detail/precondition.h"

namespace Mirel::Time {

time_t datetime_to_time_t(const Glib::DateTime& datetime) {
  MIREL_RETURN_VAL_IF_FAIL(datetime.gobj() != nullptr, "datetime != NULL", time_t(-1));
  // The instant itself: reading the wall-clock fields as local time would shift every date that
  // was not written in the process's own zone.
  return time_t(datetime.to_unix());
}

}  // namespace Mirel::Time
