/*
 * Arranges the visible tiles of a view collection in a grid, paints them and answers which tile
 * lies at a point, in an area or next to another. Collection signals lead either to a reflow, run
 * once from an idle callback, or to a redraw of just the tiles touched. A reflow gives each tile
 * its allocation and records the rows, which hit tests, keyboard moves and painting then read.
 * Scrolling and resizing update the visible page and mark exposure as stale; the next draw tells
 * tiles that they came into or left view and renews the screen-reader children. Out of view,
 * reflows are only remembered, and while a message is set they do nothing.
 */
#include "photos/pages/checkerboard/checkerboard-layout.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>

#include <algorithm>
#include <unordered_map>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/imaging/box.h"
#include "photos/pages/checkerboard/checkerboard-accessible.h"

namespace {

// Turns the scroll position and page size into a rectangle in the layout's own coordinates, with
// fractions cut off. An axis without an adjustment stays at 0 with no extent.
GdkRectangle adjustment_page(const Glib::RefPtr<Gtk::Adjustment>& h, const Glib::RefPtr<Gtk::Adjustment>& v) {
  GdkRectangle rect{0, 0, 0, 0};
  if (h) {
    rect.x = static_cast<int>(h->get_value());
    rect.width = static_cast<int>(h->get_page_size());
  }
  if (v) {
    rect.y = static_cast<int>(v->get_value());
    rect.height = static_cast<int>(v->get_page_size());
  }
  return rect;
}

// Rectangles that merely share an edge do not count as intersecting, nor does one without width or
// height. `out` receives the common part when given.
bool intersects(const GdkRectangle& a, const GdkRectangle& b, GdkRectangle* out = nullptr) {
  GdkRectangle scratch;
  return gdk_rectangle_intersect(&a, &b, out ? out : &scratch);
}

}  // namespace

// Sorts the collection's signals by what they cost: whatever can move tiles asks for a reflow,
// while state and view changes only repaint the tiles concerned through items_dirty().
CheckerboardLayout::CheckerboardLayout(std::shared_ptr<ViewCollection> view)
    : Glib::ObjectBase("HalcyraCheckerboardLayout"), view_(std::move(view)) {
  // The class is ours alone, so its screen-reader side can list the tiles.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), CheckerboardAccessible::layout_type());
  get_style_context()->add_class("checkerboard-layout");
  clear_drag_select();
  view_connections_ += view_->signal_contents_altered().connect(
      sigc::mem_fun(*this, &CheckerboardLayout::on_contents_altered));
  view_connections_ += view_->signal_items_altered().connect([this](const AlterationMap&) {
    need_reflow("on_items_altered");
  });
  view_connections_ += view_->signal_items_state_changed().connect([this](const DataViewList& items) {
    items_dirty("on_items_state_changed", items);
  });
  view_connections_ += view_->signal_items_visibility_changed().connect([this](const DataViewList&) {
    need_reflow("on_items_visibility_changed");
  });
  view_connections_ += view_->signal_ordering_changed().connect([this] { need_reflow("on_ordering_changed"); });
  view_connections_ += view_->signal_views_altered().connect([this](const DataViewList& items) {
    items_dirty("on_views_altered", items);
  });
  view_connections_ += view_->signal_geometries_altered().connect([this](const DataViewList&) {
    need_reflow("on_geometries_altered");
  });
  // A changed selection makes the old anchor stale; the next reflow picks a new one, and a
  // selected tile in view comes first there.
  view_connections_ += view_->signal_items_selected().connect([this](const DataViewList&) { clear_anchor(); });
  view_connections_ += view_->signal_items_unselected().connect([this](const DataViewList&) { clear_anchor(); });
  colors_connection_ = ConfigFacade::get_instance()->signal_colors_changed().connect([this] { set_colors(true); });
  signal_query_tooltip().connect(sigc::mem_fun(*this, &CheckerboardLayout::on_tooltip_query));
  set_has_tooltip(true);
  set_colors(true);
}

// Each entry holds one reference to its accessible object, given up here.
CheckerboardLayout::~CheckerboardLayout() {
  for (auto& child : accessible_children_) g_object_unref(child.object);
}

