/*
 * Keeps a row of folder columns in which each column's pane is nested in the box of the one before
 * it. add_location appends a column, cut_after drops those behind one, and change_path combines
 * both to reach a location. Columns report back through signals: an activated column becomes
 * current_column, and the calls a tab makes are mostly passed on to it. columns_ and
 * column_connections_ run in parallel and must change together. Scrolling and the adding of
 * several columns are spread over timers, which close() stops.
 */
#include "files/src/view/miller.h"

#include <gtkmm/accelgroup.h>
#include <gtkmm/adjustment.h>

#include <cmath>

#include "common/log.h"
#include "common/time-scale.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/gof-preferences.h"

namespace Vindle::View {

namespace {

// How much of the next column shows beside the one scrolled to.
constexpr int NEXT_COLUMN_SHOWN = 90;

std::string without_trailing_slash(std::string uri) {
  while (uri.size() > 1 && uri.back() == '/') uri.pop_back();
  return uri;
}

}  // namespace

// The object has to be owned by a shared_ptr, because add_pending_columns calls weak_from_this. A
// null location gives an empty pointer.
std::shared_ptr<Miller> Miller::create(const Glib::RefPtr<Gio::File>& location) {
  if (!location) {
    HLOG_CRITICAL("loc != NULL");
    return {};
  }
  std::shared_ptr<Miller> miller(new Miller(location));
  miller->make_view();
  return miller;
}

// The connection is kept because the preferences object is shared and can outlive this view. The
// row scrolls sideways only.
Miller::Miller(const Glib::RefPtr<Gio::File>& location) : root_location_(location) {
  hidden_connection_ = GOF::Preferences::get_default()->property_show_hidden_files().signal_changed().connect(
      sigc::mem_fun(*this, &Miller::on_hidden_files_changed));
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  viewport_.set_shadow_type(Gtk::SHADOW_NONE);
  viewport_.add(column_row_);
  scroller_.add(viewport_);
  get_content_box().pack_start(scroller_, true, true, 0);
  get_content_box().show_all();
}

// The scroll timer holds a plain `this`, so it has to be stopped here, which close() does.
Miller::~Miller() {
  HLOG_DEBUG("Miller destruct");
  hidden_connection_.disconnect();
  close();
}

void Miller::make_view() {
  current_column = nullptr;
  add_location(root_location_, nullptr, true, true);
}

// A width of zero or less means none is set yet, and the default stands in for it.
int Miller::width_of(const Slot& column) const {
  return column.width > 0 ? column.width : PREFERRED_COLUMN_WIDTH;
}

// Gives -1 for null and for a column no longer in the row; callers test for that before indexing.
int Miller::index_of(const Slot* column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].get() == column) return int(i);
  return -1;
}

// Counts afresh from a base of 100 pixels: two columns of default width give 100 + 180 + 180 =
// 460.
void Miller::update_row_width() {
  row_width_ = 100;
  for (const auto& column : columns_) row_width_ += width_of(*column);
}

// The tab reads location, URI and folder of the current column through the base.
void Miller::follow_current() {
  if (current_column) set_directory(current_column->get_directory());
}

