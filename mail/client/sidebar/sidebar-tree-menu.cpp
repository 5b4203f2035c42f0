// The one-action context menus of rows, made of the window's actions.
#include <gtkmm/menuitem.h>

#include "mail/client/sidebar/sidebar-tree.h"

namespace Sidebar {

bool Tree::popup_context_menu(const Gtk::TreePath& path, const GdkEventButton* event) {
  auto wrapper = get_wrapper_at_path(path);
  if (!wrapper || !dynamic_cast<SelectableEntry*>(wrapper->entry.get())) return false;
  const std::string name = get_context_action_name(*wrapper->entry);
  GtkAction* action = name.empty() || !actions_ ? nullptr : gtk_action_group_get_action(actions_, name.c_str());
  if (!action) return false;
  entry_context_menu_ = std::make_unique<Gtk::Menu>();
  entry_context_menu_->attach_to_widget(*this);
  auto* item = Gtk::manage(Glib::wrap(GTK_MENU_ITEM(gtk_action_create_menu_item(action))));
  entry_context_menu_->append(*item);
  entry_context_menu_->show_all();
  if (event) {
    entry_context_menu_->popup_at_pointer(reinterpret_cast<const GdkEvent*>(event));
    return true;
  }
  // Asked from the keyboard: the pointer may be anywhere, so the menu opens under the row itself.
  Gdk::Rectangle row;
  get_background_area(path, text_column_, row);
  entry_context_menu_->popup_at_rect(get_bin_window(), row, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                                     nullptr);
  return true;
}

}  // namespace Sidebar