// Both adjustments must be non-null. Call this once the layout sits in its container: the parent
// is looked up only here, and without one its size changes go unheard.
void CheckerboardLayout::set_adjustments(const Glib::RefPtr<Gtk::Adjustment>& hadjustment,
                                         const Glib::RefPtr<Gtk::Adjustment>& vadjustment) {
  adjustment_connections_.clear();
  hadjustment_ = hadjustment;
  vadjustment_ = vadjustment;
  adjustment_connections_ +=
      hadjustment_->signal_value_changed().connect(sigc::mem_fun(*this, &CheckerboardLayout::on_viewport_shifted));
  adjustment_connections_ +=
      vadjustment_->signal_value_changed().connect(sigc::mem_fun(*this, &CheckerboardLayout::on_viewport_shifted));
  if (Gtk::Container* parent = get_parent())
    adjustment_connections_ += parent->signal_size_allocate().connect(
        sigc::mem_fun(*this, &CheckerboardLayout::on_parent_size_allocate));
}

void CheckerboardLayout::set_message(const std::string& message) {
  if (message_ == message) return;
  message_ = message;
  // The layout takes the parent's whole size, so that on_draw() can centre the message in it.
  if (Gtk::Container* parent = get_parent()) set_size_request(parent->get_allocated_width(), parent->get_allocated_height());
  queue_draw();
}

// Reflows return early while a message stands, so the tiles may be unplaced or out of date by now
// and need a new one.
void CheckerboardLayout::unset_message() {
  if (!message_) return;
  message_.reset();
  need_reflow("set_message");
}

// Leaving view unexposes all exposed tiles, which lets them drop their text layouts; coming back
// runs the reflow that was put off, or else just renews exposure. The flag is set first because
// need_reflow() reads it.
void CheckerboardLayout::set_in_view(bool in_view) {
  in_view_ = in_view;
  if (in_view) {
    if (reflow_needed_)
      need_reflow("set_in_view (true)");
    else
      need_exposure("set_in_view (true)");
    return;
  }
  view_->freeze_notifications();
  for (const auto& item : exposed_items_) item->unexposed();
  exposed_items_.clear();
  exposure_dirty_ = false;
  view_->thaw_notifications();
  update_accessible_children();
}

// Merges requests: ten alterations in a row set up one idle callback, and the other nine return at
// once. Out of view only the need is noted, for set_in_view() to act on. The high priority lets
// the callback run ahead of GTK's own resizing and redrawing, so the next frame shows the new
// places.
void CheckerboardLayout::need_reflow(const char* caller) {
  if (reflow_scheduled_) return;
  if (!in_view_) {
    reflow_needed_ = true;
    return;
  }
  HLOG_DEBUG("%s: need_reflow from %s", name_.c_str(), caller);
  reflow_scheduled_ = true;
  reflow_source_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &CheckerboardLayout::do_reflow),
                                               Glib::PRIORITY_HIGH);
}

// Only marks exposure as stale; on_draw() does the work, so several scroll steps between two
// frames cost one update.
void CheckerboardLayout::need_exposure(const char*) {
  exposure_dirty_ = true;
  queue_draw();
}

void CheckerboardLayout::on_contents_altered(const DataObjectList* added, const DataObjectList* removed) {
  if (added && !added->empty()) message_.reset();
  // Removed tiles leave the exposed set here, so that the next exposure update does not call
  // unexposed() on them.
  if (removed)
    for (const auto& object : *removed) exposed_items_.erase(as_item(object));
  // The placed rows still hold removed tiles, so they go at once and not only when the reflow
  // runs.
  clear_rows();
  need_reflow("on_contents_altered");
}