// Builds the column completely before it joins columns_. Without a host it becomes column 0
// directly in the row; with one, it goes into the host's box after the host's old successors are
// cut.
void Miller::add_location(const Glib::RefPtr<Gio::File>& location, Slot* host, bool scroll, bool animate) {
  if (!location) return;
  auto column = Slot::create(location, 2);
  column->column_index = host ? host->column_index + 1 : 0;
  column->width = width_of(*column);
  row_width_ += column->width;
  column_row_.set_size_request(row_width_, -1);

  column->make_view();
  // The pane has the folder view on its left and an empty box on its right. The next column's pane
  // goes into that box, so dragging a divider moves everything to its right.
  column->column_pane = std::make_unique<Gtk::Paned>(Gtk::ORIENTATION_HORIZONTAL);
  column->column_box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  column->column_pane->set_hexpand(true);
  column->column_box->set_size_request(column->width, -1);
  column->column_pane->pack1(column->get_view_widget(), false, false);
  column->column_pane->pack2(*column->column_box, true, true);
  column->column_pane->set_position(column->width);
  column->column_pane->show_all();

  if (host) {
    // Must run before the new column is put in columns_, or the new column would be cut as well.
    // It also empties pending_, which add_pending_columns allows for.
    cut_after(*host);
    host->select_glib_files({location}, location);
    host->column_box->pack_start(*column->column_pane, true, true, 0);
    if (auto directory = column->get_directory()) directory->init();
  } else {
    column_row_.pack_start(*column->column_pane, true, true, 0);
  }

  // Stays valid after the shared_ptr is moved into columns_, as the slot itself does not move. The
  // handlers below may hold it because cut_after disconnects them before it lets the column go.
  Slot& c = *column;
  std::vector<sigc::connection> connections;
  connections.push_back(c.signal_active().connect(
      [this, &c](bool scroll_to, bool animate_to) { on_column_active(c, scroll_to, animate_to); }));
  connections.push_back(c.signal_miller_slot_request().connect(
      [this, &c](Glib::RefPtr<Gio::File> at, bool make_root) { on_miller_slot_request(c, at, make_root); }));
  connections.push_back(c.signal_path_changed().connect([this](bool) { signal_path_changed().emit(false); }));
  connections.push_back(c.signal_done_loading().connect([this, &c] { column_loaded_.emit(c); }));
  connections.push_back(c.get_view().signal_item_hovered().connect(item_hovered_.make_slot()));
  connections.push_back(c.get_view().signal_selection_changed().connect(selection_changed_.make_slot()));
  connections.push_back(c.signal_new_container_request().connect(
      [this](Glib::RefPtr<Gio::File> at, int flag) { new_container_request_.emit(at, flag); }));
  // On the inner view, before it uses the arrows itself.
  Gtk::Widget* keys = c.get_view().get_inner_view();
  connections.push_back((keys ? *keys : c.get_view_widget()).signal_key_press_event().connect(
      [this, &c](GdkEventKey* event) { return on_key(event, c); }, false));
  columns_.push_back(std::move(column));
  column_connections_.push_back(std::move(connections));
  // Comes last: on_column_active makes the column current, and schedule_scroll can find it only
  // once it is in columns_.
  c.signal_active().emit(scroll, animate);
}

// Makes `column` the last and the current one. Also run when nothing follows it, since it still
// drops pending steps, activates the column and tells the tab.
void Miller::cut_after(Slot& column) {
  if (columns_.empty()) return;
  const int keep = index_of(&column);
  if (keep < 0) return;
  // The pending locations were meant to follow the old last column and would be wrong after the
  // cut.
  pending_.clear();
  pending_timer_.disconnect();
  // Goes from the innermost pane outwards. With four columns and keep = 1 it closes 3, then 2,
  // leaving 0 and 1. Handlers are disconnected before close() so that a closing column cannot call
  // back into the row through them.
  for (size_t i = columns_.size(); i-- > size_t(keep) + 1;) {
    for (auto& connection : column_connections_[i]) connection.disconnect();
    columns_[i]->close();
    if (columns_[i]->column_pane && columns_[i]->column_pane->get_parent())
      columns_[i]->column_pane->get_parent()->remove(*columns_[i]->column_pane);
    if (current_column == columns_[i].get()) current_column = nullptr;
  }
  columns_.resize(size_t(keep) + 1);
  column_connections_.resize(size_t(keep) + 1);
  update_row_width();
  current_column = &column;
  follow_current();
  column.signal_active().emit(true, true);
  // The column was made current above, so its own signal stops short of the tab: the tab hears it
  // here and takes the column's title and commands.
  signal_active().emit(true, true);
}

// Scrolling comes before the early return, so activating the column that is already current still
// brings it into view. The tab is told only when the current column changes.
void Miller::on_column_active(Slot& column, bool scroll, bool animate) {
  if (scroll) schedule_scroll(column, animate);
  if (current_column == &column) return;
  for (auto& other : columns_)
    if (other.get() != &column) other->signal_inactive().emit();
  current_column = &column;
  follow_current();
  signal_active().emit(true, true);
}

void Miller::on_miller_slot_request(Slot& column, const Glib::RefPtr<Gio::File>& location, bool make_root) {
  if (make_root)
    change_path(location, true);
  else
    add_location(location, &column, true, true);
}

// Returning true stops the key here; false lets the column's view handle it too, even after the
// current column has changed.
bool Miller::on_key(GdkEventKey* event, Slot& column) {
  // The default mask covers keys such as Control and Shift but not Caps Lock or Num Lock, so the
  // arrows still work with those on.
  if (event->state & Gtk::AccelGroup::get_default_mod_mask()) return false;
  if (current_column && current_column->get_locked_focus()) return false;
  (void)column;
  // Works from the current column, which need not be the one that received the key.
  const int i = index_of(current_column);
  if (i < 0) return false;
  auto activate = [](Slot& target) {
    target.signal_active().emit(true, true);
    target.select_first_for_empty_selection();
  };
  switch (event->keyval) {
    case GDK_KEY_Left:
      if (i >= 1) activate(*columns_[size_t(i) - 1]);
      return false;
    case GDK_KEY_Right: {
      auto selected = current_column->get_selected_files();
      if (selected.empty()) return true;
      auto file = selected.front();
      // Only the first selected item counts. If the next column already shows that folder, it is
      // activated and the columns behind it stay; otherwise a folder opens in a new column, which
      // cuts them.
      if (size_t(i) + 1 < columns_.size() &&
          columns_[size_t(i) + 1]->get_location()->equal(file->get_location())) {
        activate(*columns_[size_t(i) + 1]);
      } else if (file->is_folder()) {
        add_location(file->get_location(), current_column, true, true);
        return true;
      }
      return false;
    }
    case GDK_KEY_BackSpace:
      if (i >= 1) {
        // Removes the current column and all behind it: from column 2, columns 0 and 1 remain and
        // 1 becomes current.
        cut_after(*columns_[size_t(i) - 1]);
        return false;
      }
      go_up_.emit();
      return true;
    default:
      return false;
  }
}

