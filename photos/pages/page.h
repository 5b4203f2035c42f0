#pragma once
// The base of every page the photo program's windows show. A page is a scrolled window that owns a
// view of its items and an action group; while it is current in a window its UI definitions, actions
// and injected menu items are merged into the window's UI manager and taken out again when it is
// left. The window routes keys, focus and configure events to it; its event source (the widget that
// shows the content) routes buttons, motion and scrolling. Subclasses override the virtual
// operations below; every event handler answers whether it consumed the event.
#include <gtkmm/actiongroup.h>
#include <gtkmm/menu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/toggleaction.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/uimanager.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/core/view-collection.h"
#include "photos/pages/injection-group.h"

class CommandManager;
class OneShotScheduler;
class PageWindow;
class FullscreenWindow;
namespace Gtk {
class Box;
}

class Page : public Gtk::ScrolledWindow {
 public:
  // One action of the page's group, as a table entry of a subclass.
  struct ActionEntry {
    std::string name;
    std::string icon_name;
    std::string label;
    std::string accelerator;
    std::string tooltip;
    std::function<void()> activate;
  };
  struct ToggleActionEntry : ActionEntry {
    bool active = false;
  };

  ~Page() override;

  const std::string& get_page_name() const { return page_name_; }
  virtual void set_page_name(const std::string& name) {
    if (name == page_name_) return;
    page_name_ = name;
    page_name_changed_.emit();
  }
  // A window that shows the page's name (its title) follows it by this.
  sigc::signal<void()>& signal_page_name_changed() { return page_name_changed_; }
  std::string to_string() const { return page_name_; }
  std::shared_ptr<ViewCollection> get_view() const { return view_; }

  PageWindow* get_container() const { return container_; }
  // The window records the page and the page takes the window's UI manager; a page is in at most
  // one window at a time.
  virtual void set_container(PageWindow& container);
  virtual void clear_container();
  // The nearest window up the widget tree that is a page window.
  PageWindow* get_page_window();
  std::shared_ptr<CommandManager> get_command_manager() const;
  bool is_in_view() const { return in_view_; }
  bool is_destroyed() const { return is_destroyed_; }
  Glib::RefPtr<Gtk::UIManager> get_ui_manager() const { return ui_; }
  Glib::RefPtr<Gtk::ActionGroup> get_action_group();

  // Once per page.
  void set_event_source(Gtk::Widget& widget);
  Gtk::Widget* get_event_source() const { return event_source_; }

  // The page's own action, else the window's common one, else null with a warning.
  Glib::RefPtr<Gtk::Action> get_action(const std::string& name);
  Glib::RefPtr<Gtk::Action> get_common_action(const std::string& name, bool log_if_missing = true);
  void set_action_sensitive(const std::string& name, bool sensitive);
  void set_action_important(const std::string& name, bool important);
  // Hidden also means insensitive.
  void set_action_visible(const std::string& name, bool visible);
  void set_action_short_label(const std::string& name, const std::string& short_label);
  void set_action_details(const std::string& name, const std::optional<std::string>& label,
                          const std::optional<std::string>& tooltip, bool sensitive);
  void activate_action(const std::string& name);
  void set_common_action_sensitive(const std::string& name, bool sensitive);
  void set_common_action_label(const std::string& name, const std::string& label);
  void set_common_action_important(const std::string& name, bool important);
  void activate_common_action(const std::string& name);

  void init_toolbar(const std::string& path) { toolbar_path_ = path; }
  virtual Gtk::Toolbar* get_toolbar();
  // The widget for the start of the window's header bar.
  virtual Gtk::Widget* get_header_buttons();
  virtual Gtk::Widget* get_page_ui_widget(const std::string& path);
  virtual Gtk::Menu* get_page_context_menu() { return nullptr; }
  virtual Gtk::Menu* get_page_sidebar_menu() { return nullptr; }
  // Whether the page is a grid of items, which the window's Select All and Select None work on.
  virtual bool is_item_grid() const { return false; }
  // The info-panel button shows "pane-show-symbolic" and "Show info panel" when `show`.
  void update_sidebar_action(bool show);
  Gtk::ToolButton* show_sidebar_button = nullptr;