// Repaints the smallest rectangle around the on-screen parts of the given tiles. Hidden and
// off-screen tiles add nothing to it.
void CheckerboardLayout::items_dirty(const char* reason, const DataViewList& items) {
  GdkRectangle dirty{0, 0, 0, 0};
  bool have = false;
  for (const auto& view : items) {
    if (!view->is_visible()) continue;
    auto& item = static_cast<CheckerboardItem&>(*view);
    // A tile without an area has not been placed yet, so there is nothing to repaint until a
    // reflow gives it room; that reflow redraws the others too.
    if (item.allocation.width < 1 || item.allocation.height < 1) {
      std::string caller = std::string("items_dirty: ") + reason;
      need_reflow(caller.c_str());
      return;
    }
    GdkRectangle part;
    if (!intersects(item.allocation, visible_page_, &part)) continue;
    // The first part is copied, not joined: a union with the empty starting rectangle would
    // stretch to the origin. A 100x100 part at (300, 400) would grow to 400x500 at (0, 0).
    if (have)
      gdk_rectangle_union(&dirty, &part, &dirty);
    else
      dirty = part;
    have = true;
  }
  if (have && dirty.width > 0 && dirty.height > 0) queue_draw_area(dirty.x, dirty.y, dirty.width, dirty.height);
}

// Focus affects the selected colour alone, which is why the focus handlers repaint just the
// selected tiles. Nothing is redrawn from here.
void CheckerboardLayout::set_colors(bool in_focus) {
  auto config = ConfigFacade::get_instance();
  selected_color_ = config->get_selected_color(in_focus);
  unselected_color_ = config->get_unselected_color();
  border_color_ = config->get_border_color();
}

void CheckerboardLayout::on_map() {
  Gtk::DrawingArea::on_map();
  set_colors(true);
}

DataViewList CheckerboardLayout::selected_views() const {
  DataViewList list;
  for (const auto& object : view_->get_selected()) list.push_back(std::static_pointer_cast<DataView>(object));
  return list;
}

bool CheckerboardLayout::on_focus_in_event(GdkEventFocus* event) {
  set_colors(true);
  items_dirty("on_focus_in", selected_views());
  return Gtk::DrawingArea::on_focus_in_event(event);
}

bool CheckerboardLayout::on_focus_out_event(GdkEventFocus* event) {
  set_colors(false);
  items_dirty("on_focus_out", selected_views());
  return Gtk::DrawingArea::on_focus_out_event(event);
}

void CheckerboardLayout::update_visible_page() {
  if (hadjustment_ && vadjustment_) visible_page_ = adjustment_page(hadjustment_, vadjustment_);
}

// Scrolling by the user gives up the anchor. The scroll that reflow() makes itself also arrives
// here, but clear_anchor() ignores it.
void CheckerboardLayout::on_viewport_shifted() {
  update_visible_page();
  need_exposure("on_viewport_shift");
  clear_anchor();
}

// The number of columns depends on the width, so a change of height alone needs no reflow, only a
// fresh look at which tiles are in view.
void CheckerboardLayout::viewport_resized() {
  update_visible_page();
  if (visible_page_.width == last_width_) {
    need_exposure("viewport_resized (same width)");
    return;
  }
  HLOG_DEBUG("%s: viewport_resized (%d -> %d)", name_.c_str(), last_width_, visible_page_.width);
  last_width_ = visible_page_.width;
  need_reflow("viewport_resized");
}

void CheckerboardLayout::on_parent_size_allocate(Gtk::Allocation& allocation) {
  int width = 0, height = 0;
  get_size_request(width, height);
  if (message_)
    set_size_request(allocation.get_width(), allocation.get_height());
  else
    set_size_request(allocation.get_width() - 1, height);
  viewport_resized();
  // The size request made by reflow() causes an allocation of its own, which must not cost the
  // anchor. The flag excuses one allocation; later ones clear the anchor again.
  if (size_allocate_due_to_reflow_)
    size_allocate_due_to_reflow_ = false;
  else
    clear_anchor();
}

void CheckerboardLayout::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  viewport_resized();
}

// While reflow() centres on the anchor, the scroll signal leads back here, and the anchor has to
// survive that.
void CheckerboardLayout::clear_anchor() {
  if (in_center_on_anchor_) return;
  anchor_.reset();
}