// Matters only when hidden files have just been switched off. The search starts at 1, so the root
// column stays even if its folder is hidden.
void Miller::on_hidden_files_changed() {
  if (GOF::Preferences::get_default()->get_show_hidden_files()) return;
  for (size_t k = 1; k < columns_.size(); ++k) {
    auto directory = columns_[k]->get_directory();
    auto file = directory ? directory->get_file() : Glib::RefPtr<GOF::File>();
    if (file && file->is_hidden()) {
      cut_after(*columns_[k - 1]);
      columns_[k - 1]->signal_active().emit(true, true);
      // Cutting at the first hidden folder already removed every deeper column, and columns_ has
      // shrunk, so the loop must not go on.
      return;
    }
  }
}

// Below the root, keeps the columns that lead to the location and adds the rest; otherwise, or
// with make_root, cuts back to the root column and points that at the location.
void Miller::change_path(const Glib::RefPtr<Gio::File>& location, bool make_root) {
  if (columns_.empty() || !location) return;
  Slot& root = *columns_.front();
  const std::string uri = location->get_uri();
  const std::string root_uri = root.get_uri();
  if (!make_root && uri.compare(0, root_uri.size(), root_uri) == 0 && uri != root_uri) {
    // Starts at the deepest column to keep as many as possible. With columns a, a/b and a/b/c and
    // target a/b/d/e, c does not match, b gives "d/e", c is cut, and a/b/d and a/b/d/e are queued.
    for (size_t i = columns_.size(); i-- > 0;) {
      Slot& column = *columns_[i];
      if (column.get_uri() == uri) {
        cut_after(column);
        return;
      }
      const std::string relative = column.get_location()->get_relative_path(location);
      if (relative.empty()) continue;
      cut_after(column);
      // One column per step: each folder starts loading and the selection in the column before it
      // shows before the next is added, without holding the main loop.
      std::string next = without_trailing_slash(column.get_uri());
      const std::string escaped = Zilm::FileUtils::escape_uri(relative);
      size_t start = 0;
      while (start <= escaped.size()) {
        const size_t slash = escaped.find('/', start);
        const std::string part =
            escaped.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
          // `next` grows with each part, so the queue holds full locations, parents first. Empty
          // parts are skipped.
          next += "/" + part;
          pending_.push_back(Gio::File::create_for_uri(next));
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      add_pending_columns();
      return;
    }
  }
  // Leaves the root as current column, so follow_current below takes up the root's new folder. If
  // the location is the root itself, the cut is all that happens.
  cut_after(root);
  if (uri != root.get_uri()) {
    root.user_path_change_request(location, false, true);
    root_location_ = location;
    follow_current();
    if (make_root) root.select_first_for_empty_selection();
  }
}

// Selects the next folder in the last column at once and adds its column when the timer fires. A
// timer already running means a step is under way, and that step calls this again while locations
// remain.
void Miller::add_pending_columns() {
  if (pending_.empty() || pending_timer_.connected() || columns_.empty()) return;
  columns_.back()->select_glib_files({pending_.front()}, pending_.front());
  // A weak pointer lets the view go away while a step waits; the callback then does nothing.
  std::weak_ptr<Miller> weak = weak_from_this();
  pending_timer_ = Glib::signal_timeout().connect(
      [weak] {
        auto self = weak.lock();
        if (!self || self->pending_.empty() || self->columns_.empty()) return false;
        auto next = self->pending_.front();
        self->pending_.pop_front();
        // add_location cuts after its host, which clears pending_. The rest is held aside and put
        // back afterwards, or the path would stop after one column.
        auto rest = std::move(self->pending_);
        // Must be disconnected before the call below, which returns at once while the timer still
        // counts as connected.
        self->pending_timer_.disconnect();
        self->add_location(next, self->columns_.back().get(), true, true);
        self->pending_ = std::move(rest);
        self->add_pending_columns();
        return false;
      },
      Halcyra::scaled_ms(100));
}

// Replaces any scroll still waiting, so the last request wins. The timer keeps only a weak
// pointer: a column cut in the meantime ends it in scroll_step.
void Miller::schedule_scroll(Slot& column, bool animate) {
  scroll_timer_.disconnect();
  std::weak_ptr<Slot> weak;
  for (auto& c : columns_)
    if (c.get() == &column) weak = c;
  (void)animate;
  scroll_timer_ =
      Glib::signal_timeout().connect([this, weak] { return scroll_step(weak); }, Halcyra::scaled_ms(200));
}

// One try of scrolling the row so that `column` shows; true to try again.
bool Miller::scroll_step(std::weak_ptr<Slot> weak) {
  auto column = weak.lock();
  if (!column) return false;
  auto directory = column->get_directory();
  // Positions mean little before the row is realized and the folder loaded, so the timer tries
  // again.
  if (!scroller_.get_realized() || !directory || !directory->is_loaded()) return true;
  int x = 0, previous = 0;
  for (const auto& c : columns_) {
    if (c->column_index >= column->column_index) break;
    previous = width_of(*c);
    x += previous;
  }
  // x is the column's left edge and p that of the column before it; both are 0 for the first
  // column.
  const int p = x - previous;
  auto adjustment = scroller_.get_hadjustment();
  const int page = int(adjustment->get_page_size());
  const int value = int(adjustment->get_value());
  const int extra = column.get() == columns_.back().get() ? 0 : NEXT_COLUMN_SHOWN;
  const int width = width_of(*column);
  // With 180-pixel columns, the third of four has x = 360, p = 180, extra = 90. A page of 500
  // gives slack -130 and target 130. A page of 700 gives slack 70: the row moves back to 180 if it
  // is further right, else stays.
  const int slack = page - (x + width + extra);
  int target = slack >= 0 ? std::min(value, p) : x + width + extra - page;
  // Too narrow for the column and the strip of the next one: the column's left edge wins.
  if (page < width + extra) target = x;
  adjustment->set_value(target);
  // The adjustment limits a value to its range, so a different result means the row is not wide
  // enough for the target at this moment.
  if (std::lround(adjustment->get_value()) != target) return true;
  scroll_timer_.disconnect();
  return false;
}

std::vector<Glib::RefPtr<GOF::File>> Miller::get_selected_files() {
  return current_column ? current_column->get_selected_files() : std::vector<Glib::RefPtr<GOF::File>>{};
}

// Goes through the column's own signal, so that on_column_active does its usual work.
void Miller::set_active_state(bool set_active, bool animate) {
  if (!current_column) return;
  if (set_active)
    current_column->signal_active().emit(true, animate);
  else
    current_column->signal_inactive().emit();
}

void Miller::reload(bool non_local_only) {
  if (current_column) current_column->reload(non_local_only);
}

void Miller::grab_focus() {
  if (current_column) current_column->grab_focus();
}

// The mode-change flag has no effect here; only make_root decides how the path changes.
void Miller::user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool, bool make_root) {
  change_path(location, make_root);
}

