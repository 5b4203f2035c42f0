// The recolouring of template icons, on real pixbufs and the program's own nub picture.
#include "photos/editing/theme-loader.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>

#include "photos/main/app-dirs.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Palette = ThemeLoader::Palette;
using Shade = ThemeLoader::Shade;

GdkRGBA rgba(double r, double g, double b) { return GdkRGBA{r, g, b, 1.0}; }

// The largest channel, brought back to 0 .. 1: the value in HSV terms. It compares the brightness
// of shades whatever their hue.
double value_of(const Shade& s) { return std::max({s.red, s.green, s.blue}) / 255.0; }

// A strip of one pixel per grey level, each with its own alpha.
PixbufPtr strip(const std::vector<guint8>& greys) {
  PixbufPtr p = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, int(greys.size()), 1));
  guchar* px = gdk_pixbuf_get_pixels(p.get());
  for (size_t i = 0; i < greys.size(); ++i) {
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = greys[i];
    // A different alpha for each pixel would reveal one that changed place. The longest strip here
    // has seven pixels, so the largest alpha is 40 * 6 = 240 and fits in a byte.
    px[i * 4 + 3] = guchar(40 * i);
  }
  return p;
}

Shade pixel(GdkPixbuf* p, int x) {
  // Reads the first row alone, which is all a strip has, and leaves alpha out.
  const guchar* px = gdk_pixbuf_get_pixels(p) + x * gdk_pixbuf_get_n_channels(p);
  return {px[0], px[1], px[2]};
}

TEST(ThemeLoaderTest, ThePaletteIsSixShadesOfTheBackground) {
  // The expected values are fixed multiples of the background's own: 0.47685, 0.7225, 0.85, 1,
  // 1.15 and 1.15, capped at 1. At 0.4 that gives 0.4 * 0.85 = 0.34 and 0.4 * 1.15 = 0.46.
  const struct {
    GdkRGBA background;
    double values[6];
  } cases[] = {
      // Lighter shades of white stay white.
      {rgba(1, 1, 1), {0.47685, 0.7225, 0.85, 1.0, 1.0, 1.0}},
      {rgba(0.4, 0.4, 0.4), {0.19074, 0.289, 0.34, 0.4, 0.46, 0.46}},
      {rgba(0, 0, 0), {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Palette palette = ThemeLoader::build_palette(c.background);
    // Shades are held in bytes, so one and a half steps of 255 allow for rounding.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(value_of(palette[i]), c.values[i], 1.5 / 255) << i;
  }
  // Entry 3 is the background's own bytes; the hue is kept.
  Palette blue = ThemeLoader::build_palette(rgba(0x30 / 255.0, 0x60 / 255.0, 0xc0 / 255.0));
  EXPECT_EQ(blue[3], (Shade{0x30, 0x60, 0xc0}));
  for (const Shade& s : blue) EXPECT_TRUE(s.blue >= s.green && s.green >= s.red);
}

TEST(ThemeLoaderTest, TemplateColoursTakeTheEntryOfTheirRankAndKeepTheirAlpha) {
  const Palette palette = ThemeLoader::build_palette(rgba(0.8, 0.5, 0.2));
  // Out of order on purpose: the rank is by value, not by place.
  PixbufPtr icon = strip({204, 0, 51, 255, 153, 102, 0});
  ASSERT_TRUE(ThemeLoader::recolor(icon.get(), palette));
  // Without repeats the sorted greys are 0, 51, 102, 153, 204 and 255, so 204 has rank 4. The
  // second 0 shares entry 0 and does not count as a seventh colour.
  const int ranks[] = {4, 0, 1, 5, 3, 2, 0};
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(pixel(icon.get(), x), palette[ranks[x]]) << x;
    EXPECT_EQ(gdk_pixbuf_get_pixels(icon.get())[x * 4 + 3], guchar(40 * x));
  }
}

TEST(ThemeLoaderTest, ATemplateOfOtherThanSixColoursIsLeftAsItIs) {
  const Palette palette = ThemeLoader::build_palette(rgba(0.5, 0.5, 0.5));
  // One colour too few and one too many. A refusal must leave every pixel as it was, so the
  // colours have to be counted before the first one is written.
  for (const auto& greys : {std::vector<guint8>{0, 50, 100, 150, 200}, std::vector<guint8>{0, 40, 80, 120, 160, 200, 240}}) {
    PixbufPtr icon = strip(greys);
    EXPECT_FALSE(ThemeLoader::recolor(icon.get(), palette));
    for (size_t x = 0; x < greys.size(); ++x) EXPECT_EQ(pixel(icon.get(), int(x)).red, greys[x]);
  }
}

TEST(ThemeLoaderTest, TheNubIsLoadedRecolouredOrAsDrawnAndNothingEndsTheProgram) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string bin = Halcyra::Test::make_temp_subdir("bin");
  // A copy and not a link, since the next step writes a picture into this folder and must not add
  // it to the program's own icons.
  Halcyra::Test::run_checked({"cp", "-r", PHOTOS_ICONS_DIR, bin + "/icons"});
  // A badge of many colours stands where a template of six is expected.
  Halcyra::Test::run_checked({"convert", "-size", "8x8", "gradient:red-blue", bin + "/icons/many.png"});
  AppDirs::init(bin + "/halcyra-photos");

  PixbufPtr nub = ThemeLoader::load_icon("drag_nub.png");
  ASSERT_TRUE(nub);
  // The set keeps each colour once. Alpha is left out, so pixels that differ in opacity alone do
  // not count apart.
  std::set<std::array<guchar, 3>> colours;
  for (int y = 0; y < gdk_pixbuf_get_height(nub.get()); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(nub.get()); ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(nub.get()) + y * gdk_pixbuf_get_rowstride(nub.get()) +
                        x * gdk_pixbuf_get_n_channels(nub.get());
      colours.insert({p[0], p[1], p[2]});
    }
  EXPECT_EQ(colours.size(), 6u) << "the shipped template has six colours";
  // A theme may yield no background, and then there is no palette to compare with.
  if (std::optional<GdkRGBA> bg = ThemeLoader::theme_background()) {
    const Palette palette = ThemeLoader::build_palette(*bg);
    for (const auto& c : colours)
      EXPECT_NE(std::find(palette.begin(), palette.end(), Shade{c[0], c[1], c[2]}), palette.end());
  }
  // A picture that does not fit the six colours is still returned, while a missing file gives an
  // empty pointer.
  EXPECT_TRUE(ThemeLoader::load_icon("many.png"));
  EXPECT_FALSE(ThemeLoader::load_icon("absent.png"));
}

}  // namespace
