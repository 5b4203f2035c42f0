/*
 * Turns mouse and keyboard input on a scrolled page of tiles into changes to the view's selection,
 * and shows a message in the tiles' place when the view is empty. Handlers ask the layout which
 * tile lies at a point, next to another or under the drag band, then change the selection through
 * the view's markers. `cursor` is the tile last acted on and `anchor` the fixed end of a Shift
 * range; both persist between events. A left press records what the matching release will finish:
 * a tile to activate, a click on a selection button, or a band drag.
 */
#include "photos/pages/checkerboard/checkerboard-page.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include "common/log.h"

namespace {

// Sides are by adjustment value, not by what the eye sees: y grows downwards, so BELOW lies past
// the top edge of the visible part and ABOVE past its bottom edge.
enum class AdjustmentRelation { BELOW = 0, IN_RANGE = 1, ABOVE = 2 };

// Both edges count as in range. With the adjustment at 100 and a page size of 400, 99 is BELOW,
// 100 and 500 are IN_RANGE and 501 is ABOVE.
AdjustmentRelation relation_of(const Glib::RefPtr<Gtk::Adjustment>& adjustment, int value) {
  if (value < adjustment->get_value()) return AdjustmentRelation::BELOW;
  if (value > adjustment->get_value() + adjustment->get_page_size()) return AdjustmentRelation::ABOVE;
  return AdjustmentRelation::IN_RANGE;
}

std::shared_ptr<CheckerboardItem> item_of(const std::shared_ptr<DataObject>& object) {
  return std::static_pointer_cast<CheckerboardItem>(object);
}

}  // namespace

CheckerboardPage::CheckerboardPage(const std::string& page_name)
    : Page(page_name), layout_(get_view()), viewport_(get_hadjustment(), get_vadjustment()) {
  layout_.set_name(page_name);
  set_event_source(layout_);
  viewport_.add(layout_);
  // The layout gets the same adjustments as the viewport, so both work from one scroll position.
  layout_.set_adjustments(get_hadjustment(), get_vadjustment());
  add(viewport_);
  auto view = get_view();
  view_connections_ +=
      view->signal_items_hidden().connect(sigc::mem_fun(*this, &CheckerboardPage::on_items_hidden));
  view_connections_ +=
      view->signal_contents_altered().connect([this](const DataObjectList*, const DataObjectList*) {
        update_page_message();
      });
  view_connections_ += view->signal_items_state_changed().connect([this](const DataViewList&) {
    update_page_message();
  });
  view_connections_ += view->signal_items_visibility_changed().connect([this](const DataViewList&) {
    update_page_message();
  });
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
}

CheckerboardPage::~CheckerboardPage() = default;

void CheckerboardPage::set_page_name(const std::string& name) {
  Page::set_page_name(name);
  layout_.set_name(name);
}

// Unlike the page and sidebar menus, which may be absent and then give null, an item menu is
// required: an unset path is as fatal as a path that finds no menu.
Gtk::Menu* CheckerboardPage::get_item_context_menu() {
  auto* menu = item_context_menu_path_ ? dynamic_cast<Gtk::Menu*>(get_page_ui_widget(*item_context_menu_path_))
                                       : nullptr;
  if (!menu) HLOG_FATAL("assertion failed: menu != null");
  return menu;
}

Gtk::Menu* CheckerboardPage::get_page_context_menu() {
  if (!page_context_menu_path_) return nullptr;
  auto* menu = dynamic_cast<Gtk::Menu*>(get_page_ui_widget(*page_context_menu_path_));
  if (!menu) HLOG_FATAL("assertion failed: menu != null");
  return menu;
}

Gtk::Menu* CheckerboardPage::get_page_sidebar_menu() {
  if (!page_sidebar_menu_path_) return nullptr;
  auto* menu = dynamic_cast<Gtk::Menu*>(get_page_ui_widget(*page_sidebar_menu_path_));
  if (!menu) HLOG_FATAL("assertion failed: menu != null");
  return menu;
}

