// The icons the main window's header bar shows are drawn, from the installed theme or the program's
// own, never as the missing-icon picture.
#include <giomm/resource.h>
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

#include "mail/client/application/application.h"
#include "mail/client/components/main-toolbar.h"
#include "mail/client/util/util-date.h"
#include "tests/support/drawn-pixels.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

TEST(MailIcons, TheHeaderBarsIconsAreDrawnNotTheMissingIconPicture) {
  Halcyra::Test::init_gtk();
  Date::init();
  Mirel::Application::add_fallback_icons();
  Gtk::Window window;
  MainToolbar toolbar;
  window.set_titlebar(toolbar);
  window.show_all();
  std::vector<Gtk::Image*> images;
  Halcyra::Test::named_icon_images(toolbar, images);
  ASSERT_GE(images.size(), 10u);
  Halcyra::Test::expect_no_missing_icon(images);
}

// Each built-in icon loads through the theme and draws something: a broken drawing would leave its
// buttons and folder rows empty.
TEST(MailIcons, EachBuiltInIconLoadsAndDrawsPixels) {
  Halcyra::Test::init_gtk();
  Mirel::Application::add_fallback_icons();
  const auto names = Gio::Resource::enumerate_children_global("/io/orvane/halcyra-mail/icons");
  ASSERT_FALSE(names.empty());
  for (const std::string& file : names) {
    const std::string name = file.substr(0, file.rfind(".svg"));
    SCOPED_TRACE(name);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name.c_str(), 16,
                                                 GTK_ICON_LOOKUP_FORCE_SIZE, &error);
    ASSERT_TRUE(pixbuf) << (error ? error->message : "no icon");
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    int opaque = 0;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x)
        if (pixels[y * stride + x * 4 + 3] > 128) ++opaque;
    EXPECT_GT(opaque, 16);
    g_object_unref(pixbuf);
  }
}

}  // namespace
