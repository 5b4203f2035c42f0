#include "photos/sidebar/sidebar-tree-accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>

struct SidebarTreeAccessible {
  GtkTreeViewAccessible parent;
};
struct SidebarTreeAccessibleClass {
  GtkTreeViewAccessibleClass parent;
};

static void sidebar_tree_accessible_cell_parent_init(GtkCellAccessibleParentIface* iface);

G_DEFINE_TYPE_WITH_CODE(SidebarTreeAccessible, sidebar_tree_accessible, GTK_TYPE_TREE_VIEW_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_CELL_ACCESSIBLE_PARENT,
                                              sidebar_tree_accessible_cell_parent_init))

namespace {

GtkCellAccessibleParentIface* tree_view_iface = nullptr;

// The cell that holds a row's icon and name cells, when `cell` is one of them.
GtkCellAccessible* row_cell_of(GtkCellAccessible* cell) {
  AtkObject* up = atk_object_get_parent(ATK_OBJECT(cell));
  return up && GTK_IS_CONTAINER_CELL_ACCESSIBLE(up) ? GTK_CELL_ACCESSIBLE(up) : nullptr;
}

void clip(gint* x, gint* width, gint left, gint right) {
  const gint from = std::max(*x, left), to = std::min(*x + *width, right);
  if (from >= to) {
    *width = 0;
    return;
  }
  *x = from;
  *width = to - from;
}

// Where the toolkit draws the row of `cell` (a row's cell, not one inside it) whose reported area is
// `reported`, in the tree's bin window; `path` and `column` say which row and column it is.
bool drawn_row_area(GtkCellAccessibleParent* parent, GtkCellAccessible* cell, const GdkRectangle& reported,
                    GdkRectangle* drawn, GtkTreePath** path, GtkTreeViewColumn** column) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(parent));
  if (!widget || !GTK_IS_TREE_VIEW(widget) || !tree_view_iface->get_cell_position) return false;
  GtkTreeView* tree = GTK_TREE_VIEW(widget);
  gint index = -1, column_index = -1;
  tree_view_iface->get_cell_position(parent, cell, &index, &column_index);
  *column = column_index >= 0 ? gtk_tree_view_get_column(tree, column_index) : nullptr;
  if (!*column || !gtk_tree_view_get_path_at_pos(tree, 1, reported.y + reported.height / 2, path, nullptr,
                                                 nullptr, nullptr))
    return false;
  gtk_tree_view_get_cell_area(tree, *path, *column, drawn);
  return true;
}

// Where `cell`, one of a row's cells, is drawn in the row at `path`, from the start of the row's cell
// area. The toolkit lays the cells out with whichever row the column last held, so a row without an
// icon had its name placed after another row's icon: the column is given this row first.
bool placed_in_row(GtkCellAccessibleParent* parent, GtkCellAccessible* cell, GtkTreePath* path,
                   GtkTreeViewColumn* column, gint* start, gint* width) {
  GtkTreeView* tree = GTK_TREE_VIEW(gtk_accessible_get_widget(GTK_ACCESSIBLE(parent)));
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  GtkTreeIter iter;
  if (!model || !gtk_tree_model_get_iter(model, &iter, path)) return false;
  GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  auto* renderer = static_cast<GtkCellRenderer*>(
      g_list_nth_data(renderers, atk_object_get_index_in_parent(ATK_OBJECT(cell))));
  g_list_free(renderers);
  if (!renderer) return false;
  const bool expander =
      column == gtk_tree_view_get_expander_column(tree) && gtk_tree_model_iter_has_child(model, &iter);
  gtk_tree_view_column_cell_set_cell_data(column, model, &iter, expander,
                                          expander && gtk_tree_view_row_expanded(tree, path));
  return gtk_tree_view_column_cell_get_position(column, renderer, start, width);
}

// The toolkit also moves a row's cells right by one more expander's width than the row is drawn
// with: the cells are put back where they are drawn, and cut to the row's width and the tree's.
void get_cell_area(GtkCellAccessibleParent* parent, GtkCellAccessible* cell, GdkRectangle* area) {
  tree_view_iface->get_cell_area(parent, cell, area);
  GtkWidget* tree = gtk_accessible_get_widget(GTK_ACCESSIBLE(parent));
  gint left = 0, right = tree ? gtk_widget_get_allocated_width(tree) : area->x + area->width;
  GtkCellAccessible* row_cell = row_cell_of(cell);
  GdkRectangle reported = *area, drawn{};
  if (row_cell) tree_view_iface->get_cell_area(parent, row_cell, &reported);
  GtkTreePath* path = nullptr;
  GtkTreeViewColumn* column = nullptr;
  if (drawn_row_area(parent, row_cell ? row_cell : cell, reported, &drawn, &path, &column)) {
    gint start = 0, width = 0;
    if (row_cell && placed_in_row(parent, cell, path, column, &start, &width)) {
      area->x = drawn.x + start;
      area->width = width;
    } else {
      area->x -= reported.x - drawn.x;
    }
    left = std::max(left, drawn.x);
    right = std::min(right, drawn.x + drawn.width);
  } else if (row_cell) {
    left = std::max(left, reported.x);
    right = std::min(right, reported.x + reported.width);
  }
  if (path) gtk_tree_path_free(path);
  clip(&area->x, &area->width, left, right);
}

void get_cell_extents(GtkCellAccessibleParent* parent, GtkCellAccessible* cell, gint* x, gint* y, gint* width,
                      gint* height, AtkCoordType coord_type) {
  tree_view_iface->get_cell_extents(parent, cell, x, y, width, height, coord_type);
  GdkRectangle reported{}, placed{};
  tree_view_iface->get_cell_area(parent, cell, &reported);
  get_cell_area(parent, cell, &placed);
  *x += placed.x - reported.x;
  *width = placed.width;
  gint tx = 0, ty = 0, tw = 0, th = 0;
  atk_component_get_extents(ATK_COMPONENT(parent), &tx, &ty, &tw, &th, coord_type);
  clip(x, width, tx, tx + tw);
}

}  // namespace

static void sidebar_tree_accessible_cell_parent_init(GtkCellAccessibleParentIface* iface) {
  tree_view_iface = static_cast<GtkCellAccessibleParentIface*>(g_type_interface_peek_parent(iface));
  iface->get_cell_extents = get_cell_extents;
  iface->get_cell_area = get_cell_area;
}

static void sidebar_tree_accessible_class_init(SidebarTreeAccessibleClass*) {}
static void sidebar_tree_accessible_init(SidebarTreeAccessible*) {}
