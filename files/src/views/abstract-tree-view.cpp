/*
 * Shows a folder's model in a multiple-selection GtkTreeView and answers the base directory view's
 * questions about rows, cursor, selection and clicks from that widget. create_view builds the tree
 * with its name column and connects the signals; selection changes and row activation then flow
 * back into the view's handlers. Rows travel as tree paths, which update_selected_files turns into
 * files through the model. A method that uses tree_ without testing it needs create_view to have
 * run.
 */
#include "files/src/views/abstract-tree-view.h"

#include <gtk/gtk.h>

#include "common/log.h"

namespace FM {
namespace {

// The expander, the indentation and the first pixels of the name cell expand or collapse the row.
constexpr int EXPANDER_ZONE = 6;

}  // namespace

AbstractTreeView::AbstractTreeView(ViewSlot& slot) : Glib::ObjectBase("FMAbstractTreeView"), AbstractDirectoryView(slot) {}

AbstractTreeView::~AbstractTreeView() { HLOG_DEBUG("ATV destruct"); }

Gtk::Widget* AbstractTreeView::create_view() {
  tree_ = Gtk::manage(new Gtk::TreeView());
  tree_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  tree_->set_headers_visible(false);
  tree_->get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
  tree_->set_rubber_banding(true);
  create_and_set_up_name_column();
  selection_handler_ =
      tree_->get_selection()->signal_changed().connect(sigc::mem_fun(*this, &AbstractTreeView::on_view_selection_changed));
  own(selection_handler_);
  own(tree_->signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) { on_view_items_activated(); }));
  // Autosizing works only on a realized tree, so the focus and the column widths wait for this
  // signal.
  own(tree_->signal_realize().connect([this] {
    tree_->grab_focus();
    tree_->columns_autosize();
  }));
  return tree_;
}

void AbstractTreeView::create_and_set_up_name_column() {
  name_column_ = Gtk::manage(new Gtk::TreeViewColumn());
  name_column_->set_sort_column(FM::ListModel::FILENAME);
  name_column_->set_expand(true);
  name_column_->set_resizable(true);
  name_renderer = Gtk::manage(new Vindle::TextRenderer(1));
  // Must follow the creation of name_renderer, whose properties it sets. The call is virtual, so a
  // subclass's own set-up runs here.
  set_up_name_renderer();
  icon_renderer->property_follow_state() = true;
  icon_renderer->property_xpad() = 6;
  name_column_->pack_start(*icon_renderer, false);
  name_column_->add_attribute(*icon_renderer, "file", FM::ListModel::FILE_COLUMN);
  // Packed after the icon and with expand on: the name gets the width that the icon leaves.
  name_column_->pack_start(*name_renderer, true);
  name_column_->add_attribute(*name_renderer, "text", FM::ListModel::FILENAME);
  name_column_->add_attribute(*name_renderer, "file", FM::ListModel::FILE_COLUMN);
  name_column_->add_attribute(*name_renderer, "background", FM::ListModel::COLOR);
  tree_->append_column(*name_column_);
}

// The base set-up runs first so that the values set here win. No wrap width, together with an
// ellipsis at the end, keeps a long name on one line.
void AbstractTreeView::set_up_name_renderer() {
  AbstractDirectoryView::set_up_name_renderer();
  name_renderer->property_wrap_width() = -1;
  name_renderer->set_zoom_level(3);
  name_renderer->property_ellipsize_set() = true;
  name_renderer->property_ellipsize() = Pango::ELLIPSIZE_END;
  name_renderer->property_xalign() = 0.0;
  name_renderer->property_yalign() = 0.5;
}

void AbstractTreeView::change_zoom_level() {
  // Without a tree the base step is skipped as well, not just the autosizing.
  if (!tree_) return;
  AbstractDirectoryView::change_zoom_level();
  // The tree keeps its computed column widths; they are measured again for the new zoom level.
  tree_->columns_autosize();
}

// No path means a null row for GTK, which removes the highlight drawn earlier.
void AbstractTreeView::highlight_path(const std::optional<Gtk::TreeModel::Path>& path) {
  gtk_tree_view_set_drag_dest_row(tree_->gobj(), path ? const_cast<GtkTreePath*>(path->gobj()) : nullptr,
                                  GTK_TREE_VIEW_DROP_INTO_OR_AFTER);
}

PathList AbstractTreeView::get_selected_paths() {
  auto rows = tree_->get_selection()->get_selected_rows();
  return PathList(rows.begin(), rows.end());
}

std::optional<Gtk::TreeModel::Path> AbstractTreeView::get_path_at_pos(int x, int y) {
  // GTK rejects negative coordinates here as a failed precondition, so they are answered before
  // the call.
  if (x < 0 || y < 0) return std::nullopt;
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_dest_row_at_pos(tree_->gobj(), x, y, &path, nullptr) || !path) return std::nullopt;
  // false hands the path GTK allocated to the wrapper without a copy, so it must not be freed
  // here.
  return Gtk::TreeModel::Path(path, false);
}