// The choice rests on the selection at the time of the call, so a click handler must finish
// changing the selection before it asks for the menu.
Gtk::Menu* CheckerboardPage::get_context_menu() {
  return get_view()->get_selected_count() > 0 ? get_item_context_menu() : get_page_context_menu();
}

std::string CheckerboardPage::get_view_empty_message() { return _("No photos/videos"); }
std::string CheckerboardPage::get_filter_no_match_message() { return _("No photos/videos found"); }

void CheckerboardPage::set_page_message(const std::string& message) {
  layout_.set_message(message);
  // Off screen the message is stored without a redraw; switched_to() works it out again when the
  // page is shown.
  if (is_in_view()) layout_.queue_draw();
}

void CheckerboardPage::unset_page_message() {
  layout_.unset_message();
  if (is_in_view()) layout_.queue_draw();
}

void CheckerboardPage::update_page_message() {
  auto view = get_view();
  if (view->are_items_filtered_out() && view->get_count() == 0)
    set_page_message(get_filter_no_match_message());
  else if (view->get_count() == 0)
    set_page_message(get_view_empty_message());
  else
    unset_page_message();
}

// These pointers outlive single events. Dropping them here keeps a later Shift range, arrow key or
// hover change from starting at a tile that has left the view.
void CheckerboardPage::on_items_hidden(const DataViewList& views) {
  for (const auto& view : views) {
    if (anchor.get() == view.get()) anchor.reset();
    if (cursor.get() == view.get()) cursor.reset();
    if (current_hovered_item_.get() == view.get()) current_hovered_item_.reset();
  }
}

void CheckerboardPage::switched_to() {
  layout_.set_in_view(true);
  // The filter is followed just while the page is shown: switching_from() cuts this connection,
  // and each switch connects to whichever filter is current then.
  if (auto filter = get_search_view_filter())
    filter_refresh_ = filter->signal_refresh().connect([this] { update_page_message(); });
  update_page_message();
  if (get_view()->get_selected_count() > 0) scroll_to_item(*item_of(get_view()->get_selected_at(0)));
  Page::switched_to();
}

void CheckerboardPage::switching_from() {
  layout_.set_in_view(false);
  filter_refresh_.disconnect();
  unselect_all();
  Page::switching_from();
}

// Scrolls as little as needed, leaving a 12 pixel margin, and not at all when both tile edges are
// in range. With the adjustment at 0 and a page of 500, a tile from 600 to 750 moves it to 750 -
// 500 + 12 = 262; from 300, a tile whose top is at 100 moves it to 88.
void CheckerboardPage::scroll_to_item(const CheckerboardItem& item) {
  auto vadjustment = get_vadjustment();
  const int top = item.allocation.y, bottom = item.allocation.y + item.allocation.height;
  if (relation_of(vadjustment, top) == AdjustmentRelation::IN_RANGE &&
      relation_of(vadjustment, bottom) == AdjustmentRelation::IN_RANGE)
    return;
  if (vadjustment->get_value() > top)
    vadjustment->set_value(top - 12);
  else
    vadjustment->set_value(bottom - vadjustment->get_page_size() + 12);
}

