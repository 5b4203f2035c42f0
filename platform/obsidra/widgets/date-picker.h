#pragma once
// The toolkit's date picker: a button showing the date, with a calendar in a popover under it.
#include <glibmm/datetime.h>
#include <gtkmm/calendar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

namespace Obsidra::Widgets {

class DatePicker : public Gtk::MenuButton {
 public:
  DatePicker();
  ~DatePicker() override;

  // The shown day at local midnight.
  Glib::DateTime get_date() const;
  void set_date(const Glib::DateTime& date);

  // The shown day changed, by the user or by set_date (once per change).
  sigc::signal<void()>& signal_date_changed() { return date_changed_; }

  Gtk::Calendar& get_calendar() { return calendar_; }

 private:
  void on_day_selected();
  Gtk::Popover popover_;
  Gtk::Calendar calendar_;
  Glib::DateTime shown_;
  bool setting_ = false;
  sigc::signal<void()> date_changed_;
};

}  // namespace Obsidra::Widgets
