/*
 * Wraps toolkit widgets as a time picker and a date picker, with the widgets themselves holding
 * the chosen value. Each picker turns its widgets' change signals into one signal of its own; the
 * time picker holds that back while code sets it, whereas the date picker passes on every day
 * selection after refreshing its label.
 */
#include "pickers.h"

namespace DateTime {

TimePicker::TimePicker() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 3) {
  for (auto* spin : {&hour_, &minute_}) {
    spin->set_increments(1, 5);
    spin->set_numeric(true);
    spin->set_wrap(true);
    spin->set_width_chars(2);
    spin->signal_value_changed().connect([this] {
      if (!setting_) time_changed_.emit();
    });
    pack_start(*spin, false, false);
  }
  hour_.set_range(0, 23);
  minute_.set_range(0, 59);
  set_time(Glib::DateTime::create_now_local());
}

void TimePicker::set_time(const Glib::DateTime& time) {
  // Without the flag, listeners would be called between the two set_value calls and see the new
  // hour with the old minute.
  setting_ = true;
  hour_.set_value(time.get_hour());
  minute_.set_value(time.get_minute());
  setting_ = false;
}

DatePicker::DatePicker() {
  popover_.add(calendar_);
  calendar_.show();
  set_popover(popover_);
  calendar_.signal_day_selected().connect([this] {
    update_label();
    date_changed_.emit();
  });
  set_date(Glib::DateTime::create_now_local());
}

// The popover is a member: the button must let go of it before it dies.
DatePicker::~DatePicker() { gtk_menu_button_set_popover(gobj(), nullptr); }

Glib::DateTime DatePicker::get_date() const {
  guint year = 0, month = 0, day = 0;
  calendar_.get_date(year, month, day);
  // The calendar counts months from 0 and Glib::DateTime from 1, so March is 2 there and 3 here;
  // set_date subtracts the 1 again.
  return Glib::DateTime::create_local(int(year), int(month) + 1, int(day), 0, 0, 0);
}

void DatePicker::set_date(const Glib::DateTime& date) {
  // Day 1 first, so that the month never meets a day it lacks.
  calendar_.select_day(1);
  calendar_.select_month(date.get_month() - 1, date.get_year());
  calendar_.select_day(date.get_day_of_month());
}

void DatePicker::update_label() { set_label(get_date().format("%x")); }

}  // namespace DateTime
