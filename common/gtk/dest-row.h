#pragma once
// The row under a drag's pointer, taken through the C call: the binding's getter copies the path it
// is handed and never frees the original, one path lost at every drag motion.
#include <gtkmm/treeview.h>

namespace Halcyra {

inline bool dest_row_at_pos(Gtk::TreeView& view, int x, int y, Gtk::TreePath& path,
                            Gtk::TreeViewDropPosition& position) {
  GtkTreePath* dest = nullptr;
  GtkTreeViewDropPosition where = GTK_TREE_VIEW_DROP_BEFORE;
  const bool found = gtk_tree_view_get_dest_row_at_pos(view.gobj(), x, y, &dest, &where);
  if (dest) path = Gtk::TreePath(dest, false);
  position = Gtk::TreeViewDropPosition(where);
  return found && dest;
}

}  // namespace Halcyra
