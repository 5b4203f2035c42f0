#pragma once
// The places sidebar, the left pane of every window: Home, Recent, the bookmarks and the Trash;
// the devices the volume monitor knows; network mounts. The store is rebuilt completely whenever
// bookmarks, devices or the trash change. Rows open places, mount, unmount and eject devices,
// accept drops and let bookmarks be reordered, renamed and dragged away.
#include <giomm/file.h>
#include <giomm/volumemonitor.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrendererspinner.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "files/src/view/cell-renderer-disk.h"
#include "platform/files-core/core/gof-drop-answers.h"
#include "platform/files-core/gtk/vindle-abstract-sidebar.h"
#include "platform/obsidra/widgets/cell-renderer-expander.h"

namespace Vindle {

namespace View {
class Window;
}

// The "info" numbers of the sidebar's drag targets.
enum class PlacesSidebarTargetType : guint { GTK_TREE_MODEL_ROW = 0, TEXT_URI_LIST = 1 };

class PlacesSidebar : public AbstractSidebar {
 public:
  explicit PlacesSidebar(View::Window& window);
  ~PlacesSidebar() override;

  // The volume monitor every sidebar made from now on follows (null: GIO's own); tests give a fake.
  static void set_volume_monitor(const Glib::RefPtr<Gio::VolumeMonitor>& monitor);

  Gtk::TreeModel::iterator add_category(PlaceType type, const std::string& name, const std::string& tooltip);
  // Whether some row holds exactly this URI.
  bool has_place(const std::string& uri) const;
  // Appends a bookmark; the bookmark list's change refills the sidebar.
  void add_uri(const std::string& uri, const std::string& label = {});
  void reload();
  void block_drag_and_drop();
  void unblock_drag_and_drop();
  // A bookmark row dropped before or after another row (Home and Recent count as the top).
  void move_bookmark(const Gtk::TreeModel::iterator& dragged, const Gtk::TreeModel::iterator& target,
                     Gtk::TreeViewDropPosition position);

  Gtk::TreeModel::iterator add_place(PlaceType type, const Gtk::TreeModel::iterator* parent,
                                     const std::string& name, const Glib::RefPtr<Gio::Icon>& icon,
                                     const std::string& uri, const Glib::RefPtr<Gio::Drive>& drive,
                                     const Glib::RefPtr<Gio::Volume>& volume, const Glib::RefPtr<Gio::Mount>& mount,
                                     unsigned index, const std::string& tooltip) override;

  // Whether the sidebar may take the keyboard focus (the last handler's answer counts).
  sigc::signal<bool()>& signal_request_focus() { return request_focus_; }
  // The pointer left: the window re-announces its current location.
  sigc::signal<void()>& signal_sync_needed() { return sync_needed_; }

  // A row's drive, volume and mount.
  Glib::RefPtr<Gio::Drive> row_drive(const Gtk::TreeModel::iterator& it) const;
  Glib::RefPtr<Gio::Volume> row_volume(const Gtk::TreeModel::iterator& it) const;
  Glib::RefPtr<Gio::Mount> row_mount(const Gtk::TreeModel::iterator& it) const;

  Gtk::TreeView& get_tree_view() { return tree_view_; }
  CellRendererDisk& get_name_renderer() { return name_renderer_; }
  bool is_ejecting_or_unmounting() const { return ejecting_or_unmounting_; }
  bool is_renaming() const { return renaming_; }

  // How long after an unmount or eject the device handlers come back with a refill.
  int refill_delay_ms = 300;
  static constexpr int EJECT_BUTTON_SIZE = 20;

