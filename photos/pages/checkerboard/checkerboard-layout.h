#pragma once
// The drawing area that arranges the tiles of one view collection in rows, paints those in the
// visible part of the scrolled page, tells tiles when they come into and leave view, finds the tile
// under a point or next to a tile, and draws the rubber band of a drag selection. It reflows lazily,
// once per burst of changes, and only while its page is in view; while a page message is set it shows
// only the message. Screen readers see the tiles on screen as its children.
#include <atk/atk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "photos/core/view-collection.h"
#include "photos/pages/checkerboard/checkerboard-item.h"

enum class CompassPoint { NORTH = 0, SOUTH = 1, EAST = 2, WEST = 3 };

class CheckerboardLayout : public Gtk::DrawingArea {
 public:
  static constexpr int TOP_PADDING = 16;
  static constexpr int BOTTOM_PADDING = 16;
  static constexpr int ROW_GUTTER_PADDING = 24;
  static constexpr int COLUMN_GUTTER_PADDING = 24;

  explicit CheckerboardLayout(std::shared_ptr<ViewCollection> view);
  ~CheckerboardLayout() override;

  void set_adjustments(const Glib::RefPtr<Gtk::Adjustment>& hadjustment,
                       const Glib::RefPtr<Gtk::Adjustment>& vadjustment);
  // Read at the next reflow; 0 or less lays out tiles of varying width.
  void set_scale(int scale) { scale_ = scale; }
  int get_scale() const { return scale_; }
  void set_name(const std::string& name) { name_ = name; }
  void set_message(const std::string& message);
  void unset_message();
  const std::optional<std::string>& get_message() const { return message_; }
  void set_in_view(bool in_view);

  std::shared_ptr<CheckerboardItem> get_item_at_pixel(double x, double y) const;
  std::vector<std::shared_ptr<CheckerboardItem>> intersection(const GdkRectangle& area) const;
  std::vector<std::shared_ptr<CheckerboardItem>> get_visible_items() const { return intersection(visible_page_); }
  std::shared_ptr<CheckerboardItem> get_item_at_coordinate(int column, int row) const;
  std::shared_ptr<CheckerboardItem> get_item_relative_to(const CheckerboardItem& item, CompassPoint point) const;
  int get_columns() const { return columns_; }
  int get_rows() const { return rows_; }
  const GdkRectangle& get_visible_page() const { return visible_page_; }

  void set_drag_select_origin(int x, int y);
  void set_drag_select_endpoint(int x, int y);
  void clear_drag_select();
  bool is_drag_select_active() const { return drag_origin_.x >= 0 && drag_origin_.y >= 0; }
  // None when the band has no area.
  std::optional<std::vector<std::shared_ptr<CheckerboardItem>>> items_in_selection_band() const;

  // The tiles told `exposed` and not yet `unexposed`.
  const std::unordered_set<std::shared_ptr<CheckerboardItem>>& get_exposed_items() const { return exposed_items_; }

  // The tiles on screen in view order, as the layout's accessible children.
  int get_accessible_child_count() const { return static_cast<int>(accessible_children_.size()); }
  // A new reference, or null out of range.
  AtkObject* ref_accessible_child(int index);

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  // The row's tiles are `columns_` entries of row_items_ from `first`; the last row's empty places
  // are null.
  struct LayoutRow {
    int y;
    int height;
    size_t first;
  };
  std::span<const std::shared_ptr<CheckerboardItem>> items_of(const LayoutRow& row) const {
    return {row_items_.data() + row.first, static_cast<size_t>(columns_)};
  }

  static std::shared_ptr<CheckerboardItem> as_item(const std::shared_ptr<DataObject>& object) {
    return std::static_pointer_cast<CheckerboardItem>(object);
  }
  // For the passes over every tile, which need no reference of their own.
  static CheckerboardItem& item_of(const std::shared_ptr<DataObject>& object) {
    return static_cast<CheckerboardItem&>(*object);
  }
  void clear_rows() {
    item_rows_.clear();
    row_items_.clear();
  }

  void need_reflow(const char* caller);
  void need_exposure(const char* caller);
  bool do_reflow();
  void reflow(const char* caller);
  void update_anchor();
  void clear_anchor();
  void update_visible_page();
  void viewport_resized();
  void on_parent_size_allocate(Gtk::Allocation& allocation);
  void on_viewport_shifted();
  void on_contents_altered(const DataObjectList* added, const DataObjectList* removed);
  void items_dirty(const char* reason, const DataViewList& items);
  void set_colors(bool in_focus);
  void update_exposure();
  void update_accessible_children();
  bool on_tooltip_query(int x, int y, bool keyboard_tooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  DataViewList selected_views() const;

  std::shared_ptr<ViewCollection> view_;
  std::string name_;
  std::vector<LayoutRow> item_rows_;
  // All rows' tiles in one block: a reflow of a large page makes one allocation, not one per row.
  std::vector<std::shared_ptr<CheckerboardItem>> row_items_;
  std::unordered_set<std::shared_ptr<CheckerboardItem>> exposed_items_;
  Glib::RefPtr<Gtk::Adjustment> hadjustment_, vadjustment_;
  std::optional<std::string> message_;
  GdkRGBA selected_color_{}, unselected_color_{}, border_color_{};
  GdkRectangle visible_page_{0, 0, 0, 0};
  int last_width_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  GdkPoint drag_origin_{-1, -1};
  GdkPoint drag_endpoint_{-1, -1};
  GdkRectangle selection_band_{0, 0, 0, 0};
  int scale_ = 0;
  bool reflow_scheduled_ = false;
  bool exposure_dirty_ = true;
  std::shared_ptr<CheckerboardItem> anchor_;
  bool in_center_on_anchor_ = false;
  bool size_allocate_due_to_reflow_ = false;
  bool in_view_ = false;
  bool reflow_needed_ = false;

  struct AccessibleChild {
    const CheckerboardItem* item;
    AtkObject* object;
  };
  std::vector<AccessibleChild> accessible_children_;

  Halcyra::Connections view_connections_;
  Halcyra::Connections adjustment_connections_;
  Halcyra::ScopedConnection colors_connection_;
  Halcyra::ScopedConnection reflow_source_;
};
