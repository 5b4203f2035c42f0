#pragma once
// What the collection page and the library's photo page share of their photo commands: the actions
// both offer under the same names, and the submenu of outside editors that open a photo.
#include <functional>
#include <string>

#include "photos/pages/page.h"

namespace Gtk {
class Menu;
class MenuItem;
}  // namespace Gtk

namespace PhotoActions {

// The entry of one of the shared actions ("Print", "Publish", "RotateClockwise",
// "RotateCounterclockwise", "Enhance", "CopyColorAdjustments", "PasteColorAdjustments", "Revert",
// "AdjustDateTime", "OpenWith", "OpenWithRaw", "Slideshow") with the page's handler.
Page::ActionEntry entry(const std::string& name, std::function<void()> activate);

// Fills `menu`, the submenu of `item`, with the applications for the editable formats (or for RAW
// files), each calling `open` with its command line. With none, the item goes insensitive and the
// submenu keeps what it had.
void populate_open_with(Gtk::MenuItem& item, Gtk::Menu& menu, bool raw,
                        std::function<void(const std::string& command_line)> open);

}  // namespace PhotoActions