  // Life in a window.
  virtual void switching_from();
  virtual void switched_to();
  virtual void ready() {}
  virtual void switching_to_fullscreen(FullscreenWindow&) {}
  virtual void returning_from_fullscreen(FullscreenWindow&) {}

  // Input routed from the window; true stops the window's own handling.
  bool notify_app_key_pressed(GdkEventKey* event);
  bool notify_app_key_released(GdkEventKey* event);
  // Both refresh nothing more than the modifier state and answer false.
  bool notify_app_focus_in(GdkEventFocus* event);
  bool notify_app_focus_out(GdkEventFocus* event);
  bool notify_configure_event(GdkEventConfigure* event);
  bool get_ctrl_pressed() const { return ctrl_pressed_; }
  bool get_alt_pressed() const { return alt_pressed_; }
  bool get_shift_pressed() const { return shift_pressed_; }
  bool get_super_pressed() const { return super_pressed_; }

  // The pointer over the event source, in the coordinates of the event source's content: exact
  // however tall the content is, since it is measured on the page's visible area and moved by the
  // scroll position, never read from a window as large as the content.
  bool get_event_source_pointer(int& x, int& y, Gdk::ModifierType& mask);
  bool popup_context_menu(Gtk::Menu* menu, GdkEventButton* event);

  void set_cursor_hide_time(int msec) { cursor_hide_msec_ = msec; }
  void start_cursor_hiding() { check_cursor_hiding(); }
  void stop_cursor_hiding();
  void suspend_cursor_hiding();
  void restore_cursor_hiding();
  bool is_cursor_hidden() const { return cursor_hidden_; }

  void enable_drag_source(Gdk::DragAction actions, const std::vector<Gtk::TargetEntry>& targets);
  void disable_drag_source();
  bool is_dnd_enabled() const { return dnd_enabled_; }

 protected:
  explicit Page(const std::string& page_name);

  virtual void init_collect_ui_filenames(std::vector<std::string>&) {}
  virtual void init_collect_action_entries(std::vector<ActionEntry>&) {}
  virtual void init_collect_toggle_action_entries(std::vector<ToggleActionEntry>&) {}
  virtual void register_radio_actions(Gtk::ActionGroup&) {}
  virtual void init_collect_injection_groups(InjectionGroups&) {}
  virtual void init_actions(int /*selected_count*/, int /*count*/) {}
  virtual void update_actions(int /*selected_count*/, int /*count*/) {}

  virtual bool source_drag_failed(const Glib::RefPtr<Gdk::DragContext>&, Gtk::DragResult) { return false; }
  virtual bool on_left_click(GdkEventButton*) { return false; }
  virtual bool on_middle_click(GdkEventButton*) { return false; }
  virtual bool on_right_click(GdkEventButton*) { return false; }
  virtual bool on_left_released(GdkEventButton*) { return false; }
  virtual bool on_middle_released(GdkEventButton*) { return false; }
  virtual bool on_right_released(GdkEventButton*) { return false; }
  // The modifier notifications have no event when they come from a state refresh.
  virtual bool on_ctrl_pressed(GdkEventKey*) { return false; }
  virtual bool on_ctrl_released(GdkEventKey*) { return false; }
  virtual bool on_alt_pressed(GdkEventKey*) { return false; }
  virtual bool on_alt_released(GdkEventKey*) { return false; }
  virtual bool on_shift_pressed(GdkEventKey*) { return false; }
  virtual bool on_shift_released(GdkEventKey*) { return false; }
  virtual bool on_super_pressed(GdkEventKey*) { return false; }
  virtual bool on_super_released(GdkEventKey*) { return false; }
  virtual bool on_app_key_pressed(GdkEventKey*) { return false; }
  virtual bool on_app_key_released(GdkEventKey*) { return false; }
  virtual void on_move(const Gdk::Rectangle&) {}
  virtual void on_move_start(const Gdk::Rectangle&) {}
  virtual void on_move_finished(const Gdk::Rectangle&) {}
  virtual void on_resize(const Gdk::Rectangle&) {}
  virtual void on_resize_start(const Gdk::Rectangle&) {}
  virtual void on_resize_finished(const Gdk::Rectangle&) {}
  virtual bool on_configure(GdkEventConfigure*, const Gdk::Rectangle&) { return false; }
  virtual bool on_motion(GdkEventMotion*, int /*x*/, int /*y*/, Gdk::ModifierType) {
    check_cursor_hiding();
    return false;
  }
  virtual bool on_leave_notify_event() { return false; }
  virtual bool on_mousewheel_up(GdkEventScroll*) { return false; }
  virtual bool on_mousewheel_down(GdkEventScroll*) { return false; }
  virtual bool on_mousewheel_left(GdkEventScroll*) { return false; }
  virtual bool on_mousewheel_right(GdkEventScroll*) { return false; }
  virtual bool on_context_keypress() { return false; }
  virtual bool on_context_buttonpress(GdkEventButton*) { return false; }
  virtual bool on_context_invoked() { return true; }
  virtual void set_page_cursor(Gdk::CursorType type);