// The anchor is the tile that reflow() keeps in the middle of the page when the grid changes size.
// The first selected tile in view wins; failing that, the middle one, index 4 of 9. At the very
// top with nothing selected there is none, so the view stays at the top.
void CheckerboardLayout::update_anchor() {
  if (in_center_on_anchor_) HLOG_FATAL("assertion failed: !in_center_on_anchor");
  auto visible = get_visible_items();
  anchor_.reset();
  for (const auto& item : visible)
    if (item->is_selected()) {
      anchor_ = item;
      return;
    }
  if (!visible.empty() && vadjustment_ && vadjustment_->get_value() != 0) anchor_ = visible[visible.size() / 2];
}

bool CheckerboardLayout::do_reflow() {
  reflow("do_reflow");
  need_exposure("do_reflow");
  // Cleared only after the reflow, so need_reflow() calls made while it runs are dropped and do
  // not schedule another.
  reflow_scheduled_ = false;
  // The connection ends with this callback.
  reflow_source_.disconnect();
  return false;
}

// Works in passes over all tiles: guess the number of columns, lower it until the gutters are wide
// enough, find the row heights, place the tiles, then ask for the new size and scroll to the
// anchor.
void CheckerboardLayout::reflow(const char* caller) {
  reflow_needed_ = false;
  if (message_) return;
  int width = visible_page_.width;
  if (width <= 0) width = get_allocated_width();
  // GTK reports a width of 1 for a widget that has had no allocation yet, which is no basis for a
  // grid.
  if (width <= 1) return;

  const DataObjectList& all = view_->get_all();
  HLOG_DEBUG("%s: reflow from %s, width %d, %zu tiles", name_.c_str(), caller, width, all.size());
  if (all.empty()) {
    set_size_request(width, 0);
    clear_rows();
    columns_ = rows_ = 0;
    return;
  }
  // An anchor that is still visible and in the collection is kept from one reflow to the next, so
  // a series of size changes stays centred on the same tile.
  if (!(anchor_ && anchor_->is_visible() && view_->contains(*anchor_))) update_anchor();
  clear_rows();

  const int count = static_cast<int>(all.size());
  int cols = 0;
  // With a known scale the count follows from arithmetic, without visiting the tiles. At scale 184
  // a tile is at most 200 wide, so three columns need 600 pixels plus two inner and two outer
  // gutters. The division leaves the inner gutters out, and the loop then takes columns away until
  // they fit too.
  if (scale_ > 0) {
    const int max_width = CheckerboardItem::get_max_width(scale_);
    cols = std::max(1, (width - 2 * COLUMN_GUTTER_PADDING) / max_width);
    while (cols > 1 && width - 2 * COLUMN_GUTTER_PADDING < cols * max_width + (cols - 1) * COLUMN_GUTTER_PADDING)
      --cols;
    cols = std::min(cols, count);
  } else {
    // Without a scale, rows are filled tile by tile and the row with the greatest sum of tile
    // widths sets the count. A row of two tiles 300 wide (600) beats one of three tiles 180 wide
    // (540), giving 2 columns.
    int x = COLUMN_GUTTER_PADDING, row_width = 0, widest_row = 0, row_count = 0;
    for (const auto& object : all) {
      const Dimensions& req = item_of(object).requisition;
      // Tiles must have measured themselves before this; one without an area is a fatal error
      // here.
      if (!req.has_area()) HLOG_FATAL("assertion failed: req.has_area()");
      if (x + req.width + COLUMN_GUTTER_PADDING > width) {
        if (row_width > widest_row) {
          widest_row = row_width;
          cols = row_count;
        }
        x = COLUMN_GUTTER_PADDING;
        row_width = row_count = 0;
      }
      x += req.width + COLUMN_GUTTER_PADDING;
      row_width += req.width;
      ++row_count;
    }
    // The loop judges a row only when the next tile overflows it, so the last row is compared
    // here.
    if (row_width > widest_row) cols = row_count;
    cols = std::max(cols, 1);
  }

  int rows = 0, gutter = 0;
  std::vector<int> column_widths, row_heights, max_alignment;
  // Tries the count against the real column widths. Four columns of 200 in a width of 1000 leave
  // (1000 - 800) / 5 = 40 for each gutter; if that is below the minimum, one column fewer is
  // tried. A single column is accepted regardless, so a tile wider than the page yields a negative
  // gutter.
  for (;;) {
    // Gives 3 rows for 10 tiles in 4 columns, and also 3 for 8 tiles, where the third stays empty.
    rows = count / cols + 1;
    column_widths.assign(cols, 0);
    row_heights.assign(rows, 0);
    max_alignment.assign(rows, 0);
    int row = 0, col = 0;
    for (const auto& object : all) {
      const CheckerboardItem& item = item_of(object);
      column_widths[col] = std::max(column_widths[col], item.requisition.width);
      row_heights[row] = std::max(row_heights[row], item.requisition.height);
      max_alignment[row] = std::max(max_alignment[row], item.get_alignment_point());
      if (++col >= cols) {
        col = 0;
        ++row;
      }
    }
    int total_width = 0;
    for (int w : column_widths) total_width += w;
    gutter = (width - total_width) / (cols + 1);
    if (cols == 1 || gutter >= COLUMN_GUTTER_PADDING) break;
    --cols;
  }

  {
    // Tiles are pushed down so that the bottoms of their images line up, and the row has to grow
    // by that push. With alignment points 108 and 88 and heights 150 and 140, the second tile
    // moves down 20 and needs 160, so the row is 160 high, not 150. This takes a second pass
    // because the row's largest alignment point is known only after the first.
    int row = 0, col = 0;
    std::fill(row_heights.begin(), row_heights.end(), 0);
    for (const auto& object : all) {
      const CheckerboardItem& item = item_of(object);
      int true_height = item.requisition.height + (max_alignment[row] - item.get_alignment_point());
      row_heights[row] = std::max(row_heights[row], true_height);
      if (++col >= cols) {
        col = 0;
        ++row;
      }
    }
  }

  // Rounded up, so without the empty row: 8 tiles in 4 columns fill 2 rows, 10 fill 3. Each row
  // gets a slot per column, and slots past the last tile stay null, so readers of a row must check
  // for that.
  const int filled_rows = (count + cols - 1) / cols;
  item_rows_.reserve(static_cast<size_t>(filled_rows));
  row_items_.resize(static_cast<size_t>(filled_rows) * static_cast<size_t>(cols));
  int x = gutter, y = TOP_PADDING, row = 0, col = 0;
  size_t place = 0;
  for (const auto& object : all) {
    CheckerboardItem& item = item_of(object);
    // Recorded at a row's first tile, with the index where its slots begin. Rows are thus stored
    // from top to bottom, which the searches below rely on.
    if (col == 0) item_rows_.push_back(LayoutRow{y, row_heights[row], place});
    // Centres the tile in its column: 160 wide in a column of 200 starts 20 pixels in.
    int x_padding = (column_widths[col] - item.requisition.width) / 2;
    int y_padding = max_alignment[row] - item.get_alignment_point();
    item.allocation =
        GdkRectangle{x + x_padding, y + y_padding, item.requisition.width, item.requisition.height};
    item.set_grid_coordinates(col, row);
    row_items_[place++] = as_item(object);
    x += column_widths[col] + gutter;
    if (++col >= cols) {
      y += row_heights[row] + ROW_GUTTER_PADDING;
      x = gutter;
      col = 0;
      ++row;
    }
  }
  columns_ = cols;
  rows_ = rows;

  // When the tiles fill the last row exactly, the empty row after it counts, 0 pixels high.
  const LayoutRow& last = item_rows_.back();
  // After a full last row, y already stands one row gutter below it; after a partial one it is
  // still at the row's top, so the height is added.
  int total_height = (col == 0 ? y : last.y + last.height) + BOTTOM_PADDING;
  bool requested = false;
  // An unchanged size is not requested again, and then the scroll position is left alone as well.
  if (get_allocated_width() == width) {
    if (get_allocated_height() != total_height) {
      set_size_request(width, total_height);
      requested = true;
    }
  } else {
    set_size_request(width, total_height);
    requested = true;
  }
  if (requested) {
    size_allocate_due_to_reflow_ = true;
    if (anchor_ && vadjustment_) {
      // Setting the value calls on_viewport_shifted() straight away; the flag stops that from
      // dropping the anchor.
      in_center_on_anchor_ = true;
      // Puts the middle of the anchor in the middle of the page: a tile at 1000 with height 200
      // and a page of 600 give 1100 - 300 = 800. The lower bound is applied last, so it wins when
      // the content is shorter than the page.
      double value = anchor_->allocation.y + anchor_->allocation.height / 2 - vadjustment_->get_page_size() * 0.5;
      value = std::min(value, vadjustment_->get_upper() - vadjustment_->get_page_size());
      value = std::max(value, vadjustment_->get_lower());
      vadjustment_->set_value(value);
      in_center_on_anchor_ = false;
    }
  }
}

