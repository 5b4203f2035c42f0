/*
 * Talks to the system's time and date service through one D-Bus proxy. The setters pack their
 * arguments into a tuple in the order the service expects, block until it replies and let a
 * Glib::Error reach the caller. The getters instead go through property and read, which turn a
 * failed fetch into a fallback value.
 */
#include "time-service.h"

#include <glibmm/variant.h>

#include "common/log.h"

namespace DateTime {

namespace {
constexpr const char* NAME = "org.freedesktop.timedate1";
constexpr const char* PATH = "/org/freedesktop/timedate1";

// Returns the base type so that values of different types fit in one create_tuple list. T decides
// the D-Bus signature, which is why strings are passed as Glib::ustring.
template <class T>
Glib::VariantBase v(T value) {
  return Glib::Variant<T>::create(value);
}

template <class T>
T read(const Glib::VariantBase& value, T fallback) {
  // cast_dynamic throws on an empty value or another type, so both are answered with the fallback
  // first.
  if (!value || !value.is_of_type(Glib::Variant<T>::variant_type())) return fallback;
  return Glib::VariantBase::cast_dynamic<Glib::Variant<T>>(value).get();
}
}  // namespace

std::unique_ptr<DateTime1> DateTime1::create() {
  // NAME is passed twice because the service's bus name and its interface name are the same.
  return std::make_unique<DateTime1>(
      Gio::DBus::Proxy::create_for_bus_sync(Gio::DBus::BUS_TYPE_SYSTEM, NAME, PATH, NAME));
}

void DateTime1::call(const char* method, const Glib::VariantContainerBase& args) {
  proxy_->call_sync(method, args);
}

void DateTime1::set_time(gint64 usec_utc, bool relative, bool user_interaction) {
  // With `relative` set the value is a shift, not an instant: 3600000000 moves the clock one hour
  // forward.
  call("SetTime", Glib::VariantContainerBase::create_tuple({v(usec_utc), v(relative), v(user_interaction)}));
}

void DateTime1::set_timezone(const std::string& timezone, bool user_interaction) {
  call("SetTimezone",
       Glib::VariantContainerBase::create_tuple({v(Glib::ustring(timezone)), v(user_interaction)}));
}

void DateTime1::set_local_rtc(bool local_rtc, bool fix_system, bool user_interaction) {
  call("SetLocalRTC",
       Glib::VariantContainerBase::create_tuple({v(local_rtc), v(fix_system), v(user_interaction)}));
}

void DateTime1::set_ntp(bool use_ntp, bool user_interaction) {
  call("SetNTP", Glib::VariantContainerBase::create_tuple({v(use_ntp), v(user_interaction)}));
}

Glib::VariantBase DateTime1::property(const char* name) const {
  Glib::VariantBase cached;
  proxy_->get_cached_property(cached, name);
  // The cache can lack the value, for instance when the service had no owner as the proxy was
  // made; the direct call then lets the bus start it.
  if (cached) return cached;
  try {
    auto reply = proxy_->get_connection()->call_sync(
        PATH, "org.freedesktop.DBus.Properties", "Get",
        Glib::VariantContainerBase::create_tuple({v(Glib::ustring(NAME)), v(Glib::ustring(name))}), NAME);
    // Get replies with a tuple holding a variant that wraps the value, so child 0 is unboxed once
    // to reach, say, the plain boolean.
    Glib::Variant<Glib::VariantBase> boxed;
    reply.get_child(boxed, 0);
    return boxed.get();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("reading %s failed: %s", name, e.what().c_str());
    return {};
  }
}

bool DateTime1::is_running() const {
  // No owner does not yet mean no service: one that the bus starts on demand may just be idle. The
  // ping makes the bus start it and blocks until it answers or fails.
  if (!proxy_->get_name_owner().empty()) return true;
  try {
    proxy_->get_connection()->call_sync(PATH, "org.freedesktop.DBus.Peer", "Ping", Glib::VariantContainerBase(),
                                        NAME);
    return true;
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("the time and date service does not answer: %s", e.what().c_str());
    return false;
  }
}

// The type given to read must match the property's D-Bus type; any other would yield the fallback
// every time.
std::string DateTime1::get_timezone() const { return read<Glib::ustring>(property("Timezone"), ""); }
bool DateTime1::get_local_rtc() const { return read<bool>(property("LocalRTC"), false); }
bool DateTime1::get_can_ntp() const { return read<bool>(property("CanNTP"), false); }
bool DateTime1::get_ntp() const { return read<bool>(property("NTP"), false); }

}  // namespace DateTime
