#pragma once
// The system's time and date service ("org.freedesktop.timedate1" on the system bus). Calls are
// synchronous; a refusal or a cancelled authorisation comes back as a Glib::Error.
#include <giomm/dbusproxy.h>

#include <memory>
#include <string>

namespace DateTime {

class DateTime1 {
 public:
  // Connects at once; throws the proxy's error when the bus cannot be reached.
  static std::unique_ptr<DateTime1> create();
  explicit DateTime1(Glib::RefPtr<Gio::DBus::Proxy> proxy) : proxy_(std::move(proxy)) {}

  void set_time(gint64 usec_utc, bool relative, bool user_interaction);
  void set_timezone(const std::string& timezone, bool user_interaction);
  void set_local_rtc(bool local_rtc, bool fix_system, bool user_interaction);
  void set_ntp(bool use_ntp, bool user_interaction);

  // Whether the service answers: it runs, or the bus starts it on a call.
  bool is_running() const;

  // From the proxy's cache, else one Properties.Get; a failed fetch reads as false or "".
  std::string get_timezone() const;
  bool get_local_rtc() const;
  bool get_can_ntp() const;
  bool get_ntp() const;

 private:
  Glib::VariantBase property(const char* name) const;
  void call(const char* method, const Glib::VariantContainerBase& args);
  Glib::RefPtr<Gio::DBus::Proxy> proxy_;
};

}  // namespace DateTime
