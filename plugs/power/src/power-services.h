#pragma once
// The plug's outside services on D-Bus: UPower (is this a laptop, does it run on its battery, the
// mains device) and the settings daemon's screen interface (display brightness).
#include <giomm/dbusproxy.h>

#include <memory>
#include <string>

namespace Power {

// A property from the proxy's cache, or fetched with one Properties.Get when it is not cached;
// a failing fetch reads as the type's zero.
bool get_bool_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name);
gint32 get_int_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name);
guint32 get_uint_property(const Glib::RefPtr<Gio::DBus::Proxy>& proxy, const char* name);

// The settings daemon's screen interface on the session bus, or empty (logged) when it cannot be
// reached.
Glib::RefPtr<Gio::DBus::Proxy> make_screen_proxy();
// Writes "Brightness"; the reply and any error are dropped, and the call does not wait.
void set_brightness(const Glib::RefPtr<Gio::DBus::Proxy>& screen, gint32 value);

class Battery {
 public:
  // Connects at once: finds the first UPower device whose path holds "BAT0".
  Battery();
  bool get_laptop() const { return laptop_; }
  const std::string& get_device_path() const { return device_path_; }
  // A laptop that runs on its battery, or whose battery is present.
  bool check_present() const;

 private:
  Glib::RefPtr<Gio::DBus::Proxy> upower_;
  Glib::RefPtr<Gio::DBus::Proxy> device_;
  std::string device_path_;
  bool laptop_ = false;
};

class PowerSupply {
 public:
  // Connects at once: finds the first UPower device of the line-power type.
  PowerSupply();
  bool has_mains_device() const { return static_cast<bool>(mains_); }
  std::string get_device_path() const {
    return mains_ ? std::string(mains_->get_object_path()) : std::string();
  }
  // Whether mains power is present (refreshes the device first).
  bool check_present() const;

 private:
  Glib::RefPtr<Gio::DBus::Proxy> upower_;
  Glib::RefPtr<Gio::DBus::Proxy> mains_;
};

}  // namespace Power
