#pragma once
// Changes the exposure time of one photo or video or of a selection: a preview of the first item, its
// original time, a calendar and an hour, minute and second editor in 12- or 24-hour form and, when
// asked for, the choice between shifting every item alike and setting all to the chosen time, and
// whether to write the change into the original files.
#include <gtkmm/calendar.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/spinbutton.h>

#include <cstdint>
#include <memory>

class MediaSource;

class AdjustDateTimeDialog : public Gtk::Dialog {
 public:
  enum TimeSystem { AM = 0, PM = 1, TWENTYFOUR_HR = 2 };

  struct Result {
    bool applied = false;
    // The chosen time itself for an item without a time, else chosen minus original.
    int64_t time_shift = 0;
    bool keep_relativity = true;
    bool modify_originals = false;
  };

  AdjustDateTimeDialog(MediaSource& source, int photo_count, bool display_options, bool contains_video,
                       bool only_video);

  // Runs the dialog; it is hidden afterwards in any case.
  Result execute();

  // The chosen date and time in seconds since the epoch.
  int64_t get_time() const;

  Gtk::Calendar calendar;
  Gtk::SpinButton hour, minute, second;
  Gtk::ComboBoxText system;
  Gtk::RadioButton relativity_radio, batch_radio;
  Gtk::CheckButton modify_originals;
  Gtk::Label original_time_label, notification;

 private:
  void set_original_time_label(bool use_24_hr_format);
  void on_time_changed();
  void on_time_system_changed();
  void setup_time(bool use_24_hr);

  bool no_original_time_ = false;
  int64_t original_time_ = 0;
  int previous_time_system_ = AM;
  Gtk::Image preview_;
};
