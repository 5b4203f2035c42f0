#pragma once
// The mail program's application object: single instance on the session bus, it handles the whole
// command line in the process that was started, opens the client at the first activation and ends
// it through an orderly exit with a time limit.
#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/client/application/action-adapter.h"

typedef struct _GtkActionGroup GtkActionGroup;
typedef struct _GtkUIManager GtkUIManager;
class Configuration;

namespace Mirel {

class Controller;

class Application : public Gtk::Application {
 public:
  static constexpr const char* kApplicationId = "org.halcyra.mail";

  // Becomes the instance. Tests may give the controller; otherwise a new one.
  static Glib::RefPtr<Application> create(std::shared_ptr<Controller> controller = {});
  // What the command line asks that only prints (the help, the version, a rejection), answered before
  // an application exists: its toolkit needs a display, which a console has not. The process's exit
  // status once it is answered (the help ends the process itself), none for a line the program runs.
  static std::optional<int> answer_alone(char** arguments);
  static Application* get_instance();
  ~Application() override;

  // Brings the main window to the front; false while there is none yet.
  bool present();
  // Hands a "mailto:" link to the controller.
  bool compose(const std::string& mailto);

  // The window action `name` of the action group; a missing one is a programming error.
  GtkAction* get_action(const std::string& name);
  // Adds a window action with its adapter (accelerator may be empty); `activate` runs on activation.
  void add_window_action(const std::string& name, const std::string& label, const std::string& icon_name,
                         const std::string& accelerator, std::function<void()> activate);

  static Glib::RefPtr<Gio::File> get_user_data_directory();
  static Glib::RefPtr<Gio::File> get_user_config_directory();
  const Glib::RefPtr<Gio::File>& get_exec_dir() const { return exec_dir_; }
  static Glib::RefPtr<Gio::File> get_install_prefix_dir();
  // Makes the program's own icons, built in, the fallback of the icon theme (once per process): the
  // installed theme may lack some the windows name.
  static void add_fallback_icons();
  bool is_installed() const;
  Glib::RefPtr<Gio::File> get_install_dir() const;
  Glib::RefPtr<Gio::File> get_resource_directory() const;
  Glib::RefPtr<Gio::File> get_desktop_file() const;

  // Ordinary shutdown: "exiting" may cancel it; otherwise the controller closes and the main loop
  // ends, and the process ends with `code`. A close that takes longer than the shutdown limit no
  // longer holds the process.
  void exit(int code);
  // Called by an "exiting" handler: stops the emission and keeps the program running.
  void cancel_exit();
  // Called by an "exiting" handler that finishes something first (a composer saving its draft) and
  // then asks for the exit again: stops the emission like cancel_exit(), but the shutdown limit, counted
  // from the first request, still ends the process.
  void hold_exit();
  // Emergency stop: ends the process with 1 at once.
  [[noreturn]] void panic();

  // "exiting": true from the emergency stop. A handler that calls cancel_exit() vetoes the exit.
  using ExitingSignal = sigc::signal<void(bool)>;
  ExitingSignal& signal_exiting() { return exiting_; }

  const std::shared_ptr<Controller>& get_controller() const { return controller_; }
  GtkActionGroup* get_actions() const { return actions_; }
  const std::vector<std::shared_ptr<ActionAdapter>>& get_action_adapters() const { return action_adapters_; }
  GtkUIManager* get_ui_manager() const { return ui_manager_; }
  const std::shared_ptr<Configuration>& get_config() const { return config_; }
  sigc::signal<void()>& signal_config_changed() { return config_changed_; }

  // The code the process ends with once an exit is under way; `status` otherwise.
  int get_exit_status(int status) const { return exiting_fired_ ? exit_code_ : status; }
  bool get_is_destroyed() const { return is_destroyed_; }

  // The longest an exit waits for the controller to close; 5 s by default, shorter in tests.
  unsigned shutdown_limit_ms = 5000;

 protected:
  explicit Application(std::shared_ptr<Controller> controller);

  bool local_command_line_vfunc(char**& arguments, int& exit_status) override;
  void on_startup() override;
  void on_activate() override;

 private:
  void startup_once();
  static Halcyra::Task<void> create_async(Glib::RefPtr<Application> self);
  static Halcyra::Task<void> destroy_async(Glib::RefPtr<Application> self);
  // Emits "exiting"; false when a handler cancelled.
  bool emit_exiting(bool panicking);
  void set_config(std::shared_ptr<Configuration> config);
  void create_action_structures();
  void destroy_action_structures();
  void on_forced_exit();
  void finish_exit();

  std::shared_ptr<Controller> controller_;
  GtkActionGroup* actions_ = nullptr;
  std::vector<std::shared_ptr<ActionAdapter>> action_adapters_;
  GtkUIManager* ui_manager_ = nullptr;
  std::shared_ptr<Configuration> config_;
  sigc::signal<void()> config_changed_;
  ExitingSignal exiting_;

  std::string program_path_;
  Glib::RefPtr<Gio::File> exec_dir_;
  bool started_up_ = false;
  bool exiting_fired_ = false;
  bool exit_cancelled_ = false;
  int exit_code_ = 0;
  bool is_destroyed_ = false;
  gint64 exit_started_ = 0;
  sigc::connection forced_exit_;
  bool exit_held_ = false;
};

}  // namespace Mirel