// Finds the row by binary search, then walks its tiles from the left. Gutters, empty slots and a
// standing message give null.
std::shared_ptr<CheckerboardItem> CheckerboardLayout::get_item_at_pixel(double x, double y) const {
  if (message_ || item_rows_.empty()) return nullptr;
  int low = 0, high = static_cast<int>(item_rows_.size()) - 1;
  const LayoutRow* found = nullptr;
  while (low <= high) {
    int mid = (low + high) / 2;
    const LayoutRow& row = item_rows_[mid];
    if (y < row.y) {
      high = mid - 1;
    } else if (y > row.y + row.height) {
      low = mid + 1;
    } else {
      found = &row;
      break;
    }
  }
  if (!found) return nullptr;
  for (const auto& item : items_of(*found)) {
    if (!item) continue;
    const GdkRectangle& a = item->allocation;
    // Tiles run from left to right, so a point left of this one lies in the gutter before it.
    if (x < a.x) break;
    // The height is tested again because a tile can be shorter than its row or pushed down in it:
    // with a row at 100 and a tile moved down by 20, a point at 110 hits nothing.
    if (x <= a.x + a.width && y >= a.y && y <= a.y + a.height) return item;
  }
  return nullptr;
}

// Returns the tiles row by row, left to right. Rows are sorted, so the search ends at the first
// one below the area.
std::vector<std::shared_ptr<CheckerboardItem>> CheckerboardLayout::intersection(const GdkRectangle& area) const {
  std::vector<std::shared_ptr<CheckerboardItem>> out;
  const int width = get_allocated_width();
  for (const auto& row : item_rows_) {
    if (row.y > area.y + area.height) break;
    if (row.y + row.height < area.y) continue;
    GdkRectangle band{0, row.y, width, row.height};
    if (!intersects(band, area)) continue;
    for (const auto& item : items_of(row))
      if (item && intersects(item->allocation, area)) out.push_back(item);
  }
  return out;
}

