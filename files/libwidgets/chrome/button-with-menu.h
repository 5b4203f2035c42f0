#pragma once
// A toggle button that is a plain button on a short click and pops up a menu on a long press of the
// first mouse button, or at once on a press of the third: the header bar's back and forward buttons,
// whose menus list the history.
#include <gtkmm/menu.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>

namespace Vindle::View::Chrome {

class ButtonWithMenu : public Gtk::ToggleButton {
 public:
  enum class HMenuPosition { LEFT = 0, CENTER = 1, RIGHT = 2, INSIDE_WINDOW = 3 };
  enum class VMenuPosition { TOP = 0, BOTTOM = 1 };
  using Fetcher = std::function<std::unique_ptr<Gtk::Menu>()>;

  ButtonWithMenu();
  explicit ButtonWithMenu(const Glib::ustring& icon_name, Gtk::IconSize size);
  ~ButtonWithMenu() override;

  // Refused, with a warning, while a fetcher is set.
  void set_menu(std::unique_ptr<Gtk::Menu> menu);
  Gtk::Menu* get_menu() const { return menu_.get(); }
  // Builds the menu afresh each time it pops up.
  void set_fetcher(Fetcher fetcher);
  void popup_menu(const GdkEventButton* event);
  void popdown_menu();

  HMenuPosition horizontal_menu_position = HMenuPosition::CENTER;
  VMenuPosition vertical_menu_position = VMenuPosition::BOTTOM;
  // How long the first button is held for the menu: twice the double-click time.
  unsigned long_press_time;

  sigc::signal<void(const GdkEventButton*)>& signal_right_click() { return right_click_; }
  // A click shorter than the long-press time (named for the press that is not a long one).
  sigc::signal<void()>& signal_slow_press() { return slow_press_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_mnemonic_activate(bool group_cycling) override;
  void show_all_vfunc() override;

 private:
  void update_menu_properties();
  void place_menu(int& x, int& y, bool& push_in);

  std::unique_ptr<Gtk::Menu> menu_;
  Fetcher fetcher_;
  sigc::connection long_press_timer_;
  guint32 last_press_time_ = 0;
  sigc::signal<void(const GdkEventButton*)> right_click_;
  sigc::signal<void()> slow_press_;
};

}  // namespace Vindle::View::Chrome