void Miller::select_first_for_empty_selection() {
  if (current_column) current_column->select_first_for_empty_selection();
}

void Miller::select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                               const Glib::RefPtr<Gio::File>& focus_location) {
  if (current_column) current_column->select_glib_files(locations, focus_location);
}

void Miller::cancel() {
  for (auto& column : columns_) column->cancel();
}

// The timers go first so that none adds or scrolls to a closed column. The columns stay in the
// row.
void Miller::close() {
  scroll_timer_.disconnect();
  pending_timer_.disconnect();
  pending_.clear();
  for (auto& column : columns_) column->close();
}

Glib::RefPtr<Gio::FileInfo> Miller::lookup_file_info(const Glib::RefPtr<Gio::File>& location) {
  return current_column ? current_column->lookup_file_info(location) : Glib::RefPtr<Gio::FileInfo>();
}

void Miller::zoom_out() {
  if (current_column) current_column->zoom_out();
}

void Miller::zoom_in() {
  if (current_column) current_column->zoom_in();
}

void Miller::zoom_normal() {
  if (current_column) current_column->zoom_normal();
}

// Without a current column this reports false, as get_can_create does.
bool Miller::set_all_selected(bool all) { return current_column && current_column->set_all_selected(all); }

// Never null: create and change_path both turn a null location away.
std::string Miller::get_root_uri() { return root_location_->get_uri(); }

// The last column, which may lie deeper than the current one, for instance after the Left key.
std::string Miller::get_tip_uri() { return columns_.empty() ? std::string() : columns_.back()->get_uri(); }

bool Miller::get_can_create() { return current_column && current_column->get_can_create(); }

}  // namespace Vindle::View
