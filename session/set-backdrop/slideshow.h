#pragma once
// The slideshow interval dialog and the desktop's background slideshow file.
#include <giomm/file.h>
#include <gtkmm/label.h>
#include <gtkmm/range.h>

#include <string>
#include <vector>

namespace SetBackdrop::Brokkar {

// The interval the slider last chose, in seconds.
extern int delay_value;

struct Delay {
  int seconds;
  std::string text;  // "1 hour", "45 minutes"
};
// The interval for a slider position from 0 to 100: a steep curve from 5 seconds to a day, rounded
// down to whole minutes or hours.
Delay delay_for(double position);

// The slider's handler: stores the interval and shows it in `label`.
void delay_value_changed(Gtk::Range& slider, Gtk::Label& label);

// Asks for the interval; false when the user cancels.
bool run_delay_dialog();

// The slideshow file's text for `files` (at least two) shown `seconds` each, in turn.
std::string slideshow_text(const std::vector<std::string>& files, int seconds);

// Writes the slideshow file at `path` as a whole and points the background at it. False (logged) when
// the file cannot be written; the background setting is then unchanged.
bool update_slideshow(const std::string& path, const std::vector<Glib::RefPtr<Gio::File>>& files,
                      int seconds);

}  // namespace SetBackdrop::Brokkar
