#pragma once
// The terminal application: one instance per session owns every window; later starts hand it their
// command lines. It makes the settings objects and serves the finished-command object on the bus.
#include <giomm/applicationcommandline.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/obsidra/application.h"

namespace Halcyra::Terminal {

class HalcyraTerminalWindow;

class HalcyraTerminalApp : public Obsidra::Application {
 public:
  static Glib::RefPtr<HalcyraTerminalApp> create();
  ~HalcyraTerminalApp() override;

  // The minimum window size the last tab made asked for; every new window starts with it.
  int minimum_width = 0;
  int minimum_height = 0;

  // The working directory given on a command line; once set it stays for the process.
  static std::optional<std::string> working_directory;

  const std::vector<HalcyraTerminalWindow*>& get_windows() const { return windows_; }
  HalcyraTerminalWindow* get_last_window() const { return windows_.empty() ? nullptr : windows_.back(); }
  void run_commands(const std::vector<std::string>& commands);
  void start_terminal_with_working_directory(const std::string& directory);
  void new_window();
  HalcyraTerminalWindow* new_window_with_coords(int x, int y, bool recreate_tabs);

  // A finished command line reported by the shell of terminal `terminal_id`.
  void on_process_finished(const std::string& terminal_id, const std::string& process);

  static constexpr const char* VERSION = "0.4";

 protected:
  HalcyraTerminalApp();
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) override;
  bool local_command_line_vfunc(char**& arguments, int& exit_status) override;
  void on_window_added(Gtk::Window* window) override;
  void on_window_removed(Gtk::Window* window) override;

 private:
  static gboolean dbus_register(GApplication* application, GDBusConnection* connection,
                                const gchar* object_path, GError** error);

  std::vector<HalcyraTerminalWindow*> windows_;
  std::vector<std::string> commands_to_execute_;
  bool print_version_ = false;
  bool show_about_ = false;
};

// The program entry: runs the application with the arguments and returns the exit status.
int main(int argc, char** argv);

}  // namespace Halcyra::Terminal
