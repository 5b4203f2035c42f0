#pragma once
// The three-way switch between the grid, list and column views, bound to the window's view-mode
// action: a click activates the action with "ICON", "LIST" or "MILLER"; set_mode() only shows.
#include <giomm/simpleaction.h>
#include <gtkmm/box.h>

#include "platform/obsidra/widgets/mode-button.h"

namespace Vindle::View::Chrome {

class ViewSwitcher : public Gtk::Box {
 public:
  explicit ViewSwitcher(const Glib::RefPtr<Gio::SimpleAction>& view_mode_action);

  // 1 the list, 2 the columns, anything else the grid (stored as 0); the action is not activated.
  void set_mode(int mode);
  int get_mode() const { return mode_; }

  Obsidra::Widgets::ModeButton mode_button;

 private:
  Glib::RefPtr<Gio::SimpleAction> action_;
  int mode_ = 0;
  bool freeze_ = false;
};

}  // namespace Vindle::View::Chrome