bool CheckerboardPage::on_left_click(GdkEventButton* event) {
  selection_button_clicked_ = false;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return false;
  auto item = get_item_at_pixel(event->x, event->y);
  // Masking leaves just Shift and Control, so a lock key or a held mouse button can't upset the
  // exact matches below.
  const unsigned state = event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  auto view = get_view();
  if (item) {
    switch (state) {
      case GDK_CONTROL_MASK:
        view->toggle_marked(*view->mark(item));
        // A tile that was just toggled off doesn't become the end of a later range.
        if (item->is_selected()) anchor = cursor = item;
        break;
      case GDK_SHIFT_MASK:
        // Shift alone replaces the selection with the range; with Control also held the range is
        // added to what is selected.
        unselect_all();
        [[fallthrough]];
      case GDK_SHIFT_MASK | GDK_CONTROL_MASK:
        // With no anchor yet the range starts and ends at the clicked tile, so that one tile is
        // selected.
        if (!anchor) anchor = item;
        select_between_items(anchor, item);
        cursor = item;
        break;
      default:
        if (is_point_on_item_selection_button(*item, event->x, event->y)) {
          HLOG_DEBUG("Selection button clicked");
          selection_button_clicked_ = true;
          auto marker = view->mark(item);
          view->toggle_marked(*marker);
          if (item->is_selected()) anchor = cursor = item;
        } else {
          // A plain press doesn't activate yet; on_left_released() does that.
          activated_item_ = anchor = cursor = item;
        }
    }
    return view->get_selected_count() == 0;
  }
  if (state != GDK_CONTROL_MASK) unselect_all();
  // Taken after the clearing above, so a plain drag starts from an empty snapshot and a Control
  // drag from the selection it is to modify. updated_selection_band() compares against it on each
  // move.
  previously_selected_.emplace();
  for (const auto& object : view->get_selected()) previously_selected_->push_back(item_of(object));
  layout_.set_drag_select_origin(static_cast<int>(event->x), static_cast<int>(event->y));
  return true;
}

bool CheckerboardPage::on_left_released(GdkEventButton* event) {
  previously_selected_.reset();
  if (layout_.is_drag_select_active()) {
    layout_.clear_drag_select();
    // The band update left the cursor on the first tile in the band, or null if it held none; a
    // following Shift range starts there.
    anchor = cursor;
    return true;
  }
  // Modified clicks did all their work on the press.
  if (event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) return false;
  if (activated_item_) {
    // Emptied before the call, so one press can't activate the tile twice.
    auto item = std::exchange(activated_item_, nullptr);
    on_item_activated(*item, Activator::MOUSE, KeyboardModifiers(*this));
    return true;
  }
  auto item = get_item_at_pixel(event->x, event->y);
  if (item) {
    if (selection_button_clicked_) {
      selection_button_clicked_ = false;
    } else if (item == cursor && item->is_selected()) {
      get_view()->unselect_all_but(*item);
    } else if (item != cursor) {
      unselect_all();
    }
  }
  return true;
}

bool CheckerboardPage::on_right_click(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  auto item = get_item_at_pixel(event->x, event->y);
  auto view = get_view();
  const unsigned state = event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  if (item) {
    if (state == GDK_CONTROL_MASK) {
      auto marker = view->mark(item);
      view->toggle_marked(*marker);
    } else if (state == 0 && !item->is_selected()) {
      auto all = view->start_marking();
      all->mark_many(view->get_all());
      auto one = view->mark(item);
      view->unselect_and_select_marked(*all, *one);
    }
  } else {
    unselect_all();
  }
  return popup_context_menu(get_context_menu(), event);
}

bool CheckerboardPage::on_context_keypress() { return popup_context_menu(get_context_menu(), nullptr); }

// Accepts 3 pixels beyond the button on each side, edges included: a button at x 10 with width 16
// takes x from 7 to 29.
bool CheckerboardPage::is_point_on_item_selection_button(CheckerboardItem& item, double x, double y) {
  GdkRectangle area = item.get_selection_button_area();
  return x >= area.x - 3 && x <= area.x + area.width + 3 && y >= area.y - 3 && y <= area.y + area.height + 3;
}

bool CheckerboardPage::on_mouse_over(const std::shared_ptr<CheckerboardItem>& item, int x, int y,
                                     Gdk::ModifierType) {
  // Acts just on a change of tile, so motion within one tile doesn't brighten it again. A null
  // item, for a pointer between tiles, only dims the last one.
  if (item != current_hovered_item_) {
    if (current_hovered_item_) current_hovered_item_->unbrighten();
    if (item) item->brighten();
    current_hovered_item_ = item;
  }
  if (!item || is_point_on_item_selection_button(*item, x, y))
    set_page_cursor(Gdk::ARROW);
  else
    set_page_cursor(Gdk::HAND1);
  return true;
}

