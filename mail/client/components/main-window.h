#pragma once
// The mail client's one application window.
#include <gtkmm/applicationwindow.h>

#include <memory>

class Configuration;

namespace Mirel {
class Application;
}

class MainWindow : public Gtk::ApplicationWindow {
 public:
  explicit MainWindow(Mirel::Application& application);
  ~MainWindow() override;

 protected:
  // Closing the window ends the program through the application's orderly exit.
  bool on_delete_event(GdkEventAny* event) override;

 private:
  Mirel::Application& application_;
};
