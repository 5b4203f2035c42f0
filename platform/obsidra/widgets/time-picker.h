#pragma once
// The toolkit's time picker: hours and minutes in two wrapping spin buttons, shown with two digits.
// Setting the time from code is silent; only the user's changes are announced.
#include <glibmm/datetime.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

namespace Obsidra::Widgets {

class TimePicker : public Gtk::Box {
 public:
  TimePicker();

  // The shown hour and minute on the day of the time last set (today at first), in local time.
  Glib::DateTime get_time() const;
  void set_time(const Glib::DateTime& time);

  // The user changed the hour or the minute.
  sigc::signal<void()>& signal_time_changed() { return time_changed_; }

  Gtk::SpinButton& get_hour_button() { return hour_; }
  Gtk::SpinButton& get_minute_button() { return minute_; }

 private:
  Gtk::SpinButton hour_, minute_;
  Gtk::Label separator_;
  Glib::DateTime day_;
  bool setting_ = false;
  sigc::signal<void()> time_changed_;
};

}  // namespace Obsidra::Widgets
