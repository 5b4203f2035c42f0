#include "files/libwidgets/chrome/button-with-menu.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/settings.h>

#include "common/time-scale.h"

namespace Vindle::View::Chrome {

namespace {

unsigned twice_double_click_time() {
  int ms = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &ms, nullptr);
  return unsigned(ms) * 2;
}

}  // namespace

ButtonWithMenu::ButtonWithMenu() : long_press_time(twice_double_click_time()) {
  set_use_underline(true);
  set_can_focus(true);
  set_menu(std::make_unique<Gtk::Menu>());
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
}

ButtonWithMenu::ButtonWithMenu(const Glib::ustring& icon_name, Gtk::IconSize size) : ButtonWithMenu() {
  set_image(*Gtk::manage(new Gtk::Image(icon_name, size)));
}

ButtonWithMenu::~ButtonWithMenu() {
  long_press_timer_.disconnect();
  if (menu_) menu_->detach();
}

void ButtonWithMenu::set_menu(std::unique_ptr<Gtk::Menu> menu) {
  if (fetcher_) {
    g_warning("Don't set the menu property on a ToolMenuButton when there is already a menu fetcher");
    return;
  }
  if (menu_) menu_->detach();
  menu_ = std::move(menu);
  update_menu_properties();
}

void ButtonWithMenu::set_fetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }

void ButtonWithMenu::update_menu_properties() {
  if (!menu_) return;
  menu_->attach_to_widget(*this);
  menu_->signal_deactivate().connect([this] { set_active(false); });
  menu_->signal_deactivate().connect([this] { popdown_menu(); });
}

bool ButtonWithMenu::on_button_press_event(GdkEventButton* event) {
  auto copy = std::shared_ptr<GdkEvent>(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), gdk_event_free);
  if (event->button == 1 || event->button == 3) {
    set_active(true);
    if (event->button == 1 && !long_press_timer_.connected()) {
      last_press_time_ = event->time;
      long_press_timer_ = Glib::signal_timeout().connect(
          [this, copy] {
            popup_menu(&copy->button);
            return false;
          },
          Halcyra::scaled_ms(long_press_time));
    }
  }
  if (event->button == 3) {
    right_click_.emit(event);
    popup_menu(event);
  }
  return true;
}

bool ButtonWithMenu::on_button_release_event(GdkEventButton* event) {
  if (guint32(event->time - last_press_time_) < Halcyra::scaled_ms(long_press_time)) {
    slow_press_.emit();
    set_active(false);
  }
  long_press_timer_.disconnect();
  return false;
}

bool ButtonWithMenu::on_mnemonic_activate(bool group_cycling) {
  if (group_cycling) {
    if (get_can_focus()) grab_focus();
  } else {
    activate();
  }
  return true;
}

void ButtonWithMenu::show_all_vfunc() {
  if (menu_) menu_->show_all();
  Gtk::ToggleButton::show_all_vfunc();
}

void ButtonWithMenu::popup_menu(const GdkEventButton* event) {
  if (fetcher_) {
    if (menu_) menu_->detach();
    menu_ = fetcher_();
    update_menu_properties();
  }
  if (!menu_) return;
  const guint button = event ? event->button : 0;
  const guint32 time = event ? event->time : gtk_get_current_event_time();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(
      menu_->gobj(), nullptr, nullptr,
      [](GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer self) {
        bool in = true;
        static_cast<ButtonWithMenu*>(self)->place_menu(*x, *y, in);
        *push_in = in;
      },
      this, button, time);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto children = menu_->get_children();
  if (!children.empty() && children.front()->get_sensitive())
    menu_->select_item(*static_cast<Gtk::MenuItem*>(children.front()));
}

void ButtonWithMenu::popdown_menu() {
  if (menu_) menu_->popdown();
}

void ButtonWithMenu::place_menu(int& x, int& y, bool& push_in) {
  push_in = true;
  x = y = 0;
  Gtk::Widget* attach = menu_ ? menu_->get_attach_widget() : nullptr;
  if (!attach || !attach->get_window()) return;
  int ox = 0, oy = 0;
  attach->get_window()->get_origin(ox, oy);
  const auto a = attach->get_allocation();
  const auto m = menu_->get_allocation();
  const int bw = get_allocated_width(), bh = get_allocated_height();
  switch (horizontal_menu_position) {
    case HMenuPosition::RIGHT:
      x = ox + a.get_x();
      break;
    case HMenuPosition::LEFT:
      x = ox + a.get_x() + bw - m.get_width();
      break;
    case HMenuPosition::INSIDE_WINDOW: {
      // Kept between the toplevel window's edges.
      x = ox + a.get_x() + a.get_width() / 2 - m.get_width() / 2;
      if (auto* top = get_toplevel(); top && top->get_window()) {
        int tx = 0, ty = 0;
        top->get_window()->get_origin(tx, ty);
        x = std::min(x, tx + top->get_allocated_width() - m.get_width());
        x = std::max(x, tx);
      }
      break;
    }
    case HMenuPosition::CENTER:
    default:
      x = ox + a.get_x() + a.get_width() / 2 - m.get_width() / 2;
      break;
  }
  int base = oy;
  if (vertical_menu_position == VMenuPosition::TOP) base = oy - m.get_height() - bh;
  int rw = -1, rh = -1;
  menu_->get_size_request(rw, rh);
  const int sh = attach->get_screen()->get_height();
  y = base + a.get_y() + rh < sh ? base + a.get_y() + a.get_height() : base + a.get_y() - rh;
}

}  // namespace Vindle::View::Chrome
