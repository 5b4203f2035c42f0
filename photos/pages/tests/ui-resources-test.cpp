// The badges and icons, drawn and loaded for real: the program's icon folder beside a program path in
// a temp folder, the desktop's icon theme for the star.
#include "photos/pages/ui-resources.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "photos/main/app-dirs.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

// Each test runs against its own copy of the icon folder with one extra image in it.
class UiResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const std::string bin = Halcyra::Test::make_temp_subdir("bin");
    // The icons are copied, so adding an image leaves the source folder untouched.
    Halcyra::Test::run_checked({"cp", "-r", PHOTOS_ICONS_DIR, bin + "/icons"});
    // An image with a 3:1 ratio makes the scaled sizes below easy to predict.
    Halcyra::Test::run_checked({"convert", "-size", "300x100", "xc:teal", bin + "/icons/wide.png"});
    AppDirs::init(bin + "/halcyra-photos");
  }
  // GTK hands out a copy of the path, which the caller must free; only its length is kept.
  static int search_path_length() {
    gchar** path = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(gtk_icon_theme_get_default(), &path, &count);
    g_strfreev(path);
    return count;
  }
};

TEST_F(UiResourcesTest, IconThemeSearchPathGrowsOnce) {
  const int before = search_path_length();
  // One added folder per call would give before + 50, so a repeated call must add nothing.
  for (int i = 0; i < 50; ++i) UiResources::get_icon_theme_engine();
  EXPECT_EQ(search_path_length(), before + 1);
}

TEST_F(UiResourcesTest, RatingAndFlagTrinkets) {
  PixbufPtr five = UiResources::get_rating_trinket(Rating::FIVE, 16);
  ASSERT_TRUE(five);
  // Five stars at size 16 take 5 × 16 = 80 pixels across.
  EXPECT_EQ(gdk_pixbuf_get_width(five.get()), 80);
  EXPECT_EQ(gdk_pixbuf_get_height(five.get()), 16);
  // The same address means the cached image came back; size 20 must yield another object, as the
  // cache tells sizes apart.
  EXPECT_EQ(UiResources::get_rating_trinket(Rating::FIVE, 16).get(), five.get());
  EXPECT_NE(UiResources::get_rating_trinket(Rating::FIVE, 20).get(), five.get());
  EXPECT_FALSE(UiResources::get_rating_trinket(Rating::REJECTED, 16));
  EXPECT_FALSE(UiResources::get_rating_trinket(Rating::UNRATED, 16));
  // The program's own flag icon is found through the theme's extra folder.
  PixbufPtr flag = UiResources::get_flag_trinket();
  ASSERT_TRUE(flag);
  EXPECT_EQ(gdk_pixbuf_get_width(flag.get()), 20);
  EXPECT_EQ(UiResources::get_flag_trinket().get(), flag.get());
}

TEST_F(UiResourcesTest, IconsAndTheirCaches) {
  PixbufPtr full = UiResources::get_icon("wide.png", 0);
  ASSERT_TRUE(full);
  EXPECT_EQ(gdk_pixbuf_get_width(full.get()), 300);
  // Size 0 asks for the full image, which is not counted among the scaled ones.
  EXPECT_EQ(UiResources::internal_scaled_icon_count(), 0u);
  PixbufPtr small = UiResources::get_icon("wide.png", 30);
  EXPECT_EQ(gdk_pixbuf_get_width(small.get()), 30);
  // 300x100 brought to a width of 30 is a tenth, so 10 high.
  EXPECT_EQ(gdk_pixbuf_get_height(small.get()), 10);
  EXPECT_EQ(UiResources::get_icon("wide.png", 30).get(), small.get());
  // Never enlarged.
  EXPECT_EQ(gdk_pixbuf_get_width(UiResources::load_icon("wide.png", 600).get()), 300);
  EXPECT_FALSE(UiResources::get_icon("missing.png", 16));
  // Only wide.png at 30 counts: the repeat, the 600 load and the missing file added no entry.
  EXPECT_EQ(UiResources::internal_scaled_icon_count(), 1u);
  EXPECT_TRUE(UiResources::get_noninterpretable_badge_pixbuf());
}

}  // namespace
