#pragma once
// The slideshow's settings: the delay of each photo, the transition effect and its duration, and
// whether titles are shown. Built from the settings; written back only by save_settings().
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinbutton.h>

class SlideshowPageSettingsDialog : public Gtk::Dialog {
 public:
  SlideshowPageSettingsDialog();
  ~SlideshowPageSettingsDialog() override;

  void save_settings();

  Gtk::SpinButton& delay_entry() { return *delay_entry_; }
  Gtk::Scale& delay_hscale() { return *delay_hscale_; }
  Gtk::ComboBoxText& transition_effect_selector() { return *transition_effect_selector_; }
  Gtk::Scale& transition_effect_hscale() { return *transition_effect_hscale_; }
  Gtk::SpinButton& transition_effect_entry() { return *transition_effect_entry_; }
  Gtk::CheckButton& show_title_button() { return *show_title_button_; }

 private:
  void on_transition_changed();

  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::SpinButton* delay_entry_ = nullptr;
  Gtk::Scale* delay_hscale_ = nullptr;
  Gtk::ComboBoxText* transition_effect_selector_ = nullptr;
  Gtk::Scale* transition_effect_hscale_ = nullptr;
  Gtk::SpinButton* transition_effect_entry_ = nullptr;
  Glib::RefPtr<Gtk::Adjustment> transition_delay_adjustment_;
  Gtk::CheckButton* show_title_button_ = nullptr;
  Gtk::Box* slideshow_settings_pane_ = nullptr;
};
