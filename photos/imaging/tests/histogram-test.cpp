// Histograms and auto-enhance on real images.
#include <gtest/gtest.h>

#include "photos/imaging/auto-enhance.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/intensity-histogram.h"
#include "photos/imaging/rgb-histogram.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "test-images.h"

namespace {

using ImagingTest::Rgb;

std::shared_ptr<ExpansionTransformation> expansion_of(const PixelTransformationBundle& b) {
  return std::dynamic_pointer_cast<ExpansionTransformation>(
      b.get_transformation(PixelTransformationType::TONE_EXPANSION));
}

float shadows_of(const PixelTransformationBundle& b) {
  return std::dynamic_pointer_cast<ShadowDetailTransformation>(
             b.get_transformation(PixelTransformationType::SHADOWS))
      ->get_parameter();
}

std::string enhanced_bytes(const PixbufPtr& image) {
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
  PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(image.get()));
  bundle->generate_transformer()->transform_pixbuf(copy.get());
  return ImagingTest::pixel_bytes(copy.get());
}

TEST(IntensityHistogram, CountsTheLargestChannel) {
  PixbufPtr image = ImagingTest::make_pixbuf(2, 2, [](int x, int y) {
    const Rgb colours[] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {40, 40, 40}};
    return colours[y * 2 + x];
  });
  IntensityHistogram h(image.get());
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(9), 0.0f);
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(10), 0.25f);
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(30), 0.75f);
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(40), 1.0f);
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(-5), h.get_cumulative_probability(0));
  EXPECT_FLOAT_EQ(h.get_cumulative_probability(300), h.get_cumulative_probability(255));
  // With alpha the fourth byte is not a colour.
  PixbufPtr with_alpha = ImagingTest::make_uniform(3, 3, {5, 6, 7}, true);
  EXPECT_FLOAT_EQ(IntensityHistogram(with_alpha.get()).get_cumulative_probability(6), 0.0f);
  EXPECT_FLOAT_EQ(IntensityHistogram(with_alpha.get()).get_cumulative_probability(7), 1.0f);
}

TEST(IntensityHistogram, ExpansionClipsTwoPercentAtEachEnd) {
  // 80 levels from 100 to 179, one column (1.25 %) each.
  PixbufPtr ramp = ImagingTest::make_pixbuf(80, 10, [](int x, int) {
    unsigned char v = static_cast<unsigned char>(100 + x);
    return Rgb{v, v, v};
  });
  ExpansionTransformation e(IntensityHistogram(ramp.get()));
  EXPECT_EQ(e.get_black_point(), 101);
  EXPECT_EQ(e.get_white_point(), 177);
  // One grey level: the points come as the histogram gives them.
  PixbufPtr grey = ImagingTest::make_uniform(8, 8, {128, 128, 128});
  ExpansionTransformation g(IntensityHistogram(grey.get()));
  EXPECT_EQ(g.get_black_point(), 128);
  EXPECT_EQ(g.get_white_point(), 127);
}

TEST(AutoEnhance, DarkImageGetsShadowsAndWhitePoint) {
  PixbufPtr image = ImagingTest::make_with_imagemagick(
      "-size 50x60 xc:'rgb(50,50,50)' -size 50x60 xc:'rgb(200,200,200)' +append", "halves.png");
  ASSERT_TRUE(image);
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
  EXPECT_EQ(bundle->get_count(), 7);
  EXPECT_NEAR(shadows_of(*bundle), 6.9565f, 1e-4);
  EXPECT_EQ(expansion_of(*bundle)->get_black_point(), 0);
  EXPECT_EQ(expansion_of(*bundle)->get_white_point(), 199);
  for (auto type : {PixelTransformationType::HIGHLIGHTS, PixelTransformationType::TEMPERATURE,
                    PixelTransformationType::TINT, PixelTransformationType::SATURATION,
                    PixelTransformationType::EXPOSURE})
    EXPECT_TRUE(bundle->get_transformation(type)->is_identity());
}

TEST(AutoEnhance, LowContrastPhotoIsStretched) {
  PixbufPtr image = ImagingTest::make_with_imagemagick(
      "-size 64x240 gradient:'rgb(180,180,180)-rgb(60,60,60)' -attenuate 0.3 +noise Uniform", "flat.png");
  ASSERT_TRUE(image);
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
  EXPECT_FLOAT_EQ(shadows_of(*bundle), 0.0f);
  auto expansion = expansion_of(*bundle);
  EXPECT_GE(expansion->get_black_point(), 55);
  EXPECT_LE(expansion->get_black_point(), 70);
  EXPECT_GE(expansion->get_white_point(), 170);
  EXPECT_LE(expansion->get_white_point(), 185);
  // The enhanced image spans nearly the whole tone range.
  PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(image.get()));
  bundle->generate_transformer()->transform_pixbuf(copy.get());
  IntensityHistogram after(copy.get());
  EXPECT_GE(after.get_cumulative_probability(5), 0.02f);
  EXPECT_LE(after.get_cumulative_probability(250), 0.98f);
}

