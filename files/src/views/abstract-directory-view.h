#pragma once
// The base of the folder views (the grid, the list and one column of the column view): a scrolled
// window around the inner widget the subclass makes, bound to the folder its slot shows through the
// folder's list model. The base owns what does not depend on the widget: following the folder's
// changes, freezing updates, activation and opening, the actions and context menus, zoom,
// thumbnails and the folder's sort order. The subclass supplies the widget-level primitives.
//
// A view never changes its folder itself: it emits "path-change-request" and the slot carries it out,
// then hands the view its new folder with change_directory().
#include <giomm/appinfo.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/cellrenderer.h>
#include <gtkmm/menu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treemodel.h>
#include <gtkmm/treepath.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "files/src/views/icon-renderer.h"
#include "files/src/views/text-renderer.h"
#include "files/src/views/thumbnailer.h"
#include "files/src/views/view-host.h"
#include "platform/files-core/core/gof-drop-answers.h"
#include "platform/files-core/core/zoom-level.h"
#include "platform/files-core/gtk/fm-list-model.h"

namespace FM {

// The part of the view a pointer position falls on.
enum class ClickZone { EXPANDER = 0, HELPER = 1, ICON = 2, NAME = 3, BLANK_PATH = 4, BLANK_NO_PATH = 5, INVALID = 6 };

// How activated folders open: in place, in a new tab or in a new window.
enum OpenFlag { OPEN_DEFAULT = 0, OPEN_NEW_TAB = 2, OPEN_NEW_WINDOW = 3 };

using FileList = std::vector<Glib::RefPtr<GOF::File>>;
using PathList = std::vector<Gtk::TreeModel::Path>;

class AbstractDirectoryView : public Gtk::ScrolledWindow {
 public:
  ~AbstractDirectoryView() override;

  // What the shell calls.
  void change_directory(const std::shared_ptr<GOF::DirectoryAsync>& old_dir,
                        const std::shared_ptr<GOF::DirectoryAsync>& new_dir);
  void clear();
  // Drops pending work: hovering, thumbnails, timers.
  virtual void cancel();
  void close();
  void set_updates_frozen(bool frozen);
  bool get_updates_frozen() const { return updates_frozen_; }
  bool is_frozen() const { return updates_frozen_; }
  // Gives the inner widget the keyboard when the slot is active.
  void grab_view_focus();
  const FileList& get_selected_files() const { return selected_files; }
  virtual void select_all() = 0;
  virtual void unselect_all() = 0;
  void select_gof_file(const Glib::RefPtr<GOF::File>& file);
  // Selects `locations` once the view is idle, unless the user has picked something in the view since
  // `since` (a count of user_selections(); by default now): the user's later picks win.
  void select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                         const Glib::RefPtr<Gio::File>& focus_location, std::optional<unsigned> since = {});
  // How many times the user has changed the selection by a key, a click or the pointer.
  unsigned user_selections() const { return user_selections_; }
  void select_and_scroll_to_gof_file(const Glib::RefPtr<GOF::File>& file);
  void add_gof_file_to_selection(const Glib::RefPtr<GOF::File>& file);
  void select_first_for_empty_selection();
  void invert_selection();
  bool is_in_recent() const { return in_recent_; }
  bool get_renaming() const { return renaming_; }
  void set_renaming(bool renaming);
  sigc::signal<void()>& signal_renaming_changed() { return renaming_changed_; }

