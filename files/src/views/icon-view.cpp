#include "files/src/views/icon-view.h"

#include <algorithm>

#include "common/log.h"
#include "files/src/views/zoom-settings.h"

namespace FM {
IconView::IconView(ViewSlot& slot) : Glib::ObjectBase("FMIconView"), AbstractDirectoryView(slot) { construct(); }

IconView::~IconView() = default;

Gtk::Widget* IconView::create_view() {
  icon_view_ = Gtk::manage(new Gtk::IconView());
  icon_view_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  icon_view_->set_selection_mode(Gtk::SELECTION_MULTIPLE);
  icon_view_->set_columns(-1);
  icon_view_->set_reorderable(false);
  name_renderer = Gtk::manage(new Vindle::TextRenderer(0));
  set_up_name_renderer();
  icon_view_->pack_start(*icon_renderer, false);
  icon_view_->pack_end(*name_renderer, false);
  icon_view_->add_attribute(*name_renderer, "text", FM::ListModel::FILENAME);
  icon_view_->add_attribute(*name_renderer, "file", FM::ListModel::FILE_COLUMN);
  icon_view_->add_attribute(*name_renderer, "background", FM::ListModel::COLOR);
  icon_view_->add_attribute(*icon_renderer, "file", FM::ListModel::FILE_COLUMN);
  own(icon_view_->signal_selection_changed().connect(sigc::mem_fun(*this, &IconView::on_view_selection_changed)));
  own(icon_view_->signal_item_activated().connect([this](const Gtk::TreeModel::Path&) { on_view_items_activated(); }));
  own(icon_view_->signal_realize().connect([this] { icon_view_->grab_focus(); }));
  icon_renderer->property_follow_state() = true;
  return icon_view_;
}

void IconView::set_up_name_renderer() {
  AbstractDirectoryView::set_up_name_renderer();
  name_renderer->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
  name_renderer->property_xalign() = 0.5;
  name_renderer->property_yalign() = 0.0;
}

void IconView::change_zoom_level() {
  if (icon_view_) {
    const double s = get_icon_size();
    const double z = static_cast<int>(get_zoom_level());
    icon_view_->set_column_spacing(static_cast<int>((0.3 - 0.03 * z) * s));
    icon_view_->set_item_width(static_cast<int>((2.5 - 0.2 * z) * s));
    name_renderer->property_wrap_width() = gtk_icon_view_get_item_width(icon_view_->gobj());
    name_renderer->set_zoom_level(static_cast<int>(z));
  }
  AbstractDirectoryView::change_zoom_level();
}

Vindle::ZoomLevel IconView::get_set_up_zoom_level() {
  return set_up_zoom_from_settings(*this, window.get_services().icon_view_settings, Vindle::ZoomLevel::NORMAL);
}

Vindle::ZoomLevel IconView::get_normal_zoom_level() {
  return normal_zoom_from_settings(window.get_services().icon_view_settings, Vindle::ZoomLevel::NORMAL);
}

PathList IconView::get_selected_paths() {
  auto paths = icon_view_->get_selected_items();
  return PathList(paths.begin(), paths.end());
}

std::optional<Gtk::TreeModel::Path> IconView::get_path_at_pos(int x, int y) {
  auto path = icon_view_->get_path_at_pos(x, y);
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<Gtk::TreeModel::Path> IconView::get_path_at_cursor() {
  Gtk::TreeModel::Path path;
  Gtk::CellRenderer* cell = nullptr;
  if (!icon_view_->get_cursor(path, cell) || path.empty()) return std::nullopt;
  return path;
}

void IconView::select_all() { g_signal_emit_by_name(icon_view_->gobj(), "select-all"); }

void IconView::unselect_all() { g_signal_emit_by_name(icon_view_->gobj(), "unselect-all"); }

void IconView::select_path(const Gtk::TreeModel::Path& path) {
  gtk_icon_view_set_cursor(icon_view_->gobj(), const_cast<GtkTreePath*>(path.gobj()), nullptr, FALSE);
  icon_view_->select_path(path);
}

void IconView::unselect_path(const Gtk::TreeModel::Path& path) { icon_view_->unselect_path(path); }

bool IconView::path_is_selected(const Gtk::TreeModel::Path& path) { return icon_view_->path_is_selected(path); }

bool IconView::get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) {
  return icon_view_->get_visible_range(start, end);
}

void IconView::set_cursor(const Gtk::TreeModel::Path& path, bool start_editing, bool select, bool scroll_to_top) {
  if (select) {
    unselect_all();
    icon_view_->select_path(path);
  }
  set_cursor_on_cell(path, *name_renderer, start_editing, scroll_to_top);
}

bool IconView::view_has_focus() { return icon_view_->has_focus(); }

void IconView::update_selected_files() {
  selected_files.clear();
  for (const auto& path : icon_view_->get_selected_items())
    if (auto file = model->file_for_path(path)) selected_files.push_back(file);
  // The widget reports its selection in reverse order of the rows.
  std::reverse(selected_files.begin(), selected_files.end());
}

ClickZone IconView::get_event_position_info(double x, double y, std::optional<Gtk::TreeModel::Path>& path) {
  Gtk::TreeModel::Path item;
  Gtk::CellRenderer* cell = nullptr;
  if (!icon_view_->get_item_at_pos(static_cast<int>(x), static_cast<int>(y), item, cell) || item.empty()) {
    path.reset();
    return ClickZone::BLANK_NO_PATH;
  }
  path = item;
  if (!cell) return ClickZone::BLANK_PATH;
  return cell == name_renderer ? ClickZone::NAME : ClickZone::ICON;
}

void IconView::scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) {
  auto dir = slot.get_view_directory();
  if (!icon_view_ || path.empty() || !dir || dir->get_permission_denied() || dir->is_empty()) return;
  if (scroll_to_top)
    icon_view_->scroll_to_path(path, true, 0.5, 0.5);
  else
    icon_view_->scroll_to_path(path, false, 0, 0);
}

void IconView::set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                                  bool scroll_to_top) {
  scroll_to_cell(path, scroll_to_top);
  if (start_editing) name_renderer->property_editable() = true;
  icon_view_->set_cursor(path, renderer, start_editing);
}

void IconView::freeze_tree() {
  if (!icon_view_ || tree_frozen) return;
  tree_frozen = true;
  icon_view_->freeze_child_notify();
  icon_view_->unset_model();
}

void IconView::thaw_tree() {
  if (!icon_view_ || !tree_frozen) return;
  icon_view_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  icon_view_->thaw_child_notify();
  tree_frozen = false;
}

void IconView::freeze_child_notify_view() { icon_view_->freeze_child_notify(); }

void IconView::thaw_child_notify_view() { icon_view_->thaw_child_notify(); }

}  // namespace FM
