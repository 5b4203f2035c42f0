#pragma once
// A folder as a grid: each file an icon with its name wrapped underneath.
#include <gtkmm/iconview.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "files/src/views/abstract-directory-view.h"

namespace FM {

class IconView : public AbstractDirectoryView {
 public:
  explicit IconView(ViewSlot& slot);
  ~IconView() override;

  Gtk::IconView* get_icon_view() const { return icon_view_; }
  // A layout longer than this (microseconds) has the paint after it wait for the next turn of the
  // main loop; tests shorten it.
  static inline gint64 long_layout_us = 15000;
  // How long a layout may measure names it has not met before (microseconds); tests shorten it.
  static inline gint64 measure_in_layout_us = 12000;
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

  // The sizes of the grid's items (see item-area.h), measured from the file of the row and the
  // names measured before; a name met for the first time is measured while the layout has time.
  int item_width();
  int icon_width() const;
  // Takes a name this wide into the items' width; lays the grid out again when that changed.
  void widen_to(int name_width);
  int item_height(GtkTreeIter* iter, int width);
  void item_applied(GtkTreeIter* iter);
  // The name's height at `width`, measured on the name renderer; a wider name widens every item.
  int measure_name(const std::string& name, int width);
  int one_line(int width);
  void begin_layout();
  void end_layout();
  bool measure_unmeasured();
  void relayout_soon();
  void forget_measures();

  Gtk::IconView* icon_view_ = nullptr;  // owned by the scrolled window
  GtkCellArea* item_area_ = nullptr;    // owned by the grid
  int widest_name_ = 0;                 // the widest minimum width of the names measured
  int measured_width_ = 0;              // the item width the last layout measured at
  gint64 measure_until_ = 0;            // during a layout, when it stops measuring names
  // What every item of a layout asks for and no item changes, found once per layout.
  struct LayoutConstants {
    int icon_width = 0, plain_icon_height = 0;
    int one_line_width = -1, one_line_height = 0;  // a name's line at that width
  };
  std::optional<LayoutConstants> layout_;  // during a layout
  bool guessed_ = false;     // the last layout guessed the height of names not measured yet
  int next_unmeasured_ = 0;  // the row the measures of those go on from
  // The heights a layout took the pictures that are not square for, by file.
  std::unordered_map<const GOF::File*, int> laid_out_pictures_;
  sigc::connection measure_source_, relayout_source_;
};

}  // namespace FM
