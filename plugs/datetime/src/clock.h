#pragma once
// The clock format of the desktop's interface settings, and the minute tick the pickers follow.
#include <giomm/settings.h>
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

namespace DateTime {

// "clock-format" of "org.gnome.desktop.interface", kept in step with the key both ways.
class Settings {
 public:
  Settings();
  std::string get_clock_format() const;
  void set_clock_format(const std::string& format);
  // Whether the key holds a value of its own (not only the schema's default).
  bool has_user_value() const;
  // After the key changed, here or elsewhere.
  sigc::signal<void()>& signal_clock_format_changed() { return changed_; }
  Glib::RefPtr<Gio::Settings> get_schema() const { return settings_; }

 private:
  Glib::RefPtr<Gio::Settings> settings_;
  sigc::signal<void()> changed_;
};

// Emits "time-has-changed" at every full minute of local time. The clock and the one-shot timer are
// seams, so tests drive the minute without waiting for it.
class CurrentTimeManager {
 public:
  struct Clock {
    std::function<Glib::DateTime()> now;
    // Arms a one-shot timer of `ms`; returns an id for cancel.
    std::function<unsigned(unsigned ms, std::function<void()>)> arm;
    std::function<void(unsigned)> cancel;
  };
  static Clock system_clock();

  explicit CurrentTimeManager(Clock clock = system_clock());
  ~CurrentTimeManager();
  CurrentTimeManager(const CurrentTimeManager&) = delete;
  CurrentTimeManager& operator=(const CurrentTimeManager&) = delete;

  // Emits the local time now, then counts towards the next minute afresh.
  void timezone_has_changed();
  // Counts towards the next minute afresh; emits nothing.
  void datetime_has_changed();

  sigc::signal<void(const Glib::DateTime&)>& signal_time_has_changed() { return time_has_changed_; }

 private:
  void create_next_minute_timeout();
  Clock clock_;
  unsigned source_ = 0;
  Glib::DateTime next_minute_;
  sigc::signal<void(const Glib::DateTime&)> time_has_changed_;
};

}  // namespace DateTime
