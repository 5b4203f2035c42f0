// The icons the file manager names that the installed theme lacks are drawn from its own, never as
// the missing-icon picture.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "files/libwidgets/chrome/view-switcher.h"
#include "files/src/application.h"
#include "platform/files-core/core/gof-file.h"
#include "tests/support/test-env.h"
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

// The column view's icon is a bitmap that still takes the style's colour, as the theme's own do.
TEST(FilesIcons, TheColumnViewIconTakesTheForegroundColour) {
  Halcyra::Test::init_gtk();
  Vindle::Application::add_fallback_icons();
  GtkIconInfo* info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), "view-column-symbolic", 16, GtkIconLookupFlags(0));
  ASSERT_NE(info, nullptr);
  const GdkRGBA red{1, 0, 0, 1};
  GdkPixbuf* drawn = gtk_icon_info_load_symbolic(info, &red, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  ASSERT_NE(drawn, nullptr);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(drawn));
  const int stride = gdk_pixbuf_get_rowstride(drawn);
  const guchar* pixels = gdk_pixbuf_read_pixels(drawn);
  auto at = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(2, 8), (std::vector<int>{255, 0, 0, 255}));  // a bar
  EXPECT_EQ(at(5, 8)[3], 0);                              // the gap between two bars
  g_object_unref(drawn);
}

std::string pixels_of(GdkPixbuf* p) {
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(p)), gdk_pixbuf_get_byte_length(p));
}

// A named pipe is drawn with the pipe's icon (ours where the theme has none), not as a text document.
TEST(FilesIcons, AFifoIsDrawnAsAPipeNotAsADocument) {
  Halcyra::Test::init_gtk();
  Vindle::Application::add_fallback_icons();
  const std::string path = Halcyra::Test::make_temp_subdir("fifo") + "/pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  auto file = GOF::File::get(Gio::File::create_for_path(path));
  ASSERT_TRUE(file->ensure_query_info());
  file->update_icon(48);
  const std::string drawn = pixels_of(file->get_icon_pixbuf());
  ASSERT_FALSE(drawn.empty());
  auto load = [](const char* name) {
    GdkPixbuf* p = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name, 48, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    std::string out = pixels_of(p);
    if (p) g_object_unref(p);
    return out;
  };
  EXPECT_EQ(drawn, load("inode-fifo"));
  EXPECT_NE(drawn, load("text-x-generic"));
}

}  // namespace
