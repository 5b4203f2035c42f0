#include "mail/engine/util/util-time.h"

#include <mutex>
#include <optional>
#include <string>

#include "mail/engine/util/detail/precondition.h"

namespace Mirel::Time {

time_t datetime_to_time_t(const Glib::DateTime& datetime) {
  MIREL_RETURN_VAL_IF_FAIL(datetime.gobj() != nullptr, "datetime != NULL", time_t(-1));
  // The instant itself: reading the wall-clock fields as local time would shift every date that
  // was not written in the process's own zone.
  return time_t(datetime.to_unix());
}

Glib::DateTime local_from_unix(gint64 seconds) {
  static std::mutex lock;
  static std::optional<std::string> zone_tz;
  static GTimeZone* zone = nullptr;
  GTimeZone* tz = nullptr;
  {
    const char* tz_env = g_getenv("TZ");
    std::lock_guard<std::mutex> hold(lock);
    if (!zone || (tz_env ? !zone_tz || *zone_tz != tz_env : zone_tz.has_value())) {
      if (zone) g_time_zone_unref(zone);
      zone = g_time_zone_new_local();
      zone_tz = tz_env ? std::optional<std::string>(tz_env) : std::nullopt;
    }
    tz = g_time_zone_ref(zone);
  }
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  GDateTime* local = utc ? g_date_time_to_timezone(utc, tz) : nullptr;
  if (utc) g_date_time_unref(utc);
  g_time_zone_unref(tz);
  return Glib::wrap(local, false);
}

}  // namespace Mirel::Time
