/*
 * Wraps the D-Bus objects of UPower and the settings daemon so that a missing service shows up as
 * an ordinary value. A proxy that cannot be made stays empty, and the property readers turn an
 * empty proxy, a failed call or a wrong type into false or 0. Battery and PowerSupply pick their
 * UPower device once, in the constructor, and answer later questions from it. Calls are
 * synchronous and hold up the caller, except for setting the brightness.
 */
#include "power-services.h"

#include <giomm/dbusconnection.h>
#include <giomm/error.h>
#include <glibmm/variant.h>

#include <vector>

#include "common/log.h"

namespace Power {

namespace {
constexpr const char* upower_name = "org.freedesktop.UPower";
constexpr const char* device_interface = "org.freedesktop.UPower.Device";

// Takes the proxy's cached value if there is one, else asks the service with a blocking Get. A
// failed call leaves the value empty, which typed turns into a default.
Glib::VariantBase property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name) {
  Glib::VariantBase value;
  if (!proxy) return value;
  proxy->get_cached_property(value, name);
  if (value) return value;
  try {
    auto args = Glib::VariantContainerBase::create_tuple(
        {Glib::Variant<Glib::ustring>::create(proxy->get_interface_name()),
         Glib::Variant<Glib::ustring>::create(name)});
    auto reply = proxy->get_connection()->call_sync(
        proxy->get_object_path(), "org.freedesktop.DBus.Properties", "Get", args, proxy->get_name());
    // The reply is a tuple holding one variant; get on the boxed one takes off that wrapping, so
    // the bare value is returned.
    Glib::Variant<Glib::VariantBase> boxed;
    reply.get_child(boxed, 0);
    value = boxed.get();
  } catch (const Glib::Error&) {
  }
  return value;
}

template <class T>
T typed(const Glib::VariantBase& value) {
  // The type must match, as cast_dynamic throws otherwise: an unsigned property read with
  // get_int_property gives 0, whatever its value.
  if (!value || !value.is_of_type(Glib::Variant<T>::variant_type())) return T{};
  return Glib::VariantBase::cast_dynamic<Glib::Variant<T>>(value).get();
}

Glib::RefPtr<Gio::DBus::Proxy> system_proxy(const std::string& path, const char* interface,
                                            bool invalidated) {
  // Throws Glib::Error on failure, which the callers catch. With the flag, the proxy fetches
  // values that a change notice only marks as invalid.
  return Gio::DBus::Proxy::create_for_bus_sync(
      Gio::DBus::BUS_TYPE_SYSTEM, upower_name, path, interface, {},
      invalidated ? Gio::DBus::PROXY_FLAGS_GET_INVALIDATED_PROPERTIES : Gio::DBus::PROXY_FLAGS_NONE);
}

std::vector<std::string> enumerate_devices(const Glib::RefPtr<Gio::DBus::Proxy>& upower) {
  auto reply = upower->call_sync("EnumerateDevices");
  Glib::Variant<std::vector<Glib::DBusObjectPathString>> paths;
  reply.get_child(paths, 0);
  std::vector<std::string> out;
  for (auto& p : paths.get()) out.push_back(p);
  return out;
}
}  // namespace

bool get_bool_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name) {
  return typed<bool>(property(proxy, name));
}
gint32 get_int_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name) {
  return typed<gint32>(property(proxy, name));
}
guint32 get_uint_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name) {
  return typed<guint32>(property(proxy, name));
}

