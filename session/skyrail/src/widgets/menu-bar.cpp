/*
 * Sets up a transparent bar and a sorted one whose list of entries is kept apart from its
 * children. The children are rebuilt from that list, so a hidden entry keeps its place while it is
 * out of the bar.
 */
#include "session/skyrail/src/widgets/menu-bar.h"

#include <algorithm>

#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/widgets/indicator-entry.h"

namespace Skyrail::Widgets {

MenuBar::MenuBar() {
  set_can_focus(true);
  set_border_width(0);
  override_background_color(Gdk::RGBA("rgba(0,0,0,0)"), Gtk::STATE_FLAG_NORMAL);
}

// A second insertion of the same entry is ignored, and an entry that compares equal to others goes
// after them.
void IndicatorMenuBar::insert_sorted(IndicatorEntry& entry) {
  if (std::find(sorted_items_.begin(), sorted_items_.end(), &entry) != sorted_items_.end()) return;
  entry.menu_bar = this;
  sorted_items_.push_back(&entry);
  std::stable_sort(sorted_items_.begin(), sorted_items_.end(),
                   [this](IndicatorEntry* a, IndicatorEntry* b) { return sorter_.compare_func(a, b) < 0; });
  apply_new_order();
}

void IndicatorMenuBar::apply_new_order() {
  // The parent's own removal, so the sorted items stay as they are.
  for (Gtk::Widget* child : get_children()) MenuBar::on_remove(child);
  for (IndicatorEntry* entry : sorted_items_)
    if (entry->base_indicator->get_visible()) append(*entry);
}

// Clearing menu_bar keeps a relayout the entry still has pending from reaching this bar.
void IndicatorMenuBar::forget(IndicatorEntry& entry) {
  sorted_items_.erase(std::remove(sorted_items_.begin(), sorted_items_.end(), &entry), sorted_items_.end());
  if (entry.menu_bar == this) entry.menu_bar = nullptr;
}

void IndicatorMenuBar::on_remove(Gtk::Widget* widget) {
  if (auto* entry = dynamic_cast<IndicatorEntry*>(widget)) forget(*entry);
  MenuBar::on_remove(widget);
}

}  // namespace Skyrail::Widgets
