#pragma once
// Asks how long each photo of a desktop background slideshow stays on screen, on a scale from a few
// seconds to a day; the delay is kept in whole minutes or hours once it reaches them.
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <memory>

class SetBackgroundSlideshowDialog {
 public:
  SetBackgroundSlideshowDialog();
  ~SetBackgroundSlideshowDialog();
  SetBackgroundSlideshowDialog(const SetBackgroundSlideshowDialog&) = delete;
  SetBackgroundSlideshowDialog& operator=(const SetBackgroundSlideshowDialog&) = delete;

  // Shows the dialog until it is answered, then destroys it. True when the answer was OK; the delay
  // in seconds is handed out either way.
  bool execute(int& delay_value);

  int get_delay() const { return delay_; }
  Gtk::Dialog* get_dialog() const { return dialog_; }
  Gtk::Scale* get_delay_scale() const { return delay_scale_; }
  Gtk::Label* get_delay_value_label() const { return delay_value_label_; }

 private:
  void on_delay_scale_value_changed();

  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::Dialog* dialog_ = nullptr;
  Gtk::Label* delay_value_label_ = nullptr;
  Gtk::Scale* delay_scale_ = nullptr;
  int delay_ = 0;
};

// An entry offered on a welcome screen.
class WelcomeServiceEntry {
 public:
  virtual ~WelcomeServiceEntry() = default;
  virtual std::string get_service_name() = 0;
  virtual void execute() = 0;
};
