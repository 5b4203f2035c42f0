// The toolbar buttons of actions named by stock ids ("gtk-find") show the theme's icon for them,
// not the missing-icon picture the theme gives a name it lacks.
#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/image.h>

#include <string>
#include <vector>

#include "photos/windows/stock-icons.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace PhotosWindowsTest {
namespace {

// What the icon an action gives its toolbar and menu items draws.
std::vector<guint8> drawn(const Glib::RefPtr<Gtk::Action>& action) {
  Gtk::OffscreenWindow window;
  window.add(*Gtk::manage(action->create_icon(Gtk::ICON_SIZE_LARGE_TOOLBAR)));
  window.show_all();
  Halcyra::Test::run_until([&] { return window.get_mapped() && window.get_pixbuf(); }, 10000);
  Halcyra::Test::run_until([] { return false; }, 100);  // its first frame
  const auto pixbuf = window.get_pixbuf();
  if (!pixbuf) return {};
  const guint8* bytes = pixbuf->get_pixels();
  return {bytes, bytes + size_t(pixbuf->get_rowstride()) * pixbuf->get_height()};
}

TEST(StockIcons, ActionsNamedByStockIdsShowTheThemesIcon) {
  Halcyra::Test::init_gtk();
  auto missing_action = Gtk::Action::create("Missing", "Missing");
  missing_action->set_icon_name("image-missing");
  const auto missing = drawn(missing_action);
  ASSERT_FALSE(missing.empty());
  // Stock ids the program's actions use, and a plain icon name, which stays an icon name.
  for (const std::string name : {"gtk-find", "gtk-preferences", "gtk-sort-ascending", "gtk-sort-descending",
                                 "gtk-zoom-fit", "gtk-revert-to-saved", "gtk-print", "edit-find"}) {
    auto action = Gtk::Action::create("Shown", "Shown");
    Photos::set_action_icon(action, name);
    const auto shown = drawn(action);
    EXPECT_FALSE(shown == missing) << name << " shows the missing-icon picture";
  }
}

}  // namespace
}  // namespace PhotosWindowsTest