  Glib::RefPtr<Gtk::UIManager> ui_;
  Gtk::Toolbar* toolbar_ = nullptr;
  Gtk::Box* header_box_ = nullptr;

 private:
  void ensure_actions();
  void attach_view_signals();
  void schedule_update_actions();
  void refresh_modifiers();
  void read_modifiers(bool& ctrl, bool& alt, bool& shift, bool& super);
  bool notify_modifier_key(GdkEventKey* event, bool pressed);
  bool on_event_source_button_press(GdkEventButton* event);
  bool on_event_source_button_release(GdkEventButton* event);
  bool on_event_source_motion(GdkEventMotion* event);
  bool on_event_source_scroll(GdkEventScroll* event);
  void on_event_source_realize();
  bool on_configure_tick();
  void check_cursor_hiding();
  void on_page_destroy();

  std::string page_name_;
  sigc::signal<void()> page_name_changed_;
  std::shared_ptr<ViewCollection> view_;
  PageWindow* container_ = nullptr;
  std::optional<std::string> toolbar_path_;
  // The toolbar built here rather than taken from the UI manager, owned by the page.
  std::unique_ptr<Gtk::Toolbar> own_toolbar_;
  std::unique_ptr<Gtk::Box> own_header_box_;
  Gdk::Rectangle last_configure_rect_{0, 0, 0, 0};
  Gtk::Widget* event_source_ = nullptr;
  bool dnd_enabled_ = false;
  uint64_t last_configure_ms_ = 0;
  bool report_move_finished_ = false;
  bool report_resize_finished_ = false;
  int last_down_x_ = -1, last_down_y_ = -1;
  bool is_destroyed_ = false;
  gulong destroy_handler_ = 0;
  bool in_view_ = false;
  bool ctrl_pressed_ = false, alt_pressed_ = false, shift_pressed_ = false, super_pressed_ = false;
  Gdk::CursorType last_cursor_ = Gdk::LEFT_PTR;
  bool cursor_hidden_ = false;
  int cursor_hide_msec_ = 0;
  int cursor_hide_time_cached_ = 0;
  bool are_view_signals_attached_ = false;
  bool actions_collected_ = false;
  std::unique_ptr<OneShotScheduler> update_actions_scheduler_;
  Glib::RefPtr<Gtk::ActionGroup> action_group_;
  std::vector<Glib::RefPtr<Gtk::ActionGroup>> common_action_groups_;
  std::vector<Gtk::UIManager::ui_merge_id> merge_ids_;
  Halcyra::Connections view_connections_;
  Halcyra::Connections source_connections_;
  Halcyra::Connections drag_connections_;
  Halcyra::ScopedConnection configure_timer_;
  Halcyra::ScopedConnection cursor_hide_timer_;
};
