#pragma once
// The file-manager window's header bar: back and forward buttons with history menus, the view
// switcher and the location bar. It reports through its own signals, which the window handles, and
// the window keeps it in step with the current tab.
#include <giomm/file.h>
#include <gtkmm/headerbar.h>

#include <string>
#include <vector>

#include "common/connections.h"
#include "files/libwidgets/chrome/button-with-menu.h"
#include "files/libwidgets/chrome/locatable.h"
#include "files/libwidgets/chrome/view-switcher.h"
#include "files/libwidgets/view/location-bar.h"

namespace Vindle::View::Chrome {

class TopMenu : public Gtk::HeaderBar {
 public:
  explicit TopMenu(ViewSwitcher& view_switcher);
  ~TopMenu() override;

  void set_can_go_back(bool can) { back_button.set_sensitive(can); }
  void set_can_go_forward(bool can) { forward_button.set_sensitive(can); }
  // History menus: activating the item at index i goes i + 1 steps.
  void set_back_menu(const std::vector<std::string>& paths);
  void set_forward_menu(const std::vector<std::string>& paths);
  void update_location_bar(const std::string& path, bool with_animation);
  bool enter_search_mode(bool current_folder_only, bool begins_with_only) {
    return location_bar.enter_search_mode(current_folder_only, begins_with_only);
  }
  bool enter_navigate_mode() { return location_bar.enter_navigate_mode(); }
  // Hands the key to the location bar while its entry has the focus; false otherwise.
  bool on_key_press_event(GdkEventKey* event) override;
  void cancel() { location_bar.cancel(); }
  bool get_locked_focus() const { return locked_focus_; }

  ViewSwitcher& view_switcher;
  LocationBar location_bar;
  ButtonWithMenu forward_button{"go-next-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR};
  ButtonWithMenu back_button{"go-previous-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR};

  sigc::signal<void(int)>& signal_forward() { return forward_; }
  sigc::signal<void(int)>& signal_back() { return back_; }
  sigc::signal<void(Glib::RefPtr<Gio::File>)>& signal_focus_location_request() { return focus_location_request_; }
  sigc::signal<void(const std::string&, OpenFlag)>& signal_path_change_request() { return path_change_request_; }
  sigc::signal<void()>& signal_escape() { return escape_; }
  sigc::signal<void()>& signal_reload_request() { return reload_request_; }
  // The location bar took the keyboard (true) or gave it up.
  sigc::signal<void(bool)>& signal_focus_changed() { return focus_changed_; }

 private:
  std::unique_ptr<Gtk::Menu> history_menu(const std::vector<std::string>& paths, sigc::signal<void(int)>& signal);

  bool locked_focus_ = false;
  Halcyra::Connections connections_;
  sigc::signal<void(int)> forward_, back_;
  sigc::signal<void(Glib::RefPtr<Gio::File>)> focus_location_request_;
  sigc::signal<void(const std::string&, OpenFlag)> path_change_request_;
  sigc::signal<void()> escape_, reload_request_;
  sigc::signal<void(bool)> focus_changed_;
};

}  // namespace Vindle::View::Chrome
