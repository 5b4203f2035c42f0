#pragma once
// The client's controller: it stands between the engine and the windows. Opening builds the window
// actions and the main window and opens the engine; closing undoes that in order.
#include <giomm/menumodel.h>

#include <memory>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/common/base-object.h"

class MainWindow;

namespace Obsidra::Widgets {
class AboutDialog;
}

namespace Mirel {

class Controller : public BaseObject {
 public:
  Controller();
  static std::shared_ptr<Controller> create() { return std::make_shared<Controller>(); }
  ~Controller() override;

  // Called once, by the application's first activation. The main window exists as soon as this
  // returns to the main loop.
  virtual Halcyra::Task<void> open_async();
  // Called by the application's exit.
  virtual Halcyra::Task<void> close_async();

  MainWindow* get_main_window() const { return main_window_.get(); }
  const Glib::RefPtr<Gio::MenuModel>& get_app_menu() const { return app_menu_; }

  // A "mailto:" link to write to; held until an account can take it.
  void compose_mailto(const std::string& mailto);
  const std::vector<std::string>& get_queued_mailtos() const { return queued_mailtos_; }

  std::unique_ptr<Obsidra::Widgets::AboutDialog> create_about_dialog();
  // Runs the About dialog to its answer and destroys it; for the command line, before the main loop.
  void on_about();
  void notification_clicked();

 private:
  void setup_actions();
  void display_main_window_if_ready();

  std::unique_ptr<MainWindow> main_window_;
  Glib::RefPtr<Gio::MenuModel> app_menu_;
  std::vector<std::string> queued_mailtos_;
  bool engine_open_ = false;
};

}  // namespace Mirel
