#pragma once
// The page's time and date pickers: hours and minutes in spin buttons, the day in a calendar under
// a button. Setting them from code is silent; only the user's changes are announced.
#include <glibmm/datetime.h>
#include <gtkmm/box.h>
#include <gtkmm/calendar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinbutton.h>

namespace DateTime {

class TimePicker : public Gtk::Box {
 public:
  TimePicker();
  int get_hour() const { return hour_.get_value_as_int(); }
  int get_minute() const { return minute_.get_value_as_int(); }
  void set_time(const Glib::DateTime& time);
  // The user changed the hour or the minute.
  sigc::signal<void()>& signal_time_changed() { return time_changed_; }
  Gtk::SpinButton& hour_button() { return hour_; }
  Gtk::SpinButton& minute_button() { return minute_; }

 private:
  Gtk::SpinButton hour_, minute_;
  bool setting_ = false;
  sigc::signal<void()> time_changed_;
};

class DatePicker : public Gtk::MenuButton {
 public:
  DatePicker();
  ~DatePicker() override;
  // The shown day at local midnight.
  Glib::DateTime get_date() const;
  void set_date(const Glib::DateTime& date);
  // The shown day changed, by the user or by set_date.
  sigc::signal<void()>& signal_date_changed() { return date_changed_; }
  Gtk::Calendar& calendar() { return calendar_; }

 private:
  void update_label();
  Gtk::Popover popover_;
  Gtk::Calendar calendar_;
  sigc::signal<void()> date_changed_;
};

}  // namespace DateTime
