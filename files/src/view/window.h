#pragma once
// The file manager's window: a header bar, the default-file-manager offer and the tabs, each tab a
// container that shows one folder in one of three view modes. Every command is an action of the
// window under "win"; the first window of the process registers the accelerators, saves the window
// state and tabs when it quits and restores the tabs at the next start.
#include <giomm/simpleactiongroup.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <vector>

#include "files/libwidgets/chrome/top-menu.h"
#include "files/libwidgets/chrome/view-switcher.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/obsidra/widgets/dynamic-notebook.h"

namespace Vindle {
class Application;
class PlacesSidebar;
}

namespace Vindle::View {

class ViewContainer;
class Slot;

class Window : public Gtk::ApplicationWindow {
 public:
  explicit Window(Application& application);
  ~Window() override;

  bool get_is_first_window() const { return is_first_window_; }
  // View modes 0 to 2 as they are, 3 the current tab's, 4 and above the default one.
  int real_mode(int mode) const;
  void add_tab(const Glib::RefPtr<Gio::File>& location, int mode);
  void add_window(const Glib::RefPtr<Gio::File>& location, int mode, int x, int y);
  void remove_tab(ViewContainer& container);
  void change_tab(int index);
  ViewContainer* get_current_tab() const { return current_tab_; }
  Slot* get_active_slot() const;
  int get_tab_count() const { return tabs_.get_n_tabs(); }
  Obsidra::Widgets::DynamicNotebook& get_notebook() { return tabs_; }
  void update_labels(const Glib::ustring& path, const Glib::ustring& tab_name);
  // Brings the header bar in step with the current tab, which stores its mode as the default one.
  void update_top_menu();
  // Sets Select All from the view the window's commands act on now.
  void update_select_all();
  void plugin_directory_loaded(ViewContainer& container);

  // A typed path or URI (against the current folder), or a location, opened with an open flag: 0 in
  // the current tab, 2 in a new tab, 3 in a new window.
  void uri_path_change_request(const std::string& text, int flag);
  void file_path_change_request(const Glib::RefPtr<Gio::File>& location, int flag);
  void new_container_request(const Glib::RefPtr<Gio::File>& location, int flag);
  void mount_removed(const Glib::RefPtr<Gio::Mount>& mount);
  // Bookmarks a location (in the sidebar's bookmarks); whether the sidebar has no place for it yet.
  void bookmark_uri(const std::string& uri, const std::string& label = {});
  bool can_bookmark_uri(const std::string& uri) const;
  PlacesSidebar& get_sidebar() { return *sidebar_; }

  const Glib::RefPtr<Gio::SimpleActionGroup>& get_action_group() const { return actions_; }
  void change_state_show_hidden(const Glib::RefPtr<Gio::SimpleAction>& action);
  void change_state_show_remote_thumbnails(const Glib::RefPtr<Gio::SimpleAction>& action);
  void show_sidebar(bool show);
  void show_about();

  Chrome::TopMenu& get_top_menu() { return *top_menu_; }

  // Saves the state (first window only), closes every tab and destroys the window; once.
  void quit();
  // Reopens the tabs the first window saved; how many. Once per process, in the first window only.
  int restore_tabs();

  sigc::signal<void(std::string)>& signal_loading_uri() { return loading_uri_; }
  sigc::signal<void(Glib::RefPtr<GOF::File>)>& signal_folder_deleted() { return folder_deleted_; }
  sigc::signal<void()>& signal_free_space_change() { return free_space_change_; }

  // How long repeated new-window requests count as one.
  static constexpr int NEW_WINDOW_MS = 500;

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_window_state_event(GdkEventWindowState* event) override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  // The window's own keys that no accelerator names (Ctrl+L, BackSpace, Back and Forward).
  bool on_window_key(const GdkEventKey* event);
  void build_header_bar();
  void build_info_bar();
  void add_actions();
  static void set_accels(Gtk::Application& application);
  ViewContainer* container_of(const std::shared_ptr<Obsidra::Widgets::Tab>& tab) const;
  bool on_close_tab_requested(const std::shared_ptr<Obsidra::Widgets::Tab>& tab);
  void on_tab_removed(const std::shared_ptr<Obsidra::Widgets::Tab>& tab);
  void on_tab_moved(const std::shared_ptr<Obsidra::Widgets::Tab>& tab, int x, int y);
  void restore_columns(ViewContainer& container, const std::string& root_uri, const std::string& tip_uri);
  void save_state();

  void action_new_window();
  void action_refresh();
  void action_undo(bool undo);
  void action_bookmark();
  void action_find(const Glib::ustring& parameter);
  void action_tab(const Glib::ustring& parameter);
  void action_go_to(const Glib::ustring& parameter);
  void action_zoom(const Glib::ustring& parameter);
  void action_info(const Glib::ustring& parameter);
  void action_view_mode(const Glib::ustring& parameter);
  void action_select_all(const Glib::RefPtr<Gio::SimpleAction>& action);
  void action_show_sidebar(const Glib::RefPtr<Gio::SimpleAction>& action);
  void update_undo_actions();
  Glib::RefPtr<Gio::SimpleAction> action(const char* name) const;

  Application& application_;
  int window_number_ = 0;
  bool is_first_window_ = false;
  bool tabs_restored_ = false;
  bool restoring_tabs_ = false;
  bool doing_undo_redo_ = false;
  bool new_window_pending_ = false;
  // The slot and the count of files the last Ctrl+A selected; the slot only compared, never used.
  const void* select_all_slot_ = nullptr;
  size_t select_all_count_ = 0;
  bool quitting_ = false;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;

  std::unique_ptr<Chrome::ViewSwitcher> view_switcher_;
  std::unique_ptr<Chrome::TopMenu> top_menu_;
  Gtk::Label title_label_;

  Gtk::InfoBar info_bar_;
  Gtk::Label info_label_;
  Gtk::Label info_spacer_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Paned lside_pane_{Gtk::ORIENTATION_HORIZONTAL};
  Obsidra::Widgets::DynamicNotebook tabs_;
  // The tabs' pages, in no order. Each page lives as long as the toolkit holds it (the notebook, or a
  // closed tab kept for restoring); it is closed when its tab leaves, and calls nothing here after.
  std::vector<ViewContainer*> containers_;
  ViewContainer* current_tab_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection new_window_timer_;
  sigc::signal<void(std::string)> loading_uri_;
  sigc::signal<void(Glib::RefPtr<GOF::File>)> folder_deleted_;
  sigc::signal<void()> free_space_change_;
  // Made once the window's signals exist, which it follows; goes first.
  std::unique_ptr<PlacesSidebar> sidebar_;
};

}  // namespace Vindle::View