// Gives null outside the grid, for an unused slot of the last row, and for the empty extra row
// that rows_ may count but item_rows_ does not hold.
std::shared_ptr<CheckerboardItem> CheckerboardLayout::get_item_at_coordinate(int column, int row) const {
  if (row < 0 || row >= static_cast<int>(item_rows_.size())) return nullptr;
  const auto items = items_of(item_rows_[row]);
  if (column < 0 || column >= static_cast<int>(items.size())) return nullptr;
  return items[column];
}

// Returns the tile itself when there is no neighbour that way, and null only when the view is
// empty or nothing has been placed.
std::shared_ptr<CheckerboardItem> CheckerboardLayout::get_item_relative_to(const CheckerboardItem& item,
                                                                           CompassPoint point) const {
  if (view_->get_count() == 0) return nullptr;
  if (columns_ <= 0 || rows_ <= 0) return nullptr;
  int col = item.get_column(), row = item.get_row();
  if (col < 0 || row < 0) {
    HLOG_CRITICAL("Attempting to locate item not placed in layout: %s", item.get_title().c_str());
    return nullptr;
  }
  // The tile must be owned by a shared_ptr, or shared_from_this() fails.
  auto self = std::static_pointer_cast<CheckerboardItem>(std::const_pointer_cast<DataObject>(item.shared_from_this()));
  std::shared_ptr<CheckerboardItem> found;
  switch (point) {
    case CompassPoint::NORTH:
      found = get_item_at_coordinate(col, std::max(row - 1, 0));
      break;
    case CompassPoint::SOUTH:
      found = get_item_at_coordinate(col, std::min(row + 1, rows_ - 1));
      // Below may be an unused slot. With 10 tiles in 4 columns, going south from column 3 of row
      // 1 lands on the last tile, at column 1 of row 2. From the last row itself the move goes
      // nowhere.
      if (!found) {
        auto last = std::static_pointer_cast<CheckerboardItem>(view_->get_last());
        if (last && row < last->get_row()) found = last;
      }
      break;
    case CompassPoint::EAST:
      // East runs on to the start of the next row, and west to the end of the row before. Past the
      // last tile the slot is empty, so the move stays put.
      if (++col >= columns_) {
        if (++row >= rows_) {
          row = rows_ - 1;
          col = columns_ - 1;
        } else {
          col = 0;
        }
      }
      found = get_item_at_coordinate(col, row);
      break;
    case CompassPoint::WEST:
      if (--col < 0) {
        if (--row < 0) {
          row = 0;
          col = 0;
        } else {
          col = columns_ - 1;
        }
      }
      found = get_item_at_coordinate(col, row);
      break;
    default:
      HLOG_FATAL("Bad compass point %d", static_cast<int>(point));
  }
  return found ? found : self;
}

