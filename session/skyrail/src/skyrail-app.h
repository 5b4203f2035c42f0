#pragma once
// The top panel's application: unique on the session bus, it builds the panel window at start-up and
// offers the actions through which other processes open, close or toggle an indicator's popover and
// read the list of loaded indicators. Its command-line options activate those actions.
#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "platform/obsidra/application.h"

namespace Skyrail {

class PanelWindow;

class SkyrailApp : public Obsidra::Application {
 public:
  // The process-wide application, made on first request.
  static Glib::RefPtr<SkyrailApp> get_instance();
  ~SkyrailApp() override;

  PanelWindow* get_panel_window() const { return panel_window_.get(); }
  // The code names of every indicator the manager holds, in its order.
  static std::vector<Glib::ustring> code_names();

 protected:
  SkyrailApp();
  void on_startup() override;
  void on_activate() override;
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) override;

 private:
  void update_list_state();

  std::unique_ptr<PanelWindow> panel_window_;
  Glib::RefPtr<Gio::SimpleAction> list_action_;
  Halcyra::Connections connections_;
};

// The program's entry: initialises GTK, runs the application and returns its exit status.
int skyrail_main(int argc, char** argv);

}  // namespace Skyrail
