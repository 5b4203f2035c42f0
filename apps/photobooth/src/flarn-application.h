#pragma once
// The booth application: one main window; a second launch raises it.
#include <glibmm/refptr.h>

#include <memory>

#include "apps/photobooth/src/main-window.h"
#include "platform/obsidra/application.h"

namespace Flarn {

class Application : public Obsidra::Application {
 public:
  static Glib::RefPtr<Application> create(DeviceFinder finder = Widgets::find_camera_devices);
  ~Application() override;

  MainWindow* get_main_window() { return main_window_.get(); }
  // After activation made the window.
  sigc::signal<void(MainWindow&)>& signal_window_made() { return window_made_; }

  // The program entry: initialises Clutter and clutter-gst, runs the application, returns the exit status.
  static int main(int argc, char** argv);

 protected:
  explicit Application(DeviceFinder finder);
  void on_activate() override;

 private:
  DeviceFinder finder_;
  std::unique_ptr<MainWindow> main_window_;
  sigc::signal<void(MainWindow&)> window_made_;
};

}  // namespace Flarn