TEST(AutoEnhance, VeryDarkPhotoIsLifted) {
  PixbufPtr image = ImagingTest::make_with_imagemagick(
      "-size 64x200 gradient:'rgb(110,110,110)-rgb(12,12,12)'", "dark.png");
  ASSERT_TRUE(image);
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
  EXPECT_GT(shadows_of(*bundle), 5.0f);
  EXPECT_EQ(expansion_of(*bundle)->get_black_point(), 0);
  EXPECT_LT(expansion_of(*bundle)->get_white_point(), 110);
}

// An image of one colour has no tone range to stretch: it is left as it is, where stretching the
// empty range would have turned it black (grey 128), white (a dark colour) or kept it only by chance.
TEST(AutoEnhance, UniformImagesAreLeftUnchanged) {
  const Rgb colours[] = {{128, 128, 128}, {0, 0, 0}, {255, 255, 255}, {30, 60, 90}, {200, 10, 90}};
  for (const Rgb& c : colours) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    PixbufPtr image = ImagingTest::make_uniform(16, 12, c);
    auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
    EXPECT_EQ(bundle->get_count(), 7);
    EXPECT_TRUE(bundle->is_identity());
    EXPECT_EQ(enhanced_bytes(image), ImagingTest::pixel_bytes(image.get()));
  }
  // The same from a file: a flat colour written and read back by ImageMagick.
  PixbufPtr flat = ImagingTest::make_with_imagemagick("-size 40x30 xc:'rgb(128,128,128)'", "flat-grey.png");
  ASSERT_TRUE(flat);
  EXPECT_EQ(enhanced_bytes(flat), ImagingTest::pixel_bytes(flat.get()));
}

TEST(AutoEnhance, NearlyUniformImageKeepsItsTones) {
  // 99 % of the pixels at one bright level leave no range between the 2 % clipped ends.
  PixbufPtr image = ImagingTest::make_pixbuf(100, 100, [](int x, int y) {
    return (x == 0 && y < 50) ? Rgb{255, 255, 255} : (x == 0 ? Rgb{120, 120, 120} : Rgb{220, 220, 220});
  });
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
  EXPECT_TRUE(expansion_of(*bundle)->is_identity());
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 5, 5).r, 220);
  EXPECT_EQ(enhanced_bytes(image), ImagingTest::pixel_bytes(image.get()));
}

