#pragma once
// What a screen reader sees of the grid: the layout is a pane whose children are the tiles on screen,
// each an icon named by its tile (title, date, rating) and selected as the tile is.
#include <atk/atk.h>

#include <memory>

class CheckerboardItem;

namespace CheckerboardAccessible {

// The accessible type of the layout widget's class.
GType layout_type();
// A new reference to an object for the tile, whose parent is `parent`.
AtkObject* create_tile(const std::shared_ptr<CheckerboardItem>& item, AtkObject* parent);

}  // namespace CheckerboardAccessible
