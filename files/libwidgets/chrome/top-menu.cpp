/*
 * Builds the header bar from two history buttons, a view switcher it is handed and a location bar,
 * and turns their events into its own signals. A slow press on a button means one step; the items
 * of the button's menu send their own count through the same back_ or forward_ signal. What the
 * location bar reports is passed on unchanged, and its focus state is also kept in locked_focus_.
 */
#include "files/libwidgets/chrome/top-menu.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/menuitem.h>

#include "platform/files-core/core/file-utils.h"

namespace Vindle::View::Chrome {

// Packing order is the order on screen: back, forward, switcher, location bar. The switcher is
// held by reference, so it has to outlive the bar.
TopMenu::TopMenu(ViewSwitcher& switcher) : view_switcher(switcher) {
  back_button.set_tooltip_text(_("Previous"));
  back_button.get_accessible()->set_name(_("Previous"));
  back_button.show();
  pack_start(back_button);
  forward_button.set_tooltip_text(_("Next"));
  forward_button.get_accessible()->set_name(_("Next"));
  forward_button.show();
  pack_start(forward_button);

  connections_.add(back_button.signal_slow_press().connect([this] { back_.emit(1); }));
  connections_.add(forward_button.signal_slow_press().connect([this] { forward_.emit(1); }));

  view_switcher.set_margin_end(20);
  view_switcher.show_all();
  pack_start(view_switcher);

  connections_.add(location_bar.signal_reload_request().connect([this] { reload_request_.emit(); }));
  connections_.add(location_bar.signal_focus_file_request().connect(
      [this](Glib::RefPtr<Gio::File> location) { focus_location_request_.emit(location); }));
  connections_.add(location_bar.signal_focus_changed().connect([this](bool in) {
    // Stored before the signal goes out, so a handler that asks get_locked_focus() already reads
    // the new state.
    locked_focus_ = in;
    focus_changed_.emit(in);
  }));
  connections_.add(location_bar.signal_path_change_request().connect(
      [this](const std::string& path, OpenFlag flag) { path_change_request_.emit(path, flag); }));
  connections_.add(location_bar.signal_escape().connect([this] { escape_.emit(); }));
  location_bar.show_all();
  pack_start(location_bar);
  show();
}

// The signals are declared after the widgets and so are destroyed before them; clearing the
// connections here keeps a late widget event from reaching a signal that is gone.
TopMenu::~TopMenu() { connections_.clear(); }

std::unique_ptr<Gtk::Menu> TopMenu::history_menu(const std::vector<std::string>& paths,
                                                 sigc::signal<void(int)>& signal) {
  auto menu = std::make_unique<Gtk::Menu>();
  for (size_t i = 0; i < paths.size(); ++i) {
    auto* item = Gtk::manage(new Gtk::MenuItem(Zilm::FileUtils::sanitize_path(paths[i])));
    // paths[0] is one step away and paths[2] three. The count is copied into the handler, while
    // the signal is held by reference and must live as long as the menu.
    const int steps = int(i) + 1;
    item->signal_activate().connect([&signal, steps] { signal.emit(steps); });
    menu->append(*item);
  }
  menu->show_all();
  return menu;
}

void TopMenu::set_back_menu(const std::vector<std::string>& paths) {
  back_button.set_menu(history_menu(paths, back_));
}

void TopMenu::set_forward_menu(const std::vector<std::string>& paths) {
  forward_button.set_menu(history_menu(paths, forward_));
}

void TopMenu::update_location_bar(const std::string& path, bool with_animation) {
  // The flag has to be set before the path, and goes back to true afterwards, so false holds for
  // this one change.
  location_bar.set_with_animation(with_animation);
  location_bar.set_display_path(path);
  location_bar.set_with_animation(true);
}

bool TopMenu::on_key_press_event(GdkEventKey* event) {
  if (!location_bar.get_has_focus()) return false;
  return location_bar.key_press(event);
}

}  // namespace Vindle::View::Chrome
