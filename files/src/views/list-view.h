#pragma once
// A folder as a list: the icon and name in the first column, then size, type and modification
// time, each column header sorting the folder.
#include <gtkmm/treeview.h>
#include <gtkmm/treeviewcolumn.h>

#include "files/src/views/abstract-directory-view.h"

namespace FM {

class ListView : public AbstractDirectoryView {
 public:
  explicit ListView(ViewSlot& slot);
  ~ListView() override;

  Gtk::TreeView* get_tree_view() const { return tree_; }
  void select_all() override;
  void unselect_all() override;

 protected:
  PathList get_selected_paths() override;
  std::optional<Gtk::TreeModel::Path> get_path_at_pos(int x, int y) override;
  std::optional<Gtk::TreeModel::Path> get_path_at_cursor() override;
  void select_path(const Gtk::TreeModel::Path& path) override;
  void unselect_path(const Gtk::TreeModel::Path& path) override;
  bool path_is_selected(const Gtk::TreeModel::Path& path) override;
  bool get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) override;
  void set_cursor(const Gtk::TreeModel::Path& path, bool start_editing, bool select, bool scroll_to_top) override;
  Gtk::Widget* create_view() override;
  Vindle::ZoomLevel get_set_up_zoom_level() override;
  Vindle::ZoomLevel get_normal_zoom_level() override;
  bool view_has_focus() override;
  void update_selected_files() override;
  ClickZone get_event_position_info(double x, double y, std::optional<Gtk::TreeModel::Path>& path) override;
  void scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) override;
  void set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                          bool scroll_to_top) override;
  void freeze_tree() override;
  void thaw_tree() override;
  void freeze_child_notify_view() override;
  void thaw_child_notify_view() override;

 private:
  Gtk::TreeView* tree_ = nullptr;  // owned by the scrolled window
  Gtk::TreeViewColumn* name_column_ = nullptr;
};

}  // namespace FM
