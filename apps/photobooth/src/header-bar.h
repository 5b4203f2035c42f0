/*
 * Declares a bar that reports clicks as signals and is told the camera's state through two
 * setters, so it needs no access to the camera itself.
 */
#pragma once
// The booth's header bar: the round take button in the centre, photo/video mode at the end.
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>

#include "apps/photobooth/core/backend-settings.h"
#include "platform/obsidra/widgets/mode-button.h"

namespace Flarn::Widgets {

class HeaderBar : public Gtk::HeaderBar {
 public:
  // The settings are kept by reference and must outlive the bar.
  explicit HeaderBar(Backend::Settings& settings);
  ~HeaderBar() override { settings_connection_.disconnect(); }

  // To be called when a recording starts, stops or fails, since the flag decides what the next
  // click in video mode asks for.
  void set_is_recording(bool recording);
  void set_camera_controls_sensitive(bool sensitive);

  Gtk::Button& get_take_button() { return take_button_; }
  Obsidra::Widgets::ModeButton& get_mode_button() { return mode_button_; }
  // The icon the take button shows now.
  Glib::ustring get_take_icon_name() const { return take_icon_name_; }

  sigc::signal<void()>& signal_take_photo_clicked() { return take_photo_clicked_; }
  sigc::signal<void()>& signal_start_recording_clicked() { return start_recording_clicked_; }
  sigc::signal<void()>& signal_stop_recording_clicked() { return stop_recording_clicked_; }

 private:
  void update_take_button_icon();
  void on_take_clicked();

  Backend::Settings& settings_;
  Gtk::Button take_button_;
  Gtk::Image take_image_;
  Obsidra::Widgets::ModeButton mode_button_;
  Glib::ustring take_icon_name_;
  bool is_recording_ = false;
  sigc::signal<void()> take_photo_clicked_, start_recording_clicked_, stop_recording_clicked_;
  // Kept for the destructor: the connected lambda holds this bar's address.
  sigc::connection settings_connection_;
};

}  // namespace Flarn::Widgets