void CheckerboardLayout::set_drag_select_origin(int x, int y) {
  clear_drag_select();
  drag_origin_ = GdkPoint{std::clamp(x, 0, get_allocated_width()), std::clamp(y, 0, get_allocated_height())};
}

// Both ends are clamped to the widget, so a drag beyond its edge selects up to the edge. The
// repaint covers the old band as well as the new, or a shrinking band would leave its outline
// behind.
void CheckerboardLayout::set_drag_select_endpoint(int x, int y) {
  drag_endpoint_ = GdkPoint{std::clamp(x, 0, get_allocated_width()), std::clamp(y, 0, get_allocated_height())};
  GdkRectangle old = selection_band_;
  selection_band_ = Box::from_points(drag_origin_, drag_endpoint_).get_rectangle();
  if (get_realized()) {
    GdkRectangle area;
    gdk_rectangle_union(&old, &selection_band_, &area);
    queue_draw_area(area.x, area.y, area.width + 1, area.height + 1);
  }
}

void CheckerboardLayout::clear_drag_select() {
  selection_band_ = GdkRectangle{0, 0, 0, 0};
  drag_origin_ = drag_endpoint_ = GdkPoint{-1, -1};
  queue_draw();
}

// No band at all gives nullopt, whereas a band that touches no tile gives an empty list; callers
// can tell the two apart.
std::optional<std::vector<std::shared_ptr<CheckerboardItem>>> CheckerboardLayout::items_in_selection_band() const {
  if (selection_band_.width <= 0 || selection_band_.height <= 0) return std::nullopt;
  return intersection(selection_band_);
}

// Notifies only the tiles whose state changes. If A, B and C were exposed and B, C and D are in
// view now, D gets exposed(), and A, the one left in the old set, gets unexposed(). The accessible
// children come last because they are filtered by the new set.
void CheckerboardLayout::update_exposure() {
  view_->freeze_notifications();
  std::unordered_set<std::shared_ptr<CheckerboardItem>> now;
  for (const auto& item : get_visible_items()) {
    if (!exposed_items_.erase(item)) item->exposed();
    now.insert(item);
  }
  for (const auto& item : exposed_items_) item->unexposed();
  exposed_items_ = std::move(now);
  exposure_dirty_ = false;
  view_->thaw_notifications();
  update_accessible_children();
}

