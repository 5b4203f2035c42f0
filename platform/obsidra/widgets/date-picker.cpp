#include "platform/obsidra/widgets/date-picker.h"

#include <algorithm>

namespace Obsidra::Widgets {

DatePicker::DatePicker() {
  popover_.add(calendar_);
  calendar_.show();
  set_popover(popover_);
  // A month or year step keeps the day: the shown date changes without a day being picked.
  calendar_.signal_day_selected().connect(sigc::mem_fun(*this, &DatePicker::on_day_selected));
  calendar_.signal_month_changed().connect(sigc::mem_fun(*this, &DatePicker::on_day_selected));
  set_date(Glib::DateTime::create_now_local());
}

// The popover is a member: the button must let go of it before it dies.
DatePicker::~DatePicker() { gtk_menu_button_set_popover(gobj(), nullptr); }

Glib::DateTime DatePicker::get_date() const {
  guint year = 0, month = 0, day = 0;
  calendar_.get_date(year, month, day);
  // The calendar keeps its day when its month is changed from code, even past the month's end.
  day = std::min<guint>(day, g_date_get_days_in_month(GDateMonth(month + 1), GDateYear(year)));
  return Glib::DateTime::create_local(int(year), int(month) + 1, int(day), 0, 0, 0);
}

void DatePicker::set_date(const Glib::DateTime& date) {
  Glib::DateTime local = date.to_local();
  setting_ = true;
  // Day 1 first, so that the month never meets a day it lacks.
  calendar_.select_day(1);
  calendar_.select_month(local.get_month() - 1, local.get_year());
  calendar_.select_day(local.get_day_of_month());
  setting_ = false;
  on_day_selected();
}

void DatePicker::on_day_selected() {
  if (setting_) return;
  // A month changed from code keeps a day the month lacks, and every later pick then logs a critical
  // (the calendar looks for the old day to redraw it). The last day is picked instead, by way of
  // January, where every day exists, so that the old one is found.
  guint year = 0, month = 0, day = 0;
  calendar_.get_date(year, month, day);
  if (const guint last = g_date_get_days_in_month(GDateMonth(month + 1), GDateYear(year)); day > last) {
    setting_ = true;
    calendar_.select_month(0, year);
    calendar_.select_day(last);
    calendar_.select_month(month, year);
    setting_ = false;
  }
  Glib::DateTime date = get_date();
  if (shown_ && shown_.compare(date) == 0) return;
  shown_ = date;
  set_label(date.format("%x"));
  date_changed_.emit();
}

}  // namespace Obsidra::Widgets
