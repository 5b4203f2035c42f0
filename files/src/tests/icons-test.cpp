// The icons the file manager names that the installed theme lacks are drawn from its own, never as
// the missing-icon picture.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "files/libwidgets/chrome/view-switcher.h"
#include "files/src/application.h"
#include "tests/support/drawn-pixels.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

TEST(FilesIcons, TheViewSwitcherAndTheSizeWarningAreDrawnNotTheMissingIconPicture) {
  Halcyra::Test::init_gtk();
  Vindle::Application::add_fallback_icons();
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Vindle::View::Chrome::ViewSwitcher switcher({});
  // As the properties window shows it beside a size that could not be counted in full.
  Gtk::Image size_warning;
  size_warning.set_from_icon_name("help-info-symbolic", Gtk::ICON_SIZE_MENU);
  box.pack_start(switcher);
  box.pack_start(size_warning);
  window.add(box);
  window.show_all();
  std::vector<Gtk::Image*> images;
  Halcyra::Test::named_icon_images(box, images);
  std::vector<std::string> names;
  for (Gtk::Image* image : images) names.push_back(image->property_icon_name().get_value());
  EXPECT_EQ(names, (std::vector<std::string>{"view-grid-symbolic", "view-list-symbolic",
                                             "view-column-symbolic", "help-info-symbolic"}));
  Halcyra::Test::expect_no_missing_icon(images);
}

}  // namespace
