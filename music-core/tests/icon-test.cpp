// Icons on a display: file and themed icons, the missing-image fallback, the shared icons, helpers.
#include <gtest/gtest.h>

#include <string>

#include "sonque-icon.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// GTK needs a display to initialise. Without one gtk_init_check returns FALSE, and this fatal
// assertion in SetUp keeps the test body from running.
class Icons : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(Icons, FileAndThemedIcons) {
  std::string path = Halcyra::Test::temp_dir() + "/cover.png";
  // The picture is 64 by 64 and opaque red (the fill value is RGBA). It is larger than the 32
  // asked for below, so the width check shows that the drawing was scaled.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
  gdk_pixbuf_fill(picture, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(picture);

  SonqueIcon* file_icon = sonque_icon_new(path.c_str());
  EXPECT_STREQ(sonque_icon_get_file_name(file_icon), path.c_str());
  EXPECT_EQ(sonque_icon_get_name(file_icon), nullptr);
  // The GFile comes with a reference that the caller gives back, unlike the file name and the icon
  // name, which are borrowed strings.
  GFile* file = sonque_icon_get_file(file_icon);
  ASSERT_NE(file, nullptr);
  gchar* file_path = g_file_get_path(file);
  EXPECT_STREQ(file_path, path.c_str());
  g_free(file_path);
  g_object_unref(file);
  GdkPixbuf* drawn = sonque_icon_render_at_size(file_icon, 32, nullptr);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(drawn), 32);
  g_object_unref(drawn);

  SonqueIcon* themed = sonque_icon_new("starred");
  EXPECT_STREQ(sonque_icon_get_name(themed), "starred");
  EXPECT_EQ(sonque_icon_get_file_name(themed), nullptr);
  EXPECT_EQ(sonque_icon_get_file(themed), nullptr);
  EXPECT_TRUE(G_IS_THEMED_ICON(sonque_icon_get_gicon(themed)));
  GtkWidget* image = sonque_icon_render_image_at_size(themed, 48);
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(image)), 48);
  // A new widget normally starts with a floating reference. This one is already sunk, so the
  // caller owns it outright and must unref it.
  EXPECT_FALSE(g_object_is_floating(image));
  g_object_unref(image);
  g_object_unref(themed);
  g_object_unref(file_icon);
}

TEST_F(Icons, AMissingIconDrawsTheMissingImage) {
  Halcyra::Test::LogCapture::install(true);
  SonqueIcon* icon = sonque_icon_new("no-such-icon-anywhere");
  GdkPixbuf* drawn = sonque_icon_render(icon, GTK_ICON_SIZE_DIALOG, nullptr);
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Icon not found: no-such-icon-anywhere", G_LOG_LEVEL_WARNING));
  ASSERT_NE(drawn, nullptr);
  // GTK_ICON_SIZE_DIALOG is 48 pixels, so loading the fallback picture at 48 from the same theme
  // gives the width the drawn icon must have.
  GdkPixbuf* missing = gtk_icon_theme_load_icon(sonque_icon_get_theme(), "image-missing", 48,
                                                GTK_ICON_LOOKUP_GENERIC_FALLBACK, nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(drawn), gdk_pixbuf_get_width(missing));
  g_object_unref(missing);
  g_object_unref(drawn);
  g_object_unref(icon);
}

TEST_F(Icons, SharedIconsAndHelpers) {
  EXPECT_STREQ(sonque_icon_get_name(sonque_icons_get_DEFAULT_ALBUM_ART()), "albumart");
  EXPECT_STREQ(sonque_icon_get_name(sonque_icons_get_NOT_STARRED_SYMBOLIC()), "non-starred-symbolic");
  EXPECT_EQ(sonque_icons_get_STARRED(), sonque_icons_get_STARRED());

  // Sinking the floating reference makes the label the test's own. The wrapper returns the same
  // widget with one more reference, hence the two unrefs below.
  GtkWidget* label = GTK_WIDGET(g_object_ref_sink(gtk_label_new("x")));
  // The four numbers run clockwise from the top: top 1, end 2, bottom 3, start 4.
  GtkWidget* same = sonque_ui_wrap_alignment(label, 1, 2, 3, 4);
  EXPECT_EQ(same, label);
  EXPECT_EQ(gtk_widget_get_halign(label), GTK_ALIGN_FILL);
  EXPECT_EQ(gtk_widget_get_valign(label), GTK_ALIGN_FILL);
  EXPECT_EQ(gtk_widget_get_margin_top(label), 1);
  EXPECT_EQ(gtk_widget_get_margin_end(label), 2);
  EXPECT_EQ(gtk_widget_get_margin_bottom(label), 3);
  EXPECT_EQ(gtk_widget_get_margin_start(label), 4);
  g_object_unref(same);
  g_object_unref(label);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  sonque_ui_make_window_draggable(GTK_WINDOW(window));
  EXPECT_TRUE(gtk_widget_get_events(window) & GDK_BUTTON_PRESS_MASK);
  // The search matches on the signal id alone, so a button-press handler with whatever callback or
  // data satisfies it. The event mask above is needed too, for the window to receive presses.
  EXPECT_TRUE(g_signal_handler_find(window, G_SIGNAL_MATCH_ID,
                                    g_signal_lookup("button-press-event", GTK_TYPE_WIDGET), 0, nullptr,
                                    nullptr, nullptr) != 0);
  gtk_widget_destroy(window);
}

}  // namespace