// Tiles that stay in view keep their accessible object, so a screen reader does not lose track of
// them. The reference moves from the old list to the new one, and objects without a tile in view
// are released at the end. The old item pointers serve only as keys and are not followed.
void CheckerboardLayout::update_accessible_children() {
  std::unordered_map<const CheckerboardItem*, AtkObject*> old;
  for (auto& child : accessible_children_) old.emplace(child.item, child.object);
  accessible_children_.clear();
  AtkObject* parent = nullptr;
  for (const auto& item : get_visible_items()) {
    if (!exposed_items_.count(item)) continue;
    auto found = old.find(item.get());
    AtkObject* object = nullptr;
    if (found != old.end()) {
      object = found->second;
      old.erase(found);
    } else {
      if (!parent) parent = get_accessible()->gobj();
      object = CheckerboardAccessible::create_tile(item, parent);
    }
    accessible_children_.push_back({item.get(), object});
  }
  for (auto& [item, object] : old) g_object_unref(object);
}

// The caller receives a reference of its own and must release it. An index out of range gives
// null.
AtkObject* CheckerboardLayout::ref_accessible_child(int index) {
  if (index < 0 || index >= static_cast<int>(accessible_children_.size())) return nullptr;
  return ATK_OBJECT(g_object_ref(accessible_children_[index].object));
}

bool CheckerboardLayout::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* ctx = cr->cobj();
  if (message_) {
    auto layout = create_pango_layout(*message_);
    int text_width = 0, text_height = 0;
    layout->get_pixel_size(text_width, text_height);
    int width = get_allocated_width(), height = get_allocated_height();
    int x = text_width < width ? (width - text_width) / 2 : 0;
    int y = text_height < height ? (height - text_height) / 2 : 0;
    cairo_set_source_rgb(ctx, unselected_color_.red, unselected_color_.green, unselected_color_.blue);
    cairo_move_to(ctx, x, y);
    pango_cairo_show_layout(ctx, layout->gobj());
    return true;
  }
  // The tile colours are derived from the configured background, so the grid stands on it.
  GdkRGBA background = ConfigFacade::get_instance()->get_bg_color();
  gdk_cairo_set_source_rgba(ctx, &background);
  cairo_paint(ctx);
  // Runs before painting, so tiles new to the view hear exposed() before their first paint.
  if (exposure_dirty_) update_exposure();
  const int scale_factor = get_scale_factor();
  // Most frames redraw a few tiles whose images arrived: the others are outside the clip.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(ctx, &x1, &y1, &x2, &y2);
  const GdkRectangle clip{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1) + 1,
                          static_cast<int>(y2 - y1) + 1};
  // The second colour is for the text, which keeps the unselected colour even on a selected tile.
  for (const auto& item : intersection(clip))
    item->paint(ctx, item->is_selected() ? selected_color_ : unselected_color_, unselected_color_, &border_color_,
                scale_factor);
  bool result = Gtk::DrawingArea::on_draw(cr);
  // Drawn after the tiles so that it lies on top of them; a band at most one pixel wide or high is
  // left out.
  if (selection_band_.width > 1 && selection_band_.height > 1 && hadjustment_ && vadjustment_) {
    GdkRectangle visible_band;
    if (intersects(visible_page_, selection_band_, &visible_band) && visible_band.width > 1 &&
        visible_band.height > 1) {
      // Only the part on the visible page is filled, and at 0.4 opacity the tiles show through.
      cairo_set_source_rgba(ctx, selected_color_.red, selected_color_.green, selected_color_.blue, 0.4);
      cairo_rectangle(ctx, visible_band.x, visible_band.y, visible_band.width, visible_band.height);
      cairo_fill(ctx);
    }
    gdk_cairo_set_source_rgba(ctx, &selected_color_);
    cairo_set_line_width(ctx, 1);
    cairo_set_line_cap(ctx, CAIRO_LINE_CAP_SQUARE);
    // Cairo centres a stroke on its path, so the half-pixel shift makes the one-pixel line sharp
    // and keeps it inside the band: x 10 and width 50 run from 10.5 to 59.5 and cover pixels 10 to
    // 59.
    cairo_rectangle(ctx, selection_band_.x + 0.5, selection_band_.y + 0.5, selection_band_.width - 1,
                    selection_band_.height - 1);
    cairo_stroke(ctx);
  }
  return result;
}

// Without a tile under the pointer this returns false, and GTK shows no tooltip.
bool CheckerboardLayout::on_tooltip_query(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  auto item = get_item_at_pixel(x, y);
  return item && item->query_tooltip(x, y, tooltip);
}
