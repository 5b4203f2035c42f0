#pragma once
// The cell area of the grid's items. The toolkit lays every item of a grid out again at each change of
// its size or its rows, and sets each item's attributes on the renderers to measure it: on a large
// folder that holds the main loop. Here the attributes reach the renderers only when an item is used
// (drawn, hit, edited or read), and the sizes come from the grid, which answers from what it knows of
// the row. The cells are placed and focused as the toolkit's vertical box places and focuses them.
#include <gtk/gtk.h>

#include <functional>

namespace FM {

struct ItemMeasures {
  // The width of every item (at least: the grid's own item width may be wider).
  std::function<int()> width;
  // The height of the item at `iter` for `width`.
  std::function<int(GtkTreeModel* model, GtkTreeIter* iter, int width)> height;
  // Called once the item's attributes are on the renderers, before it is drawn or used.
  std::function<void(GtkTreeModel* model, GtkTreeIter* iter)> applied;
};

// A new area (floating, as the toolkit's are), with its cells packed from the top in the order added.
GtkCellArea* item_area_new(ItemMeasures measures);
// The renderers were set for something else: the next use of the item puts its attributes back.
void item_area_renderers_changed(GtkCellArea* area);
// Around the grid's layout: until its first row, items are asked only for the width they share, and
// their attributes are not carried to the area. Nothing else may use an item in between.
void item_area_begin_layout(GtkCellArea* area);
void item_area_end_layout(GtkCellArea* area);

}  // namespace FM