double mean_red(GdkPixbuf* pixbuf) {
  const std::string bytes = ImagingTest::pixel_bytes(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  double sum = 0;
  for (size_t i = 0; i < bytes.size(); i += channels) sum += static_cast<unsigned char>(bytes[i]);
  return sum / (bytes.size() / channels);
}

// Dark images whose pixels nearly all share one level get the shadow lift but no white stretch: the
// white point under the top 2 % would lie below the bulk and turn it white.
TEST(AutoEnhance, NearlyUniformDarkImagesAreLiftedNotBlownOut) {
  struct Case {
    const char* name;
    PixbufPtr image;
  };
  const Case cases[] = {
      {"99 % at 50, 1 % at 60", ImagingTest::make_pixbuf(100, 100,
                                                         [](int x, int) {
                                                           return x == 0 ? Rgb{60, 60, 60} : Rgb{50, 50, 50};
                                                         })},
      {"night with a small dot",
       ImagingTest::make_pixbuf(120, 80,
                                [](int x, int y) {
                                  if (x >= 60 && x < 63 && y >= 40 && y < 43) return Rgb{255, 250, 230};
                                  return Rgb{static_cast<unsigned char>(20 + (x * 7 + y * 13) % 11), 18, 30};
                                })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bundle = AutoEnhance::create_auto_enhance_adjustments(c.image.get());
    EXPECT_GT(shadows_of(*bundle), 0.0f) << "dark images are still lifted";
    EXPECT_TRUE(expansion_of(*bundle)->is_identity());
    PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(c.image.get()));
    bundle->generate_transformer()->transform_pixbuf(copy.get());
    const double before = mean_red(c.image.get()), after = mean_red(copy.get());
    EXPECT_GE(after, before);
    EXPECT_LT(after, before * 2) << before << " became " << after;
  }
}

// Ordinary sensor noise spreads a frame of one tone over many levels; it is no tone range to stretch.
// Noisy frames keep their tones as the same frames without noise do, while a photo with real tones
// under the same noise is still stretched.
TEST(AutoEnhance, NoiseIsNoToneRange) {
  const std::string night = "-size 120x80 xc:'rgb(25,18,30)' -fill 'rgb(255,250,230)' -draw 'rectangle 60,40 62,42'";
  const std::string flat_dark =
      "-size 99x100 xc:'rgb(50,50,50)' -size 1x100 xc:'rgb(60,60,60)' +append";
  const std::string grey = "-size 120x80 xc:'rgb(128,128,128)'";
  struct Case {
    const char* name;
    std::string arguments;
    bool dark;  // gets the shadow lift
  } cases[] = {
      {"night", night, true},
      {"noisy night", night + " -seed 7 -attenuate 0.15 +noise Gaussian", true},
      {"grainy night", night + " -seed 7 -attenuate 0.4 +noise Gaussian", true},
      {"flat dark", flat_dark, true},
      {"noisy flat dark", flat_dark + " -seed 11 -attenuate 0.15 +noise Gaussian", true},
      {"noisy grey", grey + " -seed 3 -attenuate 0.3 +noise Gaussian", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixbufPtr image = ImagingTest::make_with_imagemagick(c.arguments, "frame" + std::to_string(n++) + ".png");
    ASSERT_TRUE(image);
    auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
    EXPECT_EQ(shadows_of(*bundle) > 0.0f, c.dark);
    EXPECT_TRUE(expansion_of(*bundle)->is_identity()) << expansion_of(*bundle)->to_string();
    PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(image.get()));
    bundle->generate_transformer()->transform_pixbuf(copy.get());
    const double before = mean_red(image.get()), after = mean_red(copy.get());
    EXPECT_GE(after, before * 0.99);
    EXPECT_LT(after, before * 2) << before << " became " << after;
  }

  PixbufPtr dark = ImagingTest::make_with_imagemagick(
      "-size 64x200 gradient:'rgb(110,110,110)-rgb(12,12,12)' -seed 5 -attenuate 0.15 +noise Gaussian",
      "noisy-dark.png");
  ASSERT_TRUE(dark);
  auto bundle = AutoEnhance::create_auto_enhance_adjustments(dark.get());
  EXPECT_GT(shadows_of(*bundle), 5.0f);
  EXPECT_EQ(expansion_of(*bundle)->get_black_point(), 0);
  EXPECT_LT(expansion_of(*bundle)->get_white_point(), 130);
}

// A night sky that spans its tones up to a bright point keeps its night: the stretch of its bulk to
// the top 2 % would make it day. It is still lifted, at most to twice its mean, also under noise.
TEST(AutoEnhance, ANightSkyWithALightStaysNight) {
  const std::string sky =
      "-size 800x600 gradient:'rgb(32,24,16)-rgb(8,6,4)' -fill white -draw 'point 400,300'";
  const std::pair<const char*, std::string> cases[] = {
      {"sky", sky},
      {"noisy sky", sky + " -seed 3 -attenuate 0.15 +noise Gaussian"},
      {"grainy sky", sky + " -seed 3 -attenuate 0.3 +noise Gaussian"},
  };
  int n = 0;
  for (const auto& [name, arguments] : cases) {
    SCOPED_TRACE(name);
    PixbufPtr image = ImagingTest::make_with_imagemagick(arguments, "sky" + std::to_string(n++) + ".png");
    ASSERT_TRUE(image);
    auto bundle = AutoEnhance::create_auto_enhance_adjustments(image.get());
    PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(image.get()));
    bundle->generate_transformer()->transform_pixbuf(copy.get());
    const double before = mean_red(image.get()), after = mean_red(copy.get());
    EXPECT_GT(after, before * 1.05) << "a dark photo is lifted";
    EXPECT_LE(after, before * 2) << before << " became " << after;
  }
}

TEST(RGBHistogram, PictureRemovesSpikesAndIsMadeOnce) {
  // Red is one level everywhere (a spike between empty neighbours); green and blue cover every level.
  PixbufPtr image = ImagingTest::make_pixbuf(256, 4, [](int x, int) {
    return Rgb{100, static_cast<unsigned char>(x), static_cast<unsigned char>(x)};
  });
  RGBHistogram histogram(image.get());
  PixbufPtr picture = histogram.get_graphic();
  ASSERT_TRUE(picture);
  EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 100);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(picture.get()));
  EXPECT_EQ(histogram.get_graphic().get(), picture.get());

  Rgb middle = ImagingTest::pixel_at(picture.get(), 100, 50);
  EXPECT_EQ(middle.r, 30);  // the red spike is gone
  EXPECT_EQ(middle.g, 210);
  EXPECT_EQ(middle.b, 210);
  Rgb top = ImagingTest::pixel_at(picture.get(), 100, 0);
  EXPECT_EQ(top.r, 120);
  EXPECT_EQ(top.g, 120);
  EXPECT_EQ(top.b, 120);
}

TEST(RGBHistogram, EmptyCountsDrawGrey) {
  // Too few pixels for the cap: every corrected count ends at 0.
  PixbufPtr tiny = ImagingTest::make_uniform(4, 4, {10, 20, 30});
  PixbufPtr picture = RGBHistogram(tiny.get()).get_graphic();
  std::string bytes = ImagingTest::pixel_bytes(picture.get());
  EXPECT_EQ(bytes, std::string(bytes.size(), static_cast<char>(120)));
}

}  // namespace
