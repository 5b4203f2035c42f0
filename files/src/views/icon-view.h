#pragma once
// A folder as a grid: each file an icon with its name wrapped underneath.
#include <gtkmm/iconview.h>

#include "files/src/views/abstract-directory-view.h"

namespace FM {

class IconView : public AbstractDirectoryView {
 public:
  explicit IconView(ViewSlot& slot);
  ~IconView() override;

  Gtk::IconView* get_icon_view() const { return icon_view_; }
  void select_all() override;
  void unselect_all() override;

 protected:
  void set_up_name_renderer() override;
  void change_zoom_level() override;
  PathList get_selected_paths() override;
  std::optional<Gtk::TreeModel::Path> get_path_at_pos(int x, int y) override;
  std::optional<Gtk::TreeModel::Path> get_path_at_cursor() override;
  void select_path(const Gtk::TreeModel::Path& path) override;
  void unselect_path(const Gtk::TreeModel::Path& path) override;
  bool path_is_selected(const Gtk::TreeModel::Path& path) override;
  bool get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) override;
  Gtk::Widget* create_view() override;
  Vindle::ZoomLevel get_set_up_zoom_level() override;
  Vindle::ZoomLevel get_normal_zoom_level() override;
  bool view_has_focus() override;
  void update_selected_files() override;
  ClickZone get_event_position_info(double& x, double& y, std::optional<Gtk::TreeModel::Path>& path,
                                    bool press) override;
  void highlight_path(const std::optional<Gtk::TreeModel::Path>& path) override;
  void linear_select_path(const Gtk::TreeModel::Path& path) override;
  Gtk::TreeModel::Path up(const Gtk::TreeModel::Path& path) override;
  Gtk::TreeModel::Path down(const Gtk::TreeModel::Path& path) override;
  bool has_linear_selection() const override { return true; }
  void scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) override;
  void set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                          bool scroll_to_top) override;
  void freeze_tree() override;
  void thaw_tree() override;
  void freeze_child_notify_view() override;
  void thaw_child_notify_view() override;

 private:
  // The number of items in the grid's first row.
  int column_count() const;
  Gtk::IconView* icon_view_ = nullptr;  // owned by the scrolled window
};

}  // namespace FM