  // Renaming in place: the item's name turns into an editor once the view has scrolled it into view.
  void rename_file(const Glib::RefPtr<GOF::File>& file);
  void rename_selected_file();
  // Renames `old_location` to `new_name`; the file the folder then reports first is selected. `done`
  // gets the old location and the new one, null when the rename failed.
  void set_file_display_name(
      const Glib::RefPtr<Gio::File>& old_location, const std::string& new_name,
      std::function<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)> done = {});

  // What a drag over the view would drop on now, while one is over it.
  const Glib::RefPtr<GOF::File>& get_current_drop_target() const { return current_drop_target_; }
  // True while a drag started in this view is under way.
  bool is_drag_pending() const { return drag_has_begun_; }
  // What a drop at (x, y) of the inner widget lands on: a folder or program item, else the folder
  // itself (`path` empty then).
  Glib::RefPtr<GOF::File> get_drop_target_file(int x, int y, std::optional<Gtk::TreeModel::Path>& path);
  void block_drag_and_drop();
  void unblock_drag_and_drop();
  // True when some key producing `keyval` has `keycode`: shortcuts that work with any layout.
  static bool match_keycode(guint keyval, guint16 keycode);
  // Whether (x, y) lies on an icon drawn at (icon_x, icon_y), and on its selection helper.
  bool is_on_icon(int x, int y, int icon_x, int icon_y, bool& on_helper) const;
  const std::vector<Glib::RefPtr<Gio::AppInfo>>& get_open_with_apps() const { return open_with_apps_; }
  const Glib::RefPtr<Gio::AppInfo>& get_default_app() const { return default_app_; }
  void set_active_slot(bool scroll);
  void load_location(const Glib::RefPtr<Gio::File>& location);
  void load_root_location(const Glib::RefPtr<Gio::File>& location);
  Gtk::Widget* get_inner_view() const { return view_; }
  const Glib::RefPtr<FM::ListModel>& get_model() const { return model; }

  // Zoom (levels 0 to 8 within minimum_zoom..maximum_zoom).
  Vindle::ZoomLevel get_zoom_level() const { return zoom_; }
  void set_zoom_level(Vindle::ZoomLevel level);
  int get_icon_size() const { return Vindle::zoom_level_to_icon_size(zoom_); }
  void zoom_in();
  void zoom_out();
  void zoom_normal();
  bool get_single_click_mode() const { return single_click_mode_; }
  void set_single_click_mode(bool single);
  bool get_show_remote_thumbnails() const { return show_remote_thumbnails_; }
  void set_show_remote_thumbnails(bool show);
  // The delay before thumbnails are asked for, in a folder showing `n` files.
  static unsigned thumbnail_delay_ms(size_t n);
  static std::string get_string_from_column_id(int id);
  static int get_column_id_from_string(const std::string& name);

  // Activation.
  void activate_selected_items(int flag, const FileList& files);
  void on_view_items_activated();
  void preview_selected_items();

  // Context menus.
  void show_context_menu(GdkEventButton* event);
  void show_or_queue_context_menu(GdkEventButton* event);
  bool handle_secondary_button_click(GdkEventButton* event);
  static bool selection_only_contains_folders(const FileList& files);
  // The files an action works on: the selection, the folder itself when nothing is selected, the real
  // files behind the entries in the recent-files location.
  FileList get_files_for_action();
  // Runs the action updating step now (it also runs before each menu and on selection changes).
  void update_actions();
  // Sets the window's "select_all" from this view's folder, when the window's commands act on this
  // view (the window asks again whenever another view becomes the one they act on).
  void update_select_all();
  Glib::RefPtr<Gio::SimpleActionGroup> get_action_group(const std::string& prefix) const;
  // The templates offered by the last background menu.
  const std::vector<Glib::RefPtr<Gio::File>>& get_templates() const { return templates_; }

  // "path-change-request" (location, open flag, make root), "item-hovered" (file or null),
  // "selection-changed" (the selected files).
  sigc::signal<void(const Glib::RefPtr<Gio::File>&, int, bool)>& signal_path_change_request() {
    return path_change_request_;
  }
  sigc::signal<void(const Glib::RefPtr<GOF::File>&)>& signal_item_hovered() { return item_hovered_; }
  sigc::signal<void(const FileList&)>& signal_selection_changed() { return selection_changed_; }
  // Emitted on every call of set_zoom_level(), whether the level changed or not.
  sigc::signal<void()>& signal_zoom_level_changed() { return zoom_level_changed_; }

  // Public state the subclasses and the shell read and write.
  Vindle::ZoomLevel minimum_zoom = Vindle::ZoomLevel::SMALLEST;
  Vindle::ZoomLevel maximum_zoom = Vindle::ZoomLevel::LARGEST;
  bool large_thumbnails = false;
  Vindle::TextRenderer* name_renderer = nullptr;  // made by the subclass, owned by its widget
  std::string name_before_editing;
  std::string proposed_name;
  FileList selected_files;
  bool tree_frozen = false;
  bool is_writable = false;
  bool helpers_shown = false;
  bool select_added_files = false;
  // Pointer and keyboard state.
  ClickZone click_zone = ClickZone::BLANK_NO_PATH;
  ClickZone previous_click_zone = ClickZone::BLANK_NO_PATH;
  std::optional<Gtk::TreeModel::Path> click_path;
  bool activate_on_release = false;
  bool unselect_on_release = false;
  bool should_scroll = true;
  bool linear_select_required = false;
  std::optional<Gtk::TreeModel::Path> previous_linear_selection_path;
  int previous_linear_selection_direction = 0;
  const bool name_click_renames = false;
  const bool blank_row_activates = true;
  bool dnd_disabled = false;
  // The secondary-press drag timer, and how long a drag waits over a folder before opening it.
  unsigned drag_delay = 300;
  unsigned drag_enter_delay = 1000;
  Glib::RefPtr<FM::ListModel> model;
  Vindle::IconRenderer* icon_renderer;  // owned by the inner widget once packed
  ViewSlot& slot;
  ViewWindow& window;

 protected:
  explicit AbstractDirectoryView(ViewSlot& slot);
  // The second half of construction, run by the subclass's constructor once the virtual operations
  // are there: makes the inner widget and binds the slot's folder.
  void construct();

  // Operations with a behaviour here.
  virtual void set_up_name_renderer();
  virtual void on_view_selection_changed();
  virtual bool on_view_key_press_event(GdkEventKey* event);
  virtual bool on_scroll_event_view(GdkEventScroll* event);
  virtual bool on_view_draw(const Cairo::RefPtr<Cairo::Context>& cr);
  virtual bool on_view_button_press_event(GdkEventButton* event);
  virtual bool on_view_button_release_event(GdkEventButton* event);
  virtual void change_zoom_level();
  virtual bool handle_default_button_click(GdkEventButton* event);
  virtual bool get_next_visible_iter(Gtk::TreeModel::iterator& iter, bool recurse);
  virtual bool handle_primary_button_click(GdkEventButton* event, const std::optional<Gtk::TreeModel::Path>& path);
  virtual bool expand_collapse(const Gtk::TreeModel::Path& path);
  virtual void highlight_path(const std::optional<Gtk::TreeModel::Path>& path);
  virtual void linear_select_path(const Gtk::TreeModel::Path& path);
  virtual Gtk::TreeModel::Path up(const Gtk::TreeModel::Path& path);
  virtual Gtk::TreeModel::Path down(const Gtk::TreeModel::Path& path);
  // Whether Shift with a click or an arrow selects a range (the grid only).
  virtual bool has_linear_selection() const { return false; }

  // The widget-level primitives every view supplies.
  virtual PathList get_selected_paths() = 0;
  virtual std::optional<Gtk::TreeModel::Path> get_path_at_pos(int x, int y) = 0;
  virtual std::optional<Gtk::TreeModel::Path> get_path_at_cursor() = 0;
  virtual void select_path(const Gtk::TreeModel::Path& path) = 0;
  virtual void unselect_path(const Gtk::TreeModel::Path& path) = 0;
  virtual bool path_is_selected(const Gtk::TreeModel::Path& path) = 0;
  virtual bool get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) = 0;
  // The cursor to `path`, selecting it or leaving the selection as it is.
  virtual void set_cursor(const Gtk::TreeModel::Path& path, bool start_editing, bool select, bool scroll_to_top);
  virtual Gtk::Widget* create_view() = 0;
  virtual Vindle::ZoomLevel get_set_up_zoom_level() = 0;
  virtual Vindle::ZoomLevel get_normal_zoom_level() = 0;
  virtual bool view_has_focus() = 0;
  virtual void update_selected_files() = 0;
  // The zone at (x, y) of the inner widget; for a press (`press`) the grid may move the point off an
  // item so that the widget's own handling starts a rubber band there.
  virtual ClickZone get_event_position_info(double& x, double& y, std::optional<Gtk::TreeModel::Path>& path,
                                            bool press) = 0;
  virtual void scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) = 0;
  virtual void set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                                  bool scroll_to_top) = 0;
  virtual void freeze_tree() = 0;
  virtual void thaw_tree() = 0;
  virtual void freeze_child_notify_view() = 0;
  virtual void thaw_child_notify_view() = 0;

  // Keeps a connection of a handler on the inner widget or its renderers until the view's destructor
  // starts: the widget outlives that, and reports through its handlers while it is torn down.
  void own(sigc::connection c) { view_handlers_ += std::move(c); }

  // Model blocking around bulk changes.
  void block_model();
  void unblock_model();
  // Connects the view's folder handlers to a sub-folder loaded under a row into `handlers`.
  void connect_subdirectory_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir, Halcyra::Connections& handlers);
  // The file of `path`; for a placeholder row (an expanded folder still loading), its parent's.
  Glib::RefPtr<GOF::File> file_at(Gtk::TreeModel::Path& path) const;
  void activate_selected(int flag) { activate_selected_items(flag, selected_files); }
  Gtk::Widget* view_ = nullptr;  // owned by the scrolled window
  // The inner widget's selection handler, held back while the cursor moves without selecting.
  sigc::connection selection_handler_;

 public:
  // Exposed for the views' tests: the timers' and handlers' state.
  bool thumbnail_timer_pending() const { return thumbnail_source_.connected(); }
  uint32_t get_thumbnail_request() const { return thumbnail_request_; }

 private:
  // Pointer and keys (directory-view-input.cpp).
  void cancel_hover();
  bool on_motion_notify(GdkEventMotion* event);
  bool handle_key_table(GdkEventKey* event, bool& handled);
  void set_cursor_for_zone(ClickZone zone);

  // Renaming (directory-view-rename.cpp).
  void on_name_editing_started(Gtk::CellEditable* editable, const Glib::ustring& path);
  void on_name_edited(const Glib::ustring& path, const Glib::ustring& new_name);
  void end_rename();
  // The editor of the item being renamed, at once.
  void open_rename_editor();
  // A key that comes while the editor is about to open: Escape gives the rename up, any other key
  // opens the editor and goes to it. False when no editor is about to open.
  bool on_key_while_rename_starts(GdkEventKey* event);

  // Drag and drop (directory-view-dnd.cpp).
  void connect_drag_drop_signals(Gtk::Widget& widget);
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time);
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  void on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time);
  void on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context);
  void on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                        guint time);
  void on_drag_end(const Glib::RefPtr<Gdk::DragContext>& context);
  bool on_autoscroll_tick(GdkDragContext* context);
  void start_drag_timer(GdkEventButton* event);
  void cancel_drag_timer();
  void clean_up_drop();

  // Folder binding.
  void connect_directory_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir);
  void disconnect_directory_handlers();
  void connect_loading_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir);
  void disconnect_loading_handlers();
  void on_file_loaded(const Glib::RefPtr<GOF::File>& file);
  void add_file(const Glib::RefPtr<GOF::File>& file, const std::shared_ptr<GOF::DirectoryAsync>& dir);
  void on_file_added(const Glib::RefPtr<GOF::File>& file);
  void on_file_changed(const Glib::RefPtr<GOF::File>& file);
  void on_file_deleted(const Glib::RefPtr<GOF::File>& file);
  void on_done_loading();
  void remove_marlin_icon_info_cache(const Glib::RefPtr<GOF::File>& file);
  void note_free_space_change();
  bool on_free_space_tick();
  void on_show_hidden_files_changed();
  void on_show_remote_thumbnails_changed();
  void freeze_updates();
  void unfreeze_updates();
  void connect_freezable_handlers();
  void disconnect_freezable_handlers();

  // Zoom, thumbnails and sort order.
  bool handle_scroll_event(GdkEventScroll* event);
  void schedule_thumbnail_timeout();
  bool on_thumbnail_timeout();
  void cancel_thumbnailing();
  void on_sort_column_changed();
  void set_sort(const std::string* column, bool reverse);
  void apply_sort_from_folder();
  void write_sort_order(const Glib::RefPtr<Gio::File>& location, const Glib::RefPtr<Gio::FileInfo>& info);

  // Activation (directory-view-activation.cpp).
  void activate_file(Glib::RefPtr<GOF::File> file, GdkScreen* screen, int flag, bool only_one);
  void open_file(const Glib::RefPtr<GOF::File>& file, GdkScreen* screen, const Glib::RefPtr<Gio::AppInfo>& app);
  void open_files_with(const Glib::RefPtr<Gio::AppInfo>& app, const FileList& files);
  bool can_open_file(const Glib::RefPtr<GOF::File>& file, bool show_dialog);
  void execute_file(const Glib::RefPtr<GOF::File>& file, GdkScreen* screen);
  Glib::RefPtr<GOF::File> real_file(const Glib::RefPtr<GOF::File>& file) const;

  // Actions and menus (directory-view-actions.cpp).
  void create_actions();
  void set_action_enabled(const Glib::RefPtr<Gio::SimpleActionGroup>& group, const char* name, bool enabled);
  void set_action_state(const Glib::RefPtr<Gio::SimpleActionGroup>& group, const char* name, const Glib::VariantBase& state);
  Glib::RefPtr<Gio::Menu> build_menu_selection();
  Glib::RefPtr<Gio::Menu> build_menu_background();
  Glib::RefPtr<Gio::Menu> build_menu_open(const FileList& files);
  void load_templates_from_folder(const Glib::RefPtr<Gio::File>& folder);
  void trash_or_delete_selected(bool delete_immediately);
  void after_trash_or_delete();
  void after_pasting_files(const Vindle::FileOperations::Result& result);
  void after_new_file(const Vindle::FileOperations::Result& result);

  std::shared_ptr<GOF::DirectoryAsync> directory() const { return slot.get_view_directory(); }

  Glib::RefPtr<Gio::SimpleActionGroup> common_actions_, selection_actions_, background_actions_;
  Vindle::ZoomLevel zoom_ = Vindle::ZoomLevel::SMALLEST;
  std::shared_ptr<Vindle::Thumbnailer> thumbnailer_;
  uint32_t thumbnail_request_ = 0;
  FileList thumbnail_files_;  // the files of that request
  bool sort_write_running_ = false;
  std::pair<Glib::RefPtr<Gio::File>, Glib::RefPtr<Gio::FileInfo>> pending_sort_write_;
  sigc::connection thumbnail_source_, freeze_source_, free_space_source_, redraw_source_, select_source_;
  bool free_space_quiet_ = false;
  double total_delta_y_ = 0;
  bool single_click_mode_ = false;
  bool show_remote_thumbnails_ = false;
  std::vector<Glib::RefPtr<Gio::AppInfo>> open_with_apps_;
  std::vector<Glib::RefPtr<Gio::File>> templates_;
  Glib::RefPtr<Gio::AppInfo> default_app_;
  bool can_trash_or_delete_ = true;
  bool is_pasting_ = false;
  unsigned paste_asked_at_ = 0;  // user_selections_ when the running paste was asked for
  unsigned user_selections_ = 0;
  int own_selecting_ = 0;  // while the view selects on its own
  struct PendingPicks {
    std::vector<Glib::RefPtr<Gio::File>> locations;
    Glib::RefPtr<Gio::File> focus;
    unsigned asked_at;
    bool picked_any;
  };
  std::optional<PendingPicks> pending_picks_;
  void pick_pending(const Glib::RefPtr<Gio::File>& added);
  bool renaming_ = false;
  bool updates_frozen_ = false;
  bool in_trash_ = false;
  bool in_recent_ = false;
  bool in_network_root_ = false;
  bool model_blocked_ = false;
  std::unique_ptr<Gtk::Menu> menu_;
  std::optional<Gtk::TreeModel::Path> hover_path_;
  int drag_x_ = 0, drag_y_ = 0;
  bool reemitting_key_ = false;
  sigc::signal<void()> renaming_changed_;
  // The rename waiting for the view to stop scrolling.
  sigc::connection rename_start_;
  // The item whose editor rename_start_ is about to open, and the keys meanwhile (the view's own key
  // handler rests while its updates are frozen).
  std::optional<Gtk::TreeModel::Path> rename_path_;
  sigc::connection rename_keys_;
  // Drags.
  FileList drag_file_list_;
  bool drag_has_begun_ = false;
  guint drag_button_ = 0;
  GdkEvent* drag_event_ = nullptr;
  sigc::connection drag_timer_, drag_timer_motion_, drag_timer_release_;
  Glib::RefPtr<GOF::File> current_drop_target_;
  std::string current_target_type_;
  int current_suggested_action_ = 0;
  int current_actions_ = 0;
  bool drop_data_ready_ = false;
  bool drop_occurred_ = false;
  bool drop_highlight_ = false;
  std::vector<Glib::RefPtr<Gio::File>> drop_file_list_;
  GOF::DropAnswers drop_answers_;  // the motion's, never the drop's own
  sigc::connection autoscroll_timer_, drag_enter_timer_;
  std::shared_ptr<GdkDragContext> autoscroll_context_;
  gpointer drag_site_data_ = nullptr;

  Halcyra::Connections directory_handlers_;
  Halcyra::Connections loading_handlers_;
  Halcyra::Connections view_handlers_;
  Halcyra::ScopedConnection size_allocate_, clipboard_changed_, enter_notify_, key_press_;
  Halcyra::ScopedConnection file_added_once_, motion_notify_;
  Halcyra::Connections settings_handlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  sigc::signal<void(const Glib::RefPtr<Gio::File>&, int, bool)> path_change_request_;
  sigc::signal<void(const Glib::RefPtr<GOF::File>&)> item_hovered_;
  sigc::signal<void(const FileList&)> selection_changed_;
  sigc::signal<void()> zoom_level_changed_;
};

}  // namespace FM