bool CheckerboardPage::on_motion(GdkEventMotion* event, int x, int y, Gdk::ModifierType mask) {
  Page::on_motion(event, x, y, mask);
  auto item = get_item_at_pixel(x, y);
  // on_mouse_over() stands first so that the hover and the pointer shape also follow during a
  // drag.
  if (!on_mouse_over(item, x, y, mask) || !layout_.is_drag_select_active()) return false;
  layout_.set_drag_select_endpoint(x, y);
  updated_selection_band();
  // The flag keeps further motion outside the visible part from starting a second timer beside the
  // running one.
  if (!autoscroll_scheduled_ && relation_of(get_vadjustment(), y) != AdjustmentRelation::IN_RANGE) {
    autoscroll_timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &CheckerboardPage::on_autoscroll), 50);
    autoscroll_scheduled_ = true;
  }
  return true;
}

// Runs every 50 ms and reads the pointer itself, so scrolling goes on while the mouse is held
// still past an edge. Returning false ends the timer; the flag is cleared with it so that
// on_motion() can start another.
bool CheckerboardPage::on_autoscroll() {
  if (!layout_.is_drag_select_active()) {
    autoscroll_scheduled_ = false;
    return false;
  }
  int x = 0, y = 0;
  Gdk::ModifierType mask;
  get_event_source_pointer(x, y, mask);
  auto vadjustment = get_vadjustment();
  int value = static_cast<int>(vadjustment->get_value());
  switch (relation_of(vadjustment, y)) {
    case AdjustmentRelation::IN_RANGE:
      autoscroll_scheduled_ = false;
      return false;
    case AdjustmentRelation::BELOW:
      value -= 50;
      layout_.set_drag_select_endpoint(x, value);
      break;
    case AdjustmentRelation::ABOVE:
      value += 50;
      // The band's end follows the edge being scrolled to: from 400 with a page of 600, a pointer
      // at 1010 gives value 450 and an endpoint at 1050, the new bottom edge.
      layout_.set_drag_select_endpoint(x, value + static_cast<int>(vadjustment->get_page_size()));
      break;
  }
  // The largest value that still fills the page: an upper bound of 2000 with a page of 600 stops
  // at 1400.
  const int upper = static_cast<int>(vadjustment->get_upper() - vadjustment->get_page_size());
  vadjustment->set_value(value > upper ? upper : std::max(value, static_cast<int>(vadjustment->get_lower())));
  updated_selection_band();
  return true;
}

// Rebuilds the selection from the snapshot on each move, inverting the tiles in the band. With A
// and B selected before the drag and B and C in the band, A and C end up selected. A tile the band
// has since left returns to its state in the snapshot, because `to_unselect` starts from the
// current selection less the snapshot.
void CheckerboardPage::updated_selection_band() {
  if (!layout_.is_drag_select_active()) HLOG_FATAL("assertion failed: layout.is_drag_select_active()");
  auto band = layout_.items_in_selection_band();
  if (!band) return;
  auto view = get_view();
  auto to_unselect = view->start_marking();
  auto to_select = view->start_marking();
  to_unselect->mark_many(view->get_selected());
  if (previously_selected_) {
    DataObjectList previous(previously_selected_->begin(), previously_selected_->end());
    to_unselect->unmark_many(previous);
    to_select->mark_many(previous);
  }
  cursor.reset();
  for (const auto& item : *band) {
    if (to_select->toggle(item))
      to_unselect->unmark(item);
    else
      to_unselect->mark(item);
    if (!cursor) cursor = item;
  }
  view->select_marked(*to_select);
  view->unselect_marked(*to_unselect);
}

// Walks the view in order and marks from whichever end comes first to the other, both included, so
// the ends may be given either way round: in A B C D, a range from D to B marks B, C and D.
void CheckerboardPage::select_between_items(const std::shared_ptr<CheckerboardItem>& start,
                                            const std::shared_ptr<CheckerboardItem>& end) {
  auto view = get_view();
  auto marker = view->start_marking();
  bool inside = false;
  for (const auto& object : view->get_all()) {
    if (!inside && (object == start || object == end)) {
      inside = true;
      marker->mark(object);
      // With equal ends no second end would follow, and the walk would mark everything up to the
      // last tile.
      if (start == end) break;
      continue;
    }
    if (inside) {
      marker->mark(object);
      if (object == start || object == end) break;
    }
  }
  view->select_marked(*marker);
}

