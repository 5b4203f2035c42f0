#pragma once
// The file manager's application: one primary instance per session that handles the command line of
// every invocation, makes the windows (at most 25) and holds the services the views share.
#include <giomm/settings.h>
#include <giomm/volumemonitor.h>
#include <gtkmm/recentmanager.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "files/src/views/clipboard-manager.h"
#include "files/src/views/thumbnailer.h"
#include "platform/files-core/gtk/vindle-plugin-manager.h"
#include "platform/obsidra/application.h"

namespace Vindle {

namespace View {
class Window;
}
class ProgressUIHandler;

class Application : public Obsidra::Application {
 public:
  static constexpr int MAX_WINDOWS = 25;

  static Glib::RefPtr<Application> create();
  // The application of the process, or null before it was made.
  static Application* get();
  ~Application() override;
  // Our own drawings of the icons the installed theme lacks, as the theme's fallback. Once per process.
  static void add_fallback_icons();

  // Null at the window limit.
  View::Window* create_window(const Glib::RefPtr<Gio::File>& location, int view_mode, int x, int y);
  void quit();
  void folder_deleted(const Glib::RefPtr<GOF::File>& file);
  std::vector<View::Window*> get_file_windows();
  // The window the toolkit names active, or null. The bindings' get_active_window() leaves a
  // reference on the window at every call, which then outlives its delete.
  Gtk::Window* active_window();

  const Glib::RefPtr<ClipboardManager>& get_clipboard_manager() const { return clipboard_; }
  const Glib::RefPtr<Gtk::RecentManager>& get_recent_manager() const { return recent_; }
  int get_window_count() const { return window_count_; }
  const Glib::RefPtr<Gio::Settings>& get_settings() const { return settings_; }
  PluginManager* get_plugins() const { return plugins_.get(); }
  ProgressUIHandler* get_progress_handler() const { return progress_handler_.get(); }

 protected:
  void on_startup() override;
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) override;
  void on_window_added(Gtk::Window* window) override;
  void on_window_removed(Gtk::Window* window) override;

 private:
  Application();
  void on_main_loop_end();
  void release_process_handlers();
  int handle_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line);
  void open_tabs(const std::vector<Glib::RefPtr<Gio::File>>& locations);

  Glib::RefPtr<Gio::VolumeMonitor> volume_monitor_;
  Glib::RefPtr<ClipboardManager> clipboard_;
  std::shared_ptr<Thumbnailer> thumbnailer_;
  Glib::RefPtr<Gtk::RecentManager> recent_;
  Glib::RefPtr<Gio::Settings> settings_;
  Glib::RefPtr<Gio::Settings> icon_view_settings_;
  Glib::RefPtr<Gio::Settings> list_view_settings_;
  Glib::RefPtr<Gio::Settings> column_view_settings_;
  std::unique_ptr<PluginManager> plugins_;
  std::unique_ptr<ProgressUIHandler> progress_handler_;
  // On objects of the whole process (the volume monitor, the icon theme): gone with the application.
  Halcyra::Connections process_handlers_;
  bool dialogs_installed_ = false;
  int window_count_ = 0;
  bool quitting_ = false;
};

}  // namespace Vindle