Glib::RefPtr<Gio::DBus::Proxy> make_screen_proxy() {
  try {
    return Gio::DBus::Proxy::create_for_bus_sync(
        Gio::DBus::BUS_TYPE_SESSION, "org.gnome.SettingsDaemon", "/org/gnome/SettingsDaemon/Power",
        "org.gnome.SettingsDaemon.Power.Screen", {}, Gio::DBus::PROXY_FLAGS_GET_INVALIDATED_PROPERTIES);
  } catch (const Gio::Error&) {
    HLOG_WARNING("Failed to get settings daemon for brightness setting");
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("file %s: line %d: unexpected error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                  g_quark_to_string(e.domain()), e.code());
  }
  return {};
}

void set_brightness(const Glib::RefPtr<Gio::DBus::Proxy>& screen, gint32 value) {
  if (!screen) return;
  // Set expects two strings and a variant, so the number is wrapped twice: 40 becomes an int32
  // variant, and that goes into a variant inside the tuple.
  auto args = Glib::VariantContainerBase::create_tuple(
      {Glib::Variant<Glib::ustring>::create(screen->get_interface_name()),
       Glib::Variant<Glib::ustring>::create("Brightness"),
       Glib::Variant<Glib::VariantBase>::create(Glib::Variant<gint32>::create(value))});
  // The reply is dropped: the connection keeps the call alive on its own. The arguments are not
  // floating, so the call takes a reference of its own (a copied one would never be given back).
  g_dbus_connection_call(screen->get_connection()->gobj(), screen->get_name().c_str(),
                         screen->get_object_path().c_str(), "org.freedesktop.DBus.Properties", "Set",
                         args.gobj(), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Finds the battery in two steps, path first and proxy second. A failed enumeration leaves the
// path empty and so ends as a desktop.
Battery::Battery() {
  try {
    upower_ = system_proxy("/org/freedesktop/UPower", "org.freedesktop.UPower", false);
  } catch (const Glib::Error&) {
    HLOG_CRITICAL("battery dbus connection to upower fault");
    return;
  }
  try {
    for (auto& path : enumerate_devices(upower_)) {
      // Matches on part of the object path, such as
      // "/org/freedesktop/UPower/devices/battery_BAT0"; the first match wins.
      if (path.find("BAT0") != std::string::npos) {
        device_path_ = path;
        break;
      }
    }
  } catch (const Glib::Error&) {
    HLOG_CRITICAL("acpi couldn't get upower devices");
  }
  if (device_path_.empty()) {
    laptop_ = false;
    HLOG_DEBUG("it is a desktop (laptops false)");
    return;
  }
  try {
    device_ = system_proxy(device_path_, device_interface, true);
    laptop_ = true;
    HLOG_DEBUG("battery path:%s , its a laptop, dbus connected", device_path_.c_str());
  } catch (const Glib::Error&) {
    HLOG_CRITICAL("battery dbus connection to upower fault");
  }
}

bool Battery::check_present() const {
  if (!laptop_) return false;
  // The device is asked only when OnBattery is false or unreadable; a plugged-in laptop with its
  // battery in place therefore gives true as well.
  return get_bool_property(upower_, "OnBattery") || get_bool_property(device_, "IsPresent");
}

PowerSupply::PowerSupply() {
  try {
    upower_ = system_proxy("/org/freedesktop/UPower", "org.freedesktop.UPower", false);
  } catch (const Glib::Error&) {
    HLOG_CRITICAL("power supply dbus connection to upower fault");
    return;
  }
  std::vector<std::string> paths;
  try {
    paths = enumerate_devices(upower_);
  } catch (const Glib::Error&) {
    HLOG_CRITICAL("power supply couldn't get upower devices");
    return;
  }
  for (auto& path : paths) {
    Glib::RefPtr<Gio::DBus::Proxy> device;
    try {
      device = system_proxy(path, device_interface, true);
    } catch (const Glib::Error&) {
      HLOG_CRITICAL("power supply dbus connection to upower fault");
      return;
    }
    // 1 is UPower's line-power device type.
    if (get_uint_property(device, "Type") == 1) {
      // The first line-power device is kept and the search ends; without one mains_ stays empty
      // and check_present gives false.
      mains_ = device;
      return;
    }
  }
}

bool PowerSupply::check_present() const {
  if (!mains_) return false;
  // A failed Refresh counts as no mains power. After it both properties have to be true, and an
  // unreadable one counts as false.
  try {
    mains_->call_sync("Refresh");
  } catch (const Glib::Error& e) {
    HLOG_WARNING("power supply: %s", e.what().c_str());
    return false;
  }
  return get_bool_property(mains_, "Online") && get_bool_property(mains_, "PowerSupply");
}

}  // namespace Power
