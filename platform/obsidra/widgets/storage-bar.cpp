/*
 * Shows the used share as a level from 0 to 1 and the free space as text. The total and used sizes
 * are fixed at construction, and refresh derives both widgets from them.
 */
#include "platform/obsidra/widgets/storage-bar.h"

#include <glib.h>

#include <memory>

namespace Obsidra::Widgets {

StorageBar::StorageBar(uint64_t total, uint64_t used)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), total_(total), used_(used) {
  level_.set_min_value(0);
  level_.set_max_value(1);
  level_.set_size_request(-1, 12);
  description_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(level_, false, false);
  pack_start(description_, false, false);
  refresh();
}

void StorageBar::update_block_size(int kind, uint64_t size) {
  blocks_[kind] = size;
  refresh();
}

uint64_t StorageBar::get_block_size(int kind) const {
  auto it = blocks_.find(kind);
  return it == blocks_.end() ? 0 : it->second;
}

void StorageBar::refresh() {
  // A zero total gives an empty bar instead of a division by zero.
  level_.set_value(total_ > 0 ? std::min(1.0, double(used_) / double(total_)) : 0.0);
  auto format = [](uint64_t n) {
    std::unique_ptr<char, decltype(&g_free)> text(g_format_size(n), &g_free);
    return Glib::ustring(text.get());
  };
  // Unsigned subtraction would wrap: 120 used of 100 gives 0 free.
  const uint64_t free_bytes = total_ > used_ ? total_ - used_ : 0;
  description_.set_text(Glib::ustring::compose("%1 free out of %2", format(free_bytes), format(total_)));
}

}  // namespace Obsidra::Widgets
