#include "files/src/views/list-view.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/cellrenderertext.h>

#include "files/src/views/zoom-settings.h"

namespace FM {

ListView::ListView(ViewSlot& slot) : Glib::ObjectBase("FMListView"), AbstractDirectoryView(slot) { construct(); }

ListView::~ListView() = default;

Gtk::Widget* ListView::create_view() {
  model->set_has_child(false);
  tree_ = Gtk::manage(new Gtk::TreeView());
  tree_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  tree_->get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
  tree_->set_rubber_banding(true);
  name_renderer = Gtk::manage(new Vindle::TextRenderer(1));
  set_up_name_renderer();
  name_renderer->property_ellipsize() = Pango::ELLIPSIZE_MIDDLE;
  name_column_ = Gtk::manage(new Gtk::TreeViewColumn(_("Name")));
  name_column_->pack_start(*icon_renderer, false);
  name_column_->pack_start(*name_renderer, true);
  name_column_->add_attribute(*icon_renderer, "file", FM::ListModel::FILE_COLUMN);
  name_column_->add_attribute(*name_renderer, "text", FM::ListModel::FILENAME);
  name_column_->add_attribute(*name_renderer, "file", FM::ListModel::FILE_COLUMN);
  name_column_->add_attribute(*name_renderer, "background", FM::ListModel::COLOR);
  name_column_->set_sort_column(FM::ListModel::FILENAME);
  name_column_->set_expand(true);
  name_column_->set_resizable(true);
  tree_->append_column(*name_column_);
  const std::pair<const char*, int> others[] = {
      {_("Size"), FM::ListModel::SIZE}, {_("Type"), FM::ListModel::TYPE}, {_("Modified"), FM::ListModel::MODIFIED}};
  for (const auto& [title, id] : others) {
    auto* renderer = Gtk::manage(new Gtk::CellRendererText());
    auto* column = Gtk::manage(new Gtk::TreeViewColumn(title, *renderer));
    column->add_attribute(*renderer, "text", id);
    column->set_sort_column(id);
    column->set_resizable(true);
    tree_->append_column(*column);
  }
  own(tree_->get_selection()->signal_changed().connect(sigc::mem_fun(*this, &ListView::on_view_selection_changed)));
  own(tree_->signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) { on_view_items_activated(); }));
  icon_renderer->property_follow_state() = true;
  return tree_;
}

Vindle::ZoomLevel ListView::get_set_up_zoom_level() {
  return set_up_zoom_from_settings(*this, window.get_services().list_view_settings, Vindle::ZoomLevel::SMALLEST);
}

Vindle::ZoomLevel ListView::get_normal_zoom_level() {
  return normal_zoom_from_settings(window.get_services().list_view_settings, Vindle::ZoomLevel::SMALLEST);
}

PathList ListView::get_selected_paths() {
  auto rows = tree_->get_selection()->get_selected_rows();
  return PathList(rows.begin(), rows.end());
}

std::optional<Gtk::TreeModel::Path> ListView::get_path_at_pos(int x, int y) {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  if (!tree_->get_path_at_pos(x, y, path, column, cx, cy) || path.empty()) return std::nullopt;
  return path;
}

std::optional<Gtk::TreeModel::Path> ListView::get_path_at_cursor() {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  tree_->get_cursor(path, column);
  if (path.empty()) return std::nullopt;
  return path;
}

void ListView::select_all() { tree_->get_selection()->select_all(); }

void ListView::unselect_all() { tree_->get_selection()->unselect_all(); }

void ListView::select_path(const Gtk::TreeModel::Path& path) { tree_->get_selection()->select(path); }

void ListView::unselect_path(const Gtk::TreeModel::Path& path) { tree_->get_selection()->unselect(path); }

bool ListView::path_is_selected(const Gtk::TreeModel::Path& path) { return tree_->get_selection()->is_selected(path); }

bool ListView::get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) {
  return tree_->get_visible_range(start, end);
}

void ListView::set_cursor(const Gtk::TreeModel::Path& path, bool start_editing, bool select, bool scroll_to_top) {
  if (!select) tree_->get_selection()->unselect_all();
  set_cursor_on_cell(path, *name_renderer, start_editing, scroll_to_top);
}

bool ListView::view_has_focus() { return tree_->has_focus(); }

void ListView::update_selected_files() {
  selected_files.clear();
  for (const auto& path : tree_->get_selection()->get_selected_rows())
    if (auto file = model->file_for_path(path)) selected_files.push_back(file);
}

ClickZone ListView::get_event_position_info(double x, double y, std::optional<Gtk::TreeModel::Path>& path) {
  Gtk::TreeModel::Path found;
  Gtk::TreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  if (!tree_->get_path_at_pos(static_cast<int>(x), static_cast<int>(y), found, column, cx, cy) || found.empty()) {
    path.reset();
    return ClickZone::BLANK_NO_PATH;
  }
  path = found;
  if (column != name_column_) return ClickZone::BLANK_PATH;
  int start = 0, width = 0;
  if (name_column_->get_cell_position(*icon_renderer, start, width) && cx >= start && cx < start + width)
    return ClickZone::ICON;
  return ClickZone::NAME;
}

void ListView::scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) {
  auto dir = slot.get_view_directory();
  if (!tree_ || path.empty() || !dir || dir->get_permission_denied() || dir->is_empty()) return;
  if (scroll_to_top)
    tree_->scroll_to_row(path, 0.5);
  else
    tree_->scroll_to_row(path);
}

void ListView::set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                                  bool scroll_to_top) {
  scroll_to_cell(path, scroll_to_top);
  if (start_editing) name_renderer->property_editable() = true;
  tree_->set_cursor(path, *name_column_, renderer, start_editing);
}

void ListView::freeze_tree() {
  if (!tree_ || tree_frozen) return;
  tree_frozen = true;
  tree_->freeze_child_notify();
}

void ListView::thaw_tree() {
  if (!tree_ || !tree_frozen) return;
  tree_->thaw_child_notify();
  tree_frozen = false;
}

void ListView::freeze_child_notify_view() { tree_->freeze_child_notify(); }

void ListView::thaw_child_notify_view() { tree_->thaw_child_notify(); }

}  // namespace FM