// Makes the tile the sole selection and scrolls to it, but leaves the anchor alone;
// select_anchor_to_cursor() then either extends from the old anchor or moves it.
void CheckerboardPage::cursor_to_item(const std::shared_ptr<CheckerboardItem>& item) {
  auto view = get_view();
  if (!view->contains(*item)) HLOG_FATAL("assertion failed: get_view().contains(item)");
  cursor = item;
  unselect_all();
  auto marker = view->mark(item);
  view->select_marked(*marker);
  scroll_to_item(*item);
}

void CheckerboardPage::move_cursor(CompassPoint point) {
  auto view = get_view();
  if (view->get_count() == 0) return;
  // Without both a selection and a cursor there is no place to move from, so the first key press
  // picks the first tile. At an edge, where no neighbour exists, the cursor stays.
  if (view->get_selected_count() > 0 && cursor) {
    auto next = layout_.get_item_relative_to(*cursor, point);
    if (next) cursor_to_item(next);
    return;
  }
  if (auto first = layout_.get_item_at_coordinate(0, 0)) {
    cursor_to_item(first);
    anchor = first;
  }
}

// Adds the tile to the selection without clearing the rest or scrolling, unlike cursor_to_item().
void CheckerboardPage::set_cursor(const std::shared_ptr<CheckerboardItem>& item) {
  auto view = get_view();
  auto marker = view->mark(item);
  view->select_marked(*marker);
  cursor = anchor = item;
}

// Must run after the cursor has moved. With Shift, the single tile chosen by the move is replaced
// by the whole range from the anchor; without it, the anchor catches up with the cursor.
void CheckerboardPage::select_anchor_to_cursor(unsigned state) {
  if (!cursor || !anchor) return;
  if (state == GDK_SHIFT_MASK) {
    unselect_all();
    select_between_items(anchor, cursor);
  } else {
    anchor = cursor;
  }
}

bool CheckerboardPage::on_key_press_event(GdkEventKey* event) {
  // gdk_keyval_name() gives null for an unknown key, and a std::string can't be built from null.
  const std::string name = gdk_keyval_name(event->keyval) ? gdk_keyval_name(event->keyval) : "";
  const unsigned shift = event->state & GDK_SHIFT_MASK;
  auto view = get_view();
  auto navigate = [&](CompassPoint point) {
    move_cursor(point);
    select_anchor_to_cursor(shift);
    return true;
  };
  if (name == "Up" || name == "KP_Up") return navigate(CompassPoint::NORTH);
  if (name == "Down" || name == "KP_Down") return navigate(CompassPoint::SOUTH);
  if (name == "Left" || name == "KP_Left") return navigate(CompassPoint::WEST);
  if (name == "Right" || name == "KP_Right") return navigate(CompassPoint::EAST);
  if (name == "Home" || name == "KP_Home" || name == "End" || name == "KP_End") {
    bool home = name == "Home" || name == "KP_Home";
    // The target is null in an empty view; the key still counts as handled.
    if (auto target = home ? view->get_first() : view->get_last()) cursor_to_item(item_of(target));
    select_anchor_to_cursor(shift);
    return true;
  }
  if ((name == "Return" || name == "KP_Enter") && view->get_selected_count() == 1) {
    on_item_activated(*item_of(view->get_selected_at(0)), Activator::KEYBOARD, KeyboardModifiers(*this));
    return true;
  }
  return Gtk::ScrolledWindow::on_key_press_event(event);
}

void CheckerboardPage::set_display_titles(bool display) {
  auto view = get_view();
  // The property is set between freeze and thaw so that the changes it causes are announced
  // together.
  view->freeze_notifications();
  view->set_property("show-titles", display);
  view->thaw_notifications();
}

void CheckerboardPage::set_display_comments(bool display) {
  auto view = get_view();
  view->freeze_notifications();
  view->set_property("show-comments", display);
  view->thaw_notifications();
}
