#pragma once
// A terminal window: header bar, the search bar that slides in under it, and the notebook whose tabs
// each hold one terminal. Tabs are made, switched, moved, duplicated, closed (asking first when a
// program runs), kept for restoring, and the window's geometry and tab directories are saved.
#include <gtkmm/actiongroup.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/grid.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/uimanager.h>
#include <gtkmm/window.h>
#include <pango/pango.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/terminal/src/widgets/search-toolbar.h"
#include "common/connections.h"
#include "platform/obsidra/widgets/dynamic-notebook.h"

namespace Gtk {
class MessageDialog;
}

namespace Halcyra::Terminal {

class HalcyraTerminalApp;
class TerminalWidget;

class HalcyraTerminalWindow : public Gtk::Window {
 public:
  using Tab = Obsidra::Widgets::Tab;

  // Windows belong to the application and delete themselves once closed.
  static HalcyraTerminalWindow* create(HalcyraTerminalApp& app, bool recreate_tabs = true);
  static HalcyraTerminalWindow* create_with_coords(HalcyraTerminalApp& app, int x, int y,
                                                   bool recreate_tabs = true);
  static HalcyraTerminalWindow* create_with_working_directory(HalcyraTerminalApp& app,
                                                              const std::string& location,
                                                              bool recreate_tabs = true);
  ~HalcyraTerminalWindow() override;

  HalcyraTerminalApp* get_app() const { return app_; }

  void add_tab_with_command(const std::string& command);
  void add_tab_with_working_directory(const std::string& location);
  void run_program_term(const std::string& program);

  Obsidra::Widgets::DynamicNotebook notebook;
  Gtk::ToggleButton search_button;
  std::vector<TerminalWidget*> terminals;
  TerminalWidget* current_terminal = nullptr;
  Glib::RefPtr<Gtk::ActionGroup> main_actions;
  Glib::RefPtr<Gtk::UIManager> ui;
  bool unsafe_ignored = false;

  void new_tab(const std::string& location, const std::optional<std::string>& command = std::nullopt);
  std::shared_ptr<Tab> create_tab(const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon,
                                  TerminalWidget& terminal);
  static TerminalWidget* get_term_widget(const Tab& tab);

  // The terminals' context menu, "ui/AppMenu".
  Gtk::Menu* get_app_menu();
  void set_copy_sensitive(bool sensitive);
  Widgets::SearchToolbar& get_search_toolbar() { return search_toolbar_; }
  Gtk::Revealer& get_search_revealer() { return search_revealer_; }
  const std::map<std::string, TerminalWidget*>& get_restorable_terminals() const {
    return restorable_terminals_;
  }
  bool get_is_fullscreen() const { return is_fullscreen_; }
  // The question being asked (busy shell or unsafe paste), or none.
  Gtk::MessageDialog* get_pending_dialog() const { return pending_dialog_.get(); }

  void action_copy();
  void action_paste();
  void on_get_text(const char* text);
  static bool match_keycode(guint keyval, guint code);
  bool on_key_press(GdkEventKey* event);

  // Milliseconds from the last configure event to the geometry save.
  static unsigned geometry_delay_ms;

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  HalcyraTerminalWindow(HalcyraTerminalApp& app, bool recreate_tabs, bool restore_position);
  void init(bool recreate_tabs, bool restore_position);
  void setup_ui();
  void setup_actions();
  void restore_saved_state();
  void restore_saved_position();
  void open_tabs();
  void reset_saved_tabs();
  bool on_window_state_change(GdkEventConfigure* event);
  bool save_geometry();
  void on_destroy_window();

  void on_tab_added(std::shared_ptr<Tab> tab);
  void on_tab_removed(std::shared_ptr<Tab> tab);
  void on_switch_page(std::shared_ptr<Tab> old_tab, std::shared_ptr<Tab> new_tab);
  void on_tab_reordered(std::shared_ptr<Tab> tab, int position);
  void on_tab_moved(std::shared_ptr<Tab> tab, int x, int y);
  void on_tab_duplicated(std::shared_ptr<Tab> tab);
  void on_tab_restored(const Glib::ustring& label, const std::string& restore_key,
                       Glib::RefPtr<Gio::Icon> icon);
  bool on_close_tab_requested(std::shared_ptr<Tab> tab);
  void make_restorable(const std::shared_ptr<Tab>& tab);
  void on_toggle_search();
  void update_context_menu();
  void action_new_tab();
  void action_close_tab();
  void action_fullscreen();
  void ask(std::unique_ptr<Gtk::MessageDialog> dialog, std::function<void(int)> answered);

  HalcyraTerminalApp* app_;
  PangoFontDescription* term_font_ = nullptr;
  Glib::RefPtr<Gtk::Clipboard> clipboard_;
  Gtk::Grid grid_;
  Widgets::SearchToolbar search_toolbar_;
  Gtk::Revealer search_revealer_;
  std::map<std::string, TerminalWidget*> restorable_terminals_;
  bool is_fullscreen_ = false;
  std::vector<Glib::ustring> saved_tabs_;
  sigc::connection timer_window_state_change_;
  bool save_exited_tabs_at_creation_ = false;
  // Busy terminals whose user already agreed to end their program in the close under way.
  std::set<TerminalWidget*> confirmed_;
  std::unique_ptr<Gtk::MessageDialog> pending_dialog_;
  // What the clipboard offered at its last change: kept so a key press needs no round trip.
  bool clipboard_has_text_ = false;
  bool deleting_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Halcyra::Connections connections_;
};

}  // namespace Halcyra::Terminal
