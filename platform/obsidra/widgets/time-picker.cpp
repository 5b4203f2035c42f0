/*
 * Joins a remembered day and two spin buttons into one local time with zero seconds, and emits a
 * signal when a button's value changes outside set_time().
 */
#include "platform/obsidra/widgets/time-picker.h"

namespace Obsidra::Widgets {

TimePicker::TimePicker() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 3), separator_(":") {
  for (auto* spin : {&hour_, &minute_}) {
    spin->set_increments(1, 5);
    spin->set_numeric(true);
    spin->set_wrap(true);
    spin->set_width_chars(2);
    spin->signal_output().connect(
        [spin] {
          int value = spin->get_value_as_int();
          // The ranges set below keep values under 100, which this needs: 7 gives "07" and 45
          // gives "45".
          spin->set_text(Glib::ustring(1, char('0' + value / 10)) + char('0' + value % 10));
          // True tells GTK that the text is set, so its own formatting is skipped.
          return true;
        },
        false);
    spin->signal_value_changed().connect([this] {
      if (!setting_) time_changed_.emit();
    });
  }
  hour_.set_range(0, 23);
  minute_.set_range(0, 59);
  pack_start(hour_, false, false);
  pack_start(separator_, false, false);
  pack_start(minute_, false, false);
  // Must follow set_range(), since set_value() clamps to the range.
  set_time(Glib::DateTime::create_now_local());
}

Glib::DateTime TimePicker::get_time() const {
  return Glib::DateTime::create_local(day_.get_year(), day_.get_month(), day_.get_day_of_month(),
                                      hour_.get_value_as_int(), minute_.get_value_as_int(), 0);
}

void TimePicker::set_time(const Glib::DateTime& time) {
  day_ = time.to_local();
  // set_value() emits value-changed synchronously; the flag mutes it.
  setting_ = true;
  hour_.set_value(day_.get_hour());
  minute_.set_value(day_.get_minute());
  setting_ = false;
}

}  // namespace Obsidra::Widgets
