// The one-action context menus of rows, made of the window's actions.
#include <gtkmm/menuitem.h>

#include <memory>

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
  // A plain item for the action: the action's own proxy wants an accelerator group that no context
  // menu has, and the toolkit logs a critical for it.
  auto* item = Gtk::manage(new Gtk::MenuItem(gtk_action_get_label(action), true));
  item->set_sensitive(gtk_action_is_sensitive(action));
  std::shared_ptr<GtkAction> held(GTK_ACTION(g_object_ref(action)), [](GtkAction* a) { g_object_unref(a); });
  item->signal_activate().connect([held] { gtk_action_activate(held.get()); });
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
