#pragma once
// The booth's window: searching, no camera, or the camera picture, under the booth's header bar. The
// camera is searched for from the main loop once the window is up (the camera manager and the player
// belong to the main thread), so the window shows at once.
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
  bool is_fullscreen() const { return fullscreen_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void on_devices_found(std::vector<Widgets::CameraDevice> devices);

  Backend::Settings settings_;
  Widgets::HeaderBar header_bar_;
  Gtk::Stack stack_;
  Widgets::LoadingView loading_view_;
  Obsidra::Widgets::AlertView no_device_view_;
  Widgets::CameraDisplay display_;
  std::unique_ptr<Widgets::CameraView> camera_view_;
  bool fullscreen_ = false;
  DeviceFinder finder_;
  sigc::connection search_;
};

}  // namespace Flarn
