/*
 * Shows three icon segments in a mode button and turns a change of segment into an activation of
 * the view-mode action. The segment's index is the mode number, so the order of the table,
 * set_mode() and the choice of parameter in the handler have to agree.
 */
#include "files/libwidgets/chrome/view-switcher.h"

#include <glib/gi18n-lib.h>

namespace Vindle::View::Chrome {


ViewSwitcher::ViewSwitcher(const Glib::RefPtr<Gio::SimpleAction>& view_mode_action)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), action_(view_mode_action) {
  mode_button.set_halign(Gtk::ALIGN_CENTER);
  mode_button.set_valign(Gtk::ALIGN_CENTER);
  const struct {
    const char* icon;
    const char* tooltip;
  } segments[] = {{"view-grid-symbolic", N_("View as Grid")},
                  {"view-list-symbolic", N_("View as List")},
                  {"view-column-symbolic", N_("View in Columns")}};
  for (const auto& s : segments) {
    const int index = mode_button.append_icon(s.icon, Gtk::ICON_SIZE_MENU);
    auto& item = mode_button.get_item(index);
    item.set_tooltip_text(_(s.tooltip));
    item.get_accessible()->set_name(_(s.tooltip));
  }
  mode_button.signal_mode_changed().connect([this](int index) {
    // set_mode() moves the segment itself; without this check, showing a mode would activate the
    // action again.
    if (freeze_) return;
    const char* parameter = index == 1 ? "LIST" : index == 2 ? "MILLER" : "ICON";
    if (action_) action_->activate(Glib::Variant<Glib::ustring>::create(parameter));
  });
  mode_button.set_sensitive(true);
  pack_start(mode_button, true, true, 0);
}

void ViewSwitcher::set_mode(int mode) {
  // So 7 or -1 becomes 0, and mode_ stays within 0 to 2.
  if (mode != 1 && mode != 2) mode = 0;
  freeze_ = true;
  mode_button.set_active(mode);
  freeze_ = false;
  mode_ = mode;
}

}  // namespace Vindle::View::Chrome
