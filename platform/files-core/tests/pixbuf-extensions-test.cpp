// The icon effects on real pictures: opacity, tint and spotlight, pixel by pixel.
#include <gdkmm/wrap_init.h>
#include <glibmm/init.h>
#include <gtest/gtest.h>

#include "platform/files-core/gtk/eel-gdk-pixbuf-extensions.h"

namespace {

// Makes a picture one row high, so row padding plays no part. Each pixel is given as four bytes,
// but only as many as there are channels are copied: without alpha the fourth is ignored.
Glib::RefPtr<Gdk::Pixbuf> picture(bool alpha, std::initializer_list<std::array<guint8, 4>> pixels) {
  Glib::init();
  Gdk::wrap_init();
  auto pb = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, alpha, 8, static_cast<int>(pixels.size()), 1);
  guint8* p = pb->get_pixels();
  for (const auto& px : pixels) {
    for (int c = 0; c < pb->get_n_channels(); ++c) p[c] = px[c];
    p += pb->get_n_channels();
  }
  return pb;
}

// An alpha of -1 marks a picture without that channel, so it cannot compare equal to one that has
// it, not even a fully opaque one.
std::vector<std::array<int, 4>> pixels(const Glib::RefPtr<Gdk::Pixbuf>& pb) {
  std::vector<std::array<int, 4>> out;
  const guint8* p = pb->get_pixels();
  for (int x = 0; x < pb->get_width(); ++x, p += pb->get_n_channels())
    out.push_back({p[0], p[1], p[2], pb->get_has_alpha() ? p[3] : -1});
  return out;
}

using Px = std::vector<std::array<int, 4>>;

}  // namespace

TEST(PixbufExtensions, LucentKeepsThatShareOfOpacityAndAddsAlphaWhereMissing) {
  auto opaque = picture(false, {{200, 100, 0, 0}, {10, 20, 30, 0}});
  auto seethrough = picture(true, {{1, 2, 3, 200}, {4, 5, 6, 0}});
  // Half of 255 is 127.5 and comes out as 128; 75 percent is 191.25 and gives 191.
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(opaque, 50)), (Px{{200, 100, 0, 128}, {10, 20, 30, 128}}));
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(opaque, 75)), (Px{{200, 100, 0, 191}, {10, 20, 30, 191}}));
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(seethrough, 50)), (Px{{1, 2, 3, 100}, {4, 5, 6, 0}}));
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(seethrough, 100)), pixels(seethrough));
  // Shares above 100 act like 100.
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(seethrough, 250)), pixels(seethrough));
  EXPECT_EQ(pixels(Eel::gdk_pixbuf_lucent(seethrough, 0)), (Px{{1, 2, 3, 0}, {4, 5, 6, 0}}));
  // The sources are untouched.
  EXPECT_EQ(pixels(opaque), (Px{{200, 100, 0, -1}, {10, 20, 30, -1}}));
  EXPECT_EQ(pixels(seethrough), (Px{{1, 2, 3, 200}, {4, 5, 6, 0}}));
  EXPECT_FALSE(Eel::gdk_pixbuf_lucent({}, 50));
}

TEST(PixbufExtensions, TintScalesEachChannelAndSpotlightLightensKeepingOpacity) {
  auto pb = picture(true, {{200, 100, 255, 77}, {0, 250, 128, 255}});
  // Each channel is scaled by the tint's share of 255: 100 * 128 / 255 gives 50, and 250 gives
  // 125. Alpha is left alone.
  EXPECT_EQ(pixels(Eel::create_colorized_pixbuf(pb, Gdk::RGBA("rgb(255,128,0)"))),
            (Px{{200, 50, 0, 77}, {0, 125, 0, 255}}));
  EXPECT_EQ(pixels(Eel::create_colorized_pixbuf(pb, Gdk::RGBA("white"))), pixels(pb));
  // The expected values fit adding 24 and an eighth, capped at 255: 200 + 24 + 25 = 249, while 250
  // would pass the cap.
  EXPECT_EQ(pixels(Eel::create_spotlight_pixbuf(pb)), (Px{{249, 136, 255, 77}, {24, 255, 168, 255}}));
  auto opaque = picture(false, {{10, 20, 30, 0}});
  EXPECT_EQ(pixels(Eel::create_spotlight_pixbuf(opaque)), (Px{{35, 46, 57, -1}}));
  EXPECT_EQ(pixels(pb), (Px{{200, 100, 255, 77}, {0, 250, 128, 255}}));
}
