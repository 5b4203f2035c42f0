/*
 * Fills a two-level tree store from the plug-in registry and turns clicks and row activations into
 * enable switches. Both input routes end in toggle, which reads the identifier from the row's id
 * column, asks the registry for the present state, writes back the opposite and then updates the
 * row. The registry holds the real state and the check box column is a copy of it. Extension
 * points must be registered before the view is constructed, since fill runs once, from the
 * constructor.
 */
#include "photos/plugins/manifest-list-view.h"

#include <giomm/themedicon.h>

#include "photos/plugins/plugins.h"

namespace Plugins {

// The store takes its column types from columns, which works because columns is declared before
// store_ and so is constructed first.
ManifestListView::ManifestListView() : store_(Gtk::TreeStore::create(columns)) {
  set_model(store_);
  column_.set_sizing(Gtk::TREE_VIEW_COLUMN_AUTOSIZE);
  check_.set_activatable(true);
  check_.set_radio(false);
  // A screen reader's toggle of the check box reaches the view as the activation of its row (as do
  // a double click beside the box and Enter); a click on the box is the press handler's.
  signal_row_activated().connect([this](const Gtk::TreePath& path, Gtk::TreeViewColumn*) { toggle(path); });
  column_.pack_start(check_, false);
  column_.add_attribute(check_.property_active(), columns.enabled);
  // Extension rows have can_enable false and so show no check box.
  column_.add_attribute(check_.property_visible(), columns.can_enable);
  icon_.property_stock_size() = Gtk::ICON_SIZE_MENU;
  icon_.property_xpad() = 6;
  icon_.property_ypad() = 2;
  column_.pack_start(icon_, false);
  column_.add_attribute(icon_.property_gicon(), columns.icon);
  column_.pack_end(text_, true);
  column_.add_attribute(text_.property_text(), columns.name);
  append_column(column_);

  set_headers_visible(false);
  set_enable_search(false);
  set_rules_hint(true);
  set_show_expanders(true);
  set_reorderable(false);
  set_enable_tree_lines(false);
  set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_NONE);
  get_selection()->set_mode(Gtk::SELECTION_BROWSE);

  fill();
  // Has to follow fill, because it expands only rows that already exist.
  expand_all();
}

void ManifestListView::fill() {
  for (const auto& extension : get_extension_points(compare_extension_point_names)) {
    Gtk::TreeRow row = *store_->append();
    row[columns.name] = extension->get_name();
    row[columns.icon] = Gio::ThemedIcon::create(extension->get_icon_name());
    row[columns.can_enable] = false;
    // Disabled pluggables are asked for as well, otherwise a row could not be used to switch one
    // back on.
    for (VexoPluggable* pluggable :
         get_pluggables_for_type(extension->get_pluggable_type(), compare_pluggable_names, true)) {
      const char* raw_id = vexo_pluggable_get_id(pluggable);
      const std::string id = raw_id ? raw_id : "";
      bool enabled = false;
      // The identifier is the row's only link to the registry, so a pluggable without one gets no
      // row. Leaving here, before the info is fetched, means there is nothing to release.
      if (id.empty() || !get_pluggable_enabled(id, enabled)) continue;
      VexoPluggableInfo info{};
      vexo_pluggable_get_info(pluggable, &info);
      Gtk::TreeRow child = *store_->append(row.children());
      child[columns.enabled] = enabled;
      child[columns.can_enable] = true;
      // Wrapping with true takes a reference of the row's own, separate from the one in info,
      // which is released below.
      if (info.icon) child[columns.icon] = Glib::wrap(info.icon, true);
      const char* name = vexo_pluggable_get_pluggable_name(pluggable);
      child[columns.name] = name ? name : "";
      child[columns.id] = id;
      vexo_pluggable_info_destroy(&info);
    }
  }
}

std::optional<std::string> ManifestListView::get_id_at_path(const Gtk::TreePath& path) const {
  auto iter = store_->get_iter(path);
  if (!iter) return std::nullopt;
  const Glib::ustring id = (*iter)[columns.id];
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

std::vector<std::string> ManifestListView::get_selected_ids() const {
  std::vector<std::string> ids;
  for (const Gtk::TreePath& path : const_cast<ManifestListView*>(this)->get_selection()->get_selected_rows())
    if (auto id = get_id_at_path(path)) ids.push_back(*id);
  return ids;
}

bool ManifestListView::on_button_press_event(GdkEventButton* event) {
  Gtk::TreePath path;
  Gtk::TreeViewColumn* column = nullptr;
  int cell_x = 0, cell_y = 0;
  // cell_x counts from the cell's left edge and both limits belong to the band: 30 and 60 switch
  // the row, 29 and 61 go to the normal handler.
  if (!get_path_at_pos(int(event->x), int(event->y), path, column, cell_x, cell_y) || cell_x < ICON_X_START ||
      cell_x > ICON_X_END)
    return Gtk::TreeView::on_button_press_event(event);
  // The selection stays where it was.
  return toggle(path) || Gtk::TreeView::on_button_press_event(event);
}

bool ManifestListView::toggle(const Gtk::TreePath& path) {
  auto id = get_id_at_path(path);
  bool enabled = false;
  if (!id || !get_pluggable_enabled(*id, enabled)) return false;
  set_pluggable_enabled(*id, !enabled);
  // Written only after the registry has accepted the switch.
  if (auto iter = store_->get_iter(path)) (*iter)[columns.enabled] = !enabled;
  return true;
}

}  // namespace Plugins
