/*
 * Wraps the desktop's clock-format key and keeps a chain of one-shot timers that reports each new
 * minute. A firing emits the minute it was aimed at and arms the next timer; a change of time or
 * zone drops the pending timer and measures again. source_ holds the pending timer's id, with 0
 * for none.
 */
#include "clock.h"

#include <glibmm/main.h>

namespace DateTime {

Settings::Settings() : settings_(Gio::Settings::create("org.gnome.desktop.interface")) {
  settings_->signal_changed("clock-format").connect([this](const Glib::ustring&) { changed_.emit(); });
}

std::string Settings::get_clock_format() const { return settings_->get_string("clock-format"); }

void Settings::set_clock_format(const std::string& format) { settings_->set_string("clock-format", format); }

bool Settings::has_user_value() const {
  GVariant* value = g_settings_get_user_value(settings_->gobj(), "clock-format");
  if (value) g_variant_unref(value);
  // The reference is already released; the pointer is only compared, not followed.
  return value != nullptr;
}

CurrentTimeManager::Clock CurrentTimeManager::system_clock() {
  Clock clock;
  clock.now = [] { return Glib::DateTime::create_now_local(); };
  return clock;  // the constructor supplies the GLib timer
}

CurrentTimeManager::CurrentTimeManager(Clock clock) : clock_(std::move(clock)) {
  if (!clock_.arm) {
    // The system timer: ids are GLib sources, removed on cancel.
    clock_.arm = [](unsigned ms, std::function<void()> fire) {
      // The callback must outlive this call, so it moves to the heap; GLib's destroy notify
      // deletes it after firing and on cancel alike.
      auto* f = new std::function<void()>(std::move(fire));
      return g_timeout_add_full(
          G_PRIORITY_DEFAULT, ms,
          [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          f, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    clock_.cancel = [](unsigned id) { g_source_remove(id); };
  }
  create_next_minute_timeout();
}

CurrentTimeManager::~CurrentTimeManager() {
  if (source_ && clock_.cancel) clock_.cancel(source_);
}

void CurrentTimeManager::create_next_minute_timeout() {
  if (source_) {
    if (clock_.cancel) clock_.cancel(source_);
    source_ = 0;
  }
  Glib::DateTime now = clock_.now();
  // At 10:41:25.5 this gives 10:42:00, and the wait below is 34500 ms.
  next_minute_ = now.add_seconds(-now.get_seconds()).add_minutes(1);
  unsigned ms = static_cast<unsigned>(next_minute_.difference(now) / 1000);
  source_ = clock_.arm(ms, [this] {
    // This timer is spent; clearing its id first keeps a handler that re-arms from cancelling it.
    source_ = 0;
    time_has_changed_.emit(next_minute_);
    // A handler may already have re-armed.
    if (!source_) create_next_minute_timeout();
  });
}

void CurrentTimeManager::timezone_has_changed() {
  time_has_changed_.emit(clock_.now());
  create_next_minute_timeout();
}

void CurrentTimeManager::datetime_has_changed() { create_next_minute_timeout(); }

}  // namespace DateTime
