#pragma once
#include <glibmm/datetime.h>

#include <ctime>

namespace Mirel::Time {

// Seconds since the epoch of the instant the date-time names, whatever its time zone.
time_t datetime_to_time_t(const Glib::DateTime& datetime);

}  // namespace Mirel::Time