std::optional<Gtk::TreeModel::Path> AbstractTreeView::get_path_at_cursor() {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  tree_->get_cursor(path, column);
  // GTK reports a missing cursor as a null path, which arrives here as an empty one.
  if (path.empty()) return std::nullopt;
  return path;
}

void AbstractTreeView::select_all() { tree_->get_selection()->select_all(); }

void AbstractTreeView::unselect_all() { tree_->get_selection()->unselect_all(); }

// The tree answers a cursor move by selecting only that row: the others are selected again.
void AbstractTreeView::select_path(const Gtk::TreeModel::Path& path) {
  if (path.empty()) return;
  auto selection = tree_->get_selection();
  auto before = selection->get_selected_rows();
  tree_->set_cursor(path);
  selection->select(path);
  // Restoring row by row can emit the selection's "changed" signal several times for one
  // select_path call.
  for (const auto& p : before) selection->select(p);
}

void AbstractTreeView::unselect_path(const Gtk::TreeModel::Path& path) {
  if (!path.empty()) tree_->get_selection()->unselect(path);
}

bool AbstractTreeView::path_is_selected(const Gtk::TreeModel::Path& path) {
  return !path.empty() && tree_->get_selection()->is_selected(path);
}

bool AbstractTreeView::get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) {
  return tree_->get_visible_range(start, end);
}

bool AbstractTreeView::view_has_focus() { return tree_->has_focus(); }

// Rebuilds the list from nothing. Rows for which the model gives no file are left out, so it can
// be shorter than get_selected_paths().
void AbstractTreeView::update_selected_files() {
  selected_files.clear();
  for (const auto& path : tree_->get_selection()->get_selected_rows())
    if (auto file = model->file_for_path(path)) selected_files.push_back(file);
}

ClickZone AbstractTreeView::get_event_position_info(double& event_x, double& event_y,
                                                    std::optional<Gtk::TreeModel::Path>& path, bool) {
  path.reset();
  const int x = static_cast<int>(event_x), y = static_cast<int>(event_y);
  GtkTreePath* found = nullptr;
  GtkTreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  if (!gtk_tree_view_get_path_at_pos(tree_->gobj(), x, y, &found, &column, &cx, &cy) || !found) {
    if (found) gtk_tree_path_free(found);
    return ClickZone::INVALID;
  }
  // Set before the column is looked at, so a caller can get a path together with INVALID.
  path = Gtk::TreeModel::Path(found, false);
  if (!column) return name_column_ ? ClickZone::INVALID : ClickZone::BLANK_PATH;
  if (column != name_column_->gobj()) return ClickZone::INVALID;
  Gdk::Rectangle cell;
  tree_->get_cell_area(*path, *name_column_, cell);
  // With a cell starting at x = 20, a click up to x = 26 is EXPANDER; the icon test then measures
  // from 26. Clicks left of the cell, on the indentation, pass this test too.
  if (x <= cell.get_x() + EXPANDER_ZONE) return ClickZone::EXPANDER;
  bool on_helper = false;
  if (is_on_icon(x, y, cell.get_x() + EXPANDER_ZONE, cell.get_y(), on_helper))
    return on_helper ? ClickZone::HELPER : ClickZone::ICON;
  return ClickZone::NAME;
}

void AbstractTreeView::scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) {
  auto dir = slot.get_view_directory();
  if (!tree_ || path.empty() || !dir || dir->get_permission_denied() || dir->is_empty()) return;
  // scroll_to_top is passed as GTK's use_align: when true the row is centred by the 0.5 values,
  // when false they are ignored and the tree scrolls as little as it can.
  gtk_tree_view_scroll_to_cell(tree_->gobj(), const_cast<GtkTreePath*>(path.gobj()), name_column_->gobj(),
                               scroll_to_top, 0.5, 0.5);
}

// The scroll may be refused by scroll_to_cell's checks; the cursor is set regardless.
void AbstractTreeView::set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer,
                                          bool start_editing, bool scroll_to_top) {
  scroll_to_cell(path, scroll_to_top);
  tree_->set_cursor(path, *name_column_, renderer, start_editing);
}

// tree_frozen makes repeated calls count as one freeze, so a single thaw_tree undoes them and an
// unmatched thaw never reaches GTK.
void AbstractTreeView::freeze_tree() {
  if (!tree_ || tree_frozen) return;
  tree_->freeze_child_notify();
  tree_frozen = true;
}

void AbstractTreeView::thaw_tree() {
  if (!tree_ || !tree_frozen) return;
  tree_->thaw_child_notify();
  tree_frozen = false;
}

// Bypasses tree_frozen: GTK counts these calls, so each one needs its own thaw_child_notify_view.
void AbstractTreeView::freeze_child_notify_view() { tree_->freeze_child_notify(); }

void AbstractTreeView::thaw_child_notify_view() { tree_->thaw_child_notify(); }

}  // namespace FM
