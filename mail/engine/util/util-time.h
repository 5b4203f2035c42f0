#pragma once
#include <glibmm/datetime.h>

#include <ctime>

namespace Mirel::Time {

// Seconds since the epoch of the instant the date-time names, whatever its time zone.
time_t datetime_to_time_t(const Glib::DateTime& datetime);

// Glib::DateTime::create_now_local(seconds), with the local time zone made once for each value of
// TZ: without TZ, GLib reads the zone's file again on every call, which a fetch of many dated
// envelopes pays for each one.
Glib::DateTime local_from_unix(gint64 seconds);

}  // namespace Mirel::Time
