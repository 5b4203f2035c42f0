#pragma once
// The photo program's main window base (library mode and direct-edit mode derive from it). Exactly
// one exists per process: it owns the process's command manager, the common actions with their
// accelerators, the header bar with Undo and Redo, the loading of UI builder files and the window's
// size bookkeeping. Its message and question dialogs are process-wide and run through the dialog
// seam, so that tests answer them; they work before the window exists too (without a parent).
#include <giomm/file.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/builder.h>
#include <gtkmm/headerbar.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/imaging/dimensions.h"
#include "photos/windows/page-window.h"

class CommandManager;
class FullscreenWindow;
namespace Glib {
class Error;
}

class AppWindow : public PageWindow {
 public:
  enum class Mode { LIBRARY, DIRECT };
  static constexpr int COMMAND_MANAGER_DEPTH = 20;

  ~AppWindow() override;

  static bool has_instance() { return instance_ != nullptr; }
  static AppWindow* get_instance() { return instance_; }
  static std::shared_ptr<CommandManager> get_command_manager();
  // Empty before the window exists.
  static std::vector<Glib::RefPtr<Gtk::ActionGroup>> get_common_action_groups();
  // The first action of that name in the common groups, or null with a warning.
  static Glib::RefPtr<Gtk::Action> get_common_action(const std::string& name);
  static void set_common_action_sensitive(const std::string& name, bool sensitive);
  static void set_common_action_important(const std::string& name, bool important);
  static void set_common_action_visible(const std::string& name, bool visible);

  // "Undo NAME" (or "Redo NAME") from the top of the stack, with that text as tooltip; the bare
  // prefix, an empty tooltip and insensitive when the stack is empty.
  void decorate_undo_action();
  void decorate_redo_action();

  // Shows the folder of the one selected item's file in the file manager.
  void on_jump_to_file();
  void show_file_uri(const Glib::RefPtr<Gio::File>& file);
  void show_uri(const std::string& uri);
  // The UI file of that name from the program's bundle; a file that does not load gives a warning
  // and an empty builder.
  static Glib::RefPtr<Gtk::Builder> create_builder(const std::string& file_name);

  // Shows a page made for it in a fullscreen window (only presents the one that exists), and back.
  void go_fullscreen(std::unique_ptr<Page> page);
  void end_fullscreen();
  FullscreenWindow* get_fullscreen() const { return fullscreen_window_.get(); }

  virtual void set_default_title();
  virtual void on_fullscreen() = 0;
  virtual std::string get_app_role() = 0;
  // Ends the application.
  virtual void on_quit();
  // Lets a window fill placeholders of a page's UI; nothing by default.
  virtual void replace_common_placeholders(const Glib::RefPtr<Gtk::UIManager>& ui);

  Gtk::HeaderBar& get_header() { return header_; }
  bool get_maximized() const { return maximized_; }
  const Dimensions& get_dimensions() const { return dimensions_; }

  // The dialogs. Responses are GTK's: yes for the affirmative, no for the negative, cancel for
  // "_Cancel", apply for the affirmative-for-all, delete-event when the window manager closed it.
  static void error_message(const std::string& message, Gtk::Window* parent = nullptr);
  static void error_message_with_title(const std::string& title, const std::string& message,
                                       Gtk::Window* parent = nullptr, bool should_escape = true);
  static bool negate_affirm_question(const std::string& message, const std::string& negative,
                                     const std::string& affirmative,
                                     const std::optional<std::string>& title = std::nullopt,
                                     Gtk::Window* parent = nullptr);
  static int negate_affirm_cancel_question(const std::string& message, const std::string& negative,
                                           const std::string& affirmative,
                                           const std::optional<std::string>& title = std::nullopt,
                                           Gtk::Window* parent = nullptr);
  static int affirm_cancel_negate_question(const std::string& message, const std::string& affirmative,
                                           const std::string& negative,
                                           const std::optional<std::string>& title = std::nullopt,
                                           Gtk::Window* parent = nullptr);
  static int affirm_cancel_question(const std::string& message, const std::string& affirmative,
                                    const std::optional<std::string>& title = std::nullopt,
                                    Gtk::Window* parent = nullptr);
  static int cancel_affirm_question(const std::string& message, const std::string& affirmative,
                                    const std::optional<std::string>& title = std::nullopt,
                                    Gtk::Window* parent = nullptr);
  static int negate_affirm_all_cancel_question(const std::string& message, const std::string& negative,
                                               const std::string& affirmative, const std::string& affirmative_all,
                                               const std::optional<std::string>& title = std::nullopt,
                                               Gtk::Window* parent = nullptr);
  // Logs the message, shows it and ends the program with status 1.
  [[noreturn]] static void panic(const std::string& message);
  [[noreturn]] static void database_error(const Glib::Error& error);

 protected:
  // Builds the parts that need no virtual operation of the subclass; the subclass's constructor
  // then calls construct_common(), which runs the subclass's overrides.
  explicit AppWindow(Mode mode);
  void construct_common();

  virtual void build_header_bar();
  virtual std::vector<Glib::RefPtr<Gtk::ActionGroup>> create_common_action_groups();
  virtual void update_common_action_availability(Page* old_page, Page* new_page);
  virtual void update_common_actions(Page& page, int selected_count, int count);

  void switched_pages(Page* old_page, Page* new_page) override;
  bool on_configure_event(GdkEventConfigure* event) override;
  bool on_delete_event(GdkEventAny* event) override;

  std::vector<Glib::RefPtr<Gtk::ActionGroup>> common_action_groups_;
  bool maximized_ = false;
  Dimensions dimensions_;
  int restore_x_ = 0, restore_y_ = 0;
  Gtk::HeaderBar header_;

 private:
  void add_common_actions(const Glib::RefPtr<Gtk::ActionGroup>& group);
  void decorate_command_manager_action(const std::string& name, const std::string& prefix, bool undo);
  void on_update_common_actions();
  void select_all_items(bool select);

  std::unique_ptr<FullscreenWindow> fullscreen_window_;
  // The one being closed: it goes at the next idle moment, or with this window.
  std::unique_ptr<FullscreenWindow> closing_fullscreen_;
  Halcyra::ScopedConnection closing_idle_;
  static AppWindow* instance_;
  static std::shared_ptr<CommandManager> command_manager_;
  Glib::RefPtr<Gtk::ActionGroup> global_action_group_;
  std::unique_ptr<Gtk::Widget> undo_item_, redo_item_;
  Halcyra::ScopedConnection altered_connection_;
  Halcyra::Connections view_connections_;
};
