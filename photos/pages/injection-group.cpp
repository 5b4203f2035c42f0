/*
 * Collects the nodes a page adds to shared menus and rebuilds a menu's items for the desktop's
 * file actions. page_populate_brokkar_menu() gathers the selected media and the record of earlier
 * items kept on the page; populate_brokkar_menu() destroys those items and inserts new ones, and
 * each item runs its action when activated. The record holds weak pointers, so the menu owns its
 * items and may drop them first.
 */
#include "photos/pages/injection-group.h"

#include <algorithm>

#include "common/log.h"
#include "photos/media/media-source.h"
#include "photos/pages/page.h"
#include "photos/photo/photo.h"
#include "platform/obsidra/services/brokkar-proxy.h"

void InjectionGroup::add_menu_item(const std::string& name, const std::optional<std::string>& action) {
  elements_.emplace_back(name, action, Kind::MENUITEM);
}

void InjectionGroup::add_menu(const std::string& name, const std::optional<std::string>& action) {
  elements_.emplace_back(name, action, Kind::MENU);
}

void InjectionGroup::add_separator() {
  const std::string name = std::to_string(separator_id_++) + "-separator";
  elements_.emplace_back(name, std::nullopt, Kind::SEPARATOR);
}

// The base is built before the members, so the label is read while `contract` still holds its
// pointer; after the move the body has to use contract_. The contract must not be null.
ContractMenuItem::ContractMenuItem(std::shared_ptr<Obsidra::Services::Contract> contract,
                                   std::vector<std::shared_ptr<MediaSource>> sources)
    : Gtk::MenuItem(contract->get_display_name()), contract_(std::move(contract)), sources_(std::move(sources)) {
  set_tooltip_text(contract_->get_description());
}

std::vector<Glib::RefPtr<Gio::File>> ContractMenuItem::files_for(
    const std::vector<std::shared_ptr<MediaSource>>& sources) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  for (const auto& source : sources) {
    auto photo = std::dynamic_pointer_cast<Photo>(source);
    if (photo && photo->get_file_format() != PhotoFileFormat::RAW && photo->has_alterations())
      files.push_back(photo->get_modified_file());
    else
      files.push_back(source->get_master_file());
  }
  return files;
}

void ContractMenuItem::on_activate() {
  Gtk::MenuItem::on_activate();
  try {
    // files_for() runs inside the try as well, since making a modified file can fail; the action
    // is then not run.
    contract_->execute_with_files(files_for(sources_));
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
  } catch (const std::exception& error) {
    HLOG_WARNING("%s", error.what());
  }
}

ContractMenuItems::~ContractMenuItems() {
  // Otherwise GLib would write null into freed list nodes when a surviving item is finalized.
  for (auto& item : items_)
    if (item) g_object_remove_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
}

void ContractMenuItems::add(Gtk::MenuItem& item) {
  items_.push_back(GTK_WIDGET(item.gobj()));
  // GLib nulls this very slot when the widget is finalized, so its address must not change: a
  // std::list keeps its nodes in place as it grows, where a vector could move them.
  g_object_add_weak_pointer(G_OBJECT(items_.back()), reinterpret_cast<gpointer*>(&items_.back()));
}

void ContractMenuItems::destroy_all() {
  // Moving the list hands over its nodes, so the registered slot addresses stay valid, and items_
  // is already empty while destroy handlers run.
  auto items = std::move(items_);
  items_.clear();
  for (auto& item : items) {
    if (!item) continue;
    GtkWidget* widget = item;
    g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&item));
    gtk_widget_destroy(widget);
  }
}

size_t ContractMenuItems::size() const {
  // A finalized item leaves a null slot until destroy_all(), so the list itself can be longer.
  return static_cast<size_t>(std::count_if(items_.begin(), items_.end(), [](GtkWidget* w) { return w != nullptr; }));
}

void populate_brokkar_menu(Gtk::Menu& menu, Gtk::Widget* placeholder,
                           const std::vector<std::shared_ptr<MediaSource>>& sources, ContractMenuItems& added) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  for (const auto& source : sources) files.push_back(source->get_master_file());
  std::vector<std::shared_ptr<Obsidra::Services::Contract>> contracts;
  try {
    contracts = Obsidra::Services::BrokkarProxy::get_contracts_for_files(files);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("%s", error.what().c_str());
  }
  // Done before the children are counted, so that old items do not shift the position. With
  // children A, P, B and P the placeholder, position is 1; adding X and then Y gives A, Y, X, P,
  // B.
  added.destroy_all();
  const auto children = menu.get_children();
  int position = static_cast<int>(children.size());
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] == placeholder) position = static_cast<int>(i);
  for (const auto& contract : contracts) {
    auto* item = Gtk::manage(new ContractMenuItem(contract, sources));
    menu.append(*item);
    menu.reorder_child(*item, position);
    added.add(*item);
  }
  menu.show_all();
}

void page_populate_brokkar_menu(Page& page, Gtk::Menu& menu, const std::string& placeholder_ui) {
  // Kept on the page, for as long as it lives.
  static const GQuark key = g_quark_from_static_string("photos-brokkar-menu-items");
  auto* added = static_cast<ContractMenuItems*>(g_object_get_qdata(G_OBJECT(page.gobj()), key));
  if (!added) {
    added = new ContractMenuItems();
    g_object_set_qdata_full(G_OBJECT(page.gobj()), key, added,
                            [](gpointer p) { delete static_cast<ContractMenuItems*>(p); });
  }
  std::vector<std::shared_ptr<MediaSource>> sources;
  if (auto view = page.get_view())
    for (const auto& source : view->get_selected_sources())
      if (auto media = std::dynamic_pointer_cast<MediaSource>(source)) sources.push_back(media);
  Gtk::Widget* placeholder = page.get_ui_manager() ? page.get_ui_manager()->get_widget(placeholder_ui) : nullptr;
  populate_brokkar_menu(menu, placeholder, sources, *added);
}
