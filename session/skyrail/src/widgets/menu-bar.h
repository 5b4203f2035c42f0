#pragma once
// The panel's menu bars: transparent and focusable. The indicator menu bar keeps every entry inserted
// into it in sorted order, and shows the visible ones in that order.
#include <gtkmm/menubar.h>

#include <vector>

#include "session/skyrail/src/services/indicator-sorter.h"

namespace Skyrail::Widgets {

class IndicatorEntry;

class MenuBar : public Gtk::MenuBar {
 public:
  MenuBar();
};

class IndicatorMenuBar : public MenuBar {
 public:
  void insert_sorted(IndicatorEntry& entry);
  void apply_new_order();
  // Drops an entry from the sorted items whether or not it is shown.
  void forget(IndicatorEntry& entry);
  const std::vector<IndicatorEntry*>& get_sorted_items() const { return sorted_items_; }

 protected:
  void on_remove(Gtk::Widget* widget) override;

 private:
  std::vector<IndicatorEntry*> sorted_items_;  // observers: the panel owns the entries
  Services::IndicatorSorter sorter_;
};

}  // namespace Skyrail::Widgets
