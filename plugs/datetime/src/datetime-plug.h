#pragma once
// The date-and-time page: the zone on a button and on the map, network time, the time and the date,
// and the clock format. The system's time and zone change through the time and date service.
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>

#include "clock.h"
#include "platform/obsidra/widgets/date-picker.h"
#include "platform/obsidra/widgets/time-picker.h"
#include "time-map.h"
#include "time-service.h"
#include "tz-popover.h"

namespace DateTime {

class Plug {
 public:
  struct Options {
    std::string data_dir = DATETIME_DATA_DIR;
    CurrentTimeManager::Clock clock = CurrentTimeManager::system_clock();
  };
  Plug() : Plug(Options()) {}
  explicit Plug(Options options);
  ~Plug();

  // The page, built on the first call; null when the service failed unexpectedly.
  Gtk::Widget* get_widget();
  // Shows `tz` and sets it on the service where it differs.
  void change_tz(const std::string& tz);

  // The page's parts, for the tests.
  Gtk::Switch& ntp_switch() { return ntp_switch_; }
  Obsidra::Widgets::TimePicker& time_picker() { return time_picker_; }
  Obsidra::Widgets::DatePicker& date_picker() { return date_picker_; }
  Gtk::ComboBoxText& format_box() { return format_box_; }
  Gtk::Button& tz_button() { return tz_button_; }
  Gtk::Label& continent_label() { return continent_label_; }
  Gtk::Label& city_label() { return city_label_; }
  // Shown when the time and date service is not there.
  Gtk::Label& service_label() { return service_label_; }
  TimeMap& map() { return *map_; }
  TZPopover& popover() { return *popover_; }

 private:
  bool build();
  void time_changed();
  void date_changed();
  void set_time(const Glib::DateTime& instant);

  Options options_;
  bool built_ = false, build_failed_ = false;
  Gtk::Grid page_;
  std::unique_ptr<DateTime1> service_;
  std::unique_ptr<TimeMap> map_;
  std::unique_ptr<CurrentTimeManager> manager_;
  std::unique_ptr<Settings> settings_;
  bool changing_format_ = false, setting_from_clock_ = false;
  bool showing_service_state_ = false;  // the switch shows the service's state, not the user's choice
  Gtk::Label ntp_label_, format_label_, tz_label_, service_label_;
  Gtk::Grid ntp_grid_, format_grid_, tz_content_, left_filler_, right_filler_;
  Gtk::Switch ntp_switch_;
  Obsidra::Widgets::TimePicker time_picker_;
  Obsidra::Widgets::DatePicker date_picker_;
  Gtk::ComboBoxText format_box_;
  Gtk::Button tz_button_;
  Gtk::Label continent_label_, city_label_;
  Gtk::Separator tz_separator_{Gtk::ORIENTATION_VERTICAL};
  TZPopover* popover_ = nullptr;  // owned by the toolkit
};

}  // namespace DateTime
