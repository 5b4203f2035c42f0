#pragma once
// The toolkit's storage bar: how much of a device is used, with blocks of the used part that a
// caller sizes (block kind 0 is the part the current selection takes).
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>

#include <cstdint>
#include <map>

namespace Obsidra::Widgets {

class StorageBar : public Gtk::Box {
 public:
  StorageBar(uint64_t total, uint64_t used);

  uint64_t get_total() const { return total_; }
  uint64_t get_used() const { return used_; }
  void update_block_size(int kind, uint64_t size);
  uint64_t get_block_size(int kind) const;

 private:
  void refresh();

  uint64_t total_, used_;
  std::map<int, uint64_t> blocks_;
  Gtk::LevelBar level_;
  Gtk::Label description_;
};

}  // namespace Obsidra::Widgets
