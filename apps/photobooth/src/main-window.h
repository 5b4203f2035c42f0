#pragma once
// The booth's window: searching, no camera, or the camera picture, under the booth's header bar. The
// camera is searched for from the main loop once the window is up (the camera manager and the player
// belong to the main thread), so the window shows at once.
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <functional>
#include <vector>

#include "apps/photobooth/core/backend-settings.h"
#include "apps/photobooth/src/camera-display.h"
#include "apps/photobooth/src/camera-view.h"
#include "apps/photobooth/src/header-bar.h"
#include "apps/photobooth/src/loading-view.h"
#include "platform/obsidra/widgets/alert-view.h"

namespace Flarn {

// Lists the cameras; runs on the main loop.
using DeviceFinder = std::function<std::vector<Widgets::CameraDevice>()>;

class MainWindow : public Gtk::Window {
 public:
  explicit MainWindow(DeviceFinder finder = Widgets::find_camera_devices);
  ~MainWindow() override;

  Widgets::HeaderBar& get_header_bar() { return header_bar_; }
  Gtk::Stack& get_stack() { return stack_; }
  Widgets::LoadingView& get_loading_view() { return loading_view_; }
  Widgets::CameraDisplay& get_display() { return display_; }
  Widgets::CameraView* get_camera_view() { return camera_view_.get(); }
  Backend::Settings& get_settings() { return settings_; }
  // The bar that says why the last photo or video was not saved, and its text.
  Gtk::InfoBar& get_notice() { return notice_; }
  Glib::ustring get_notice_text() const { return notice_text_.get_text(); }
  bool is_fullscreen() const { return fullscreen_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void on_devices_found(std::vector<Widgets::CameraDevice> devices);
  void on_capture_failed(bool is_video, const Glib::ustring& message);
  void on_camera_lost(const Glib::ustring& message);
  void show_connecting();

  Backend::Settings settings_;
  Widgets::HeaderBar header_bar_;
  Gtk::Overlay overlay_;
  Gtk::Stack stack_;
  Gtk::InfoBar notice_;
  Gtk::Label notice_text_;
  Widgets::LoadingView loading_view_;
  Obsidra::Widgets::AlertView no_device_view_;
  Widgets::CameraDisplay display_;
  std::unique_ptr<Widgets::CameraView> camera_view_;
  bool fullscreen_ = false;
  DeviceFinder finder_;
  sigc::connection search_;
};

}  // namespace Flarn
