#pragma once
// The base of the two views that show a folder in a tree widget, the list and one column of the
// column view: the tree with its name column, and the view's primitives for rows.
#include <gtkmm/treeview.h>
#include <gtkmm/treeviewcolumn.h>

#include "files/src/views/abstract-directory-view.h"

namespace FM {

class AbstractTreeView : public AbstractDirectoryView {
 public:
  ~AbstractTreeView() override;

  Gtk::TreeView* get_tree_view() const { return tree_; }
  Gtk::TreeViewColumn* get_name_column() const { return name_column_; }
  void select_all() override;
  void unselect_all() override;

 protected:
  explicit AbstractTreeView(ViewSlot& slot);

  void set_up_name_renderer() override;
  void change_zoom_level() override;
  void highlight_path(const std::optional<Gtk::TreeModel::Path>& path) override;
  PathList get_selected_paths() override;
  std::optional<Gtk::TreeModel::Path> get_path_at_pos(int x, int y) override;
  std::optional<Gtk::TreeModel::Path> get_path_at_cursor() override;
  void select_path(const Gtk::TreeModel::Path& path) override;
  void unselect_path(const Gtk::TreeModel::Path& path) override;
  bool path_is_selected(const Gtk::TreeModel::Path& path) override;
  bool get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) override;
  Gtk::Widget* create_view() override;
  bool view_has_focus() override;
  void update_selected_files() override;
  ClickZone get_event_position_info(double& x, double& y, std::optional<Gtk::TreeModel::Path>& path,
                                    bool press) override;
  void scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) override;
  void set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                          bool scroll_to_top) override;
  void freeze_tree() override;
  void thaw_tree() override;
  void freeze_child_notify_view() override;
  void thaw_child_notify_view() override;
  virtual void create_and_set_up_name_column();

  Gtk::TreeView* tree_ = nullptr;  // owned by the scrolled window
  Gtk::TreeViewColumn* name_column_ = nullptr;

 private:
};

}  // namespace FM