 private:
  // Construction and rows (places-sidebar.cpp).
  void build_tree_view();
  void name_cell_data(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& it);
  void expansion_changed(const Gtk::TreeModel::iterator& it, bool expanded);
  void connect_volume_monitor();
  void disconnect_volume_monitor();
  // Filling (places-sidebar-fill.cpp).
  void update_places();
  void add_device_tooltip(const Gtk::TreeModel::iterator& it, const Glib::RefPtr<Gio::File>& location);
  static Halcyra::Task<> query_device_tooltip(std::weak_ptr<int> alive, PlacesSidebar* self,
                                              Gtk::TreeRowReference row, Glib::RefPtr<Gio::File> location);
  void select_location(const std::string& location);
  // Opening, devices and the context menu (places-sidebar-devices.cpp).
  void open_selected_bookmark(const Gtk::TreeModel::Path& path, int flags);
  static Halcyra::Task<> mount_volume(std::weak_ptr<int> alive, PlacesSidebar* self,
                                      Glib::RefPtr<Gio::Volume> volume, Glib::RefPtr<Gio::MountOperation> operation,
                                      int flags);
  static Halcyra::Task<> start_drive(Glib::RefPtr<Gio::Drive> drive, Glib::RefPtr<Gio::MountOperation> operation);
  bool eject_or_unmount_bookmark(const Gtk::TreeModel::Path& path, bool allow_eject);
  static Halcyra::Task<> unmount(std::weak_ptr<int> alive, PlacesSidebar* self, Glib::RefPtr<Gio::Mount> mount,
                                 Gtk::TreeRowReference row, bool eject_after);
  static Halcyra::Task<bool> eject(Glib::RefPtr<Gio::Mount> mount, Glib::RefPtr<Gio::Volume> volume,
                                   Glib::RefPtr<Gio::Drive> drive);
  void do_eject(Glib::RefPtr<Gio::Mount> mount, Glib::RefPtr<Gio::Volume> volume, Glib::RefPtr<Gio::Drive> drive,
                Gtk::TreeRowReference row);
  void finish_eject_or_unmount(Gtk::TreeRowReference row, bool success);
  void drive_changed(const Glib::RefPtr<Gio::Drive>& drive);
  static Halcyra::Task<> check_media(std::weak_ptr<int> alive, PlacesSidebar* self, Glib::RefPtr<Gio::Drive> drive);
  void eject_if_empty(const Glib::RefPtr<Gio::Drive>& drive);
  void popup_menu(const GdkEventButton* event);
  void build_popup_menu();
  void check_popup_sensitivity();
  bool on_tree_button_press(GdkEventButton* event);
  bool on_tree_button_release(GdkEventButton* event);
  bool on_tree_key_press(GdkEventKey* event);
  bool over_eject_button(int x, int y);
  Gtk::TreeModel::iterator selected_row() const;
  // Drag and drop and bookmark editing (places-sidebar-dnd.cpp).
  void setup_drag_and_drop();
  bool get_drag_data(const Glib::RefPtr<Gdk::DragContext>& context, guint time);
  bool compute_drop_position(int x, int y, Gtk::TreeModel::Path& path, Gtk::TreeViewDropPosition& position);
  bool can_accept_file_as_bookmark(const Glib::RefPtr<Gio::File>& file);
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& selection, guint info, guint time);
  bool drop_between_rows(const Gtk::TreeModel::iterator& target, Gtk::TreeViewDropPosition position);
  bool drop_onto_row(const Gtk::TreeModel::iterator& target, const Glib::RefPtr<Gdk::DragContext>& context);
  bool drag_scroll();
  void free_drag_data();
  bool on_drag_failed(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::DragResult result);
  void remove_bookmark(const Gtk::TreeModel::iterator& it);
  void rename_selected_bookmark();
  void on_name_edited(const Glib::ustring& path, const Glib::ustring& text);
  void on_editing_canceled();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  View::Window& window_;
  Gtk::TreeView tree_view_;
  Gtk::TreeViewColumn column_;
  Gtk::CellRendererText indent_, child_indent_;
  Gtk::CellRendererPixbuf icon_renderer_;
  CellRendererDisk name_renderer_;
  Gtk::CellRendererSpinner spinner_renderer_;
  Gtk::CellRendererPixbuf eject_renderer_;
  Obsidra::CellRendererExpander expander_renderer_;
  Glib::RefPtr<Gio::VolumeMonitor> volume_monitor_;
  Glib::RefPtr<Gio::Icon> eject_icon_;
  unsigned n_builtins_before_ = 0;
  std::string last_selected_uri_;
  std::string current_location_;
  bool mounting_ = false;
  bool ejecting_or_unmounting_ = false;
  bool renaming_ = false;
  double adjustment_value_ = 0;
  std::unique_ptr<Gtk::TreeModel::Path> click_path_;

  // Drag state.
  std::vector<Glib::RefPtr<Gio::File>> drag_list_;
  GOF::DropAnswers drop_answers_;
  std::optional<size_t> bookmarkable_;  // how many of the drag's files can be bookmarks, counted once
  Gtk::TreeRowReference drag_row_;
  bool dnd_disabled_ = false;
  guint drag_data_info_ = 0;
  sigc::connection drag_scroll_timer_;
  Glib::RefPtr<Gdk::DragContext> drag_context_;
  bool received_drag_data_ = false;
  bool drop_occurred_ = false;
  bool internal_drag_started_ = false;
  bool dragged_out_of_window_ = false;

  // The context menu, built on first use.
  std::unique_ptr<Gtk::Menu> popupmenu_;
  Gtk::MenuItem* popupmenu_open_in_new_tab_item_ = nullptr;
  Gtk::MenuItem* popupmenu_open_in_new_window_item_ = nullptr;
  Gtk::Widget* popupmenu_separator_item1_ = nullptr;
  Gtk::Widget* popupmenu_separator_item2_ = nullptr;
  Gtk::MenuItem* popupmenu_remove_item_ = nullptr;
  Gtk::MenuItem* popupmenu_rename_item_ = nullptr;
  Gtk::MenuItem* popupmenu_mount_item_ = nullptr;
  Gtk::MenuItem* popupmenu_unmount_item_ = nullptr;
  Gtk::MenuItem* popupmenu_eject_item_ = nullptr;
  Gtk::MenuItem* popupmenu_empty_trash_item_ = nullptr;
  Gtk::MenuItem* popupmenu_properties_item_ = nullptr;

  std::vector<Halcyra::ScopedConnection> connections_;
  std::vector<Halcyra::ScopedConnection> volume_connections_;
  Halcyra::ScopedConnection reconnect_timer_;
  sigc::signal<bool()> request_focus_;
  sigc::signal<void()> sync_needed_;
};

}  // namespace Vindle
