// Pixels, colour-space conversions and the seven colour transformations.
#include <gtest/gtest.h>

#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/hermite-gamma-approximation-function.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/rgb-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"
#include "tests/support/log-capture.h"

namespace {

void expect_hsv(const HSVAnalyticPixel& p, float h, float s, float v) {
  EXPECT_NEAR(p.hue, h, 1e-6);
  EXPECT_NEAR(p.saturation, s, 1e-6);
  EXPECT_NEAR(p.value, v, 1e-6);
}

void expect_rgb(const RGBAnalyticPixel& p, float r, float g, float b, float tolerance = 1e-6f) {
  EXPECT_NEAR(p.red, r, tolerance);
  EXPECT_NEAR(p.green, g, tolerance);
  EXPECT_NEAR(p.blue, b, tolerance);
}

TEST(AnalyticPixel, ConversionsBetweenRgbAndHsv) {
  // Hue is a fraction of the full circle, so green lies at 1/3, blue at 2/3 and magenta, at 300
  // degrees, at 5/6.
  expect_hsv(RGBAnalyticPixel{1, 0, 0}.to_hsv(), 0, 1, 1);
  expect_hsv(RGBAnalyticPixel{0, 1, 0}.to_hsv(), 1.0f / 3, 1, 1);
  expect_hsv(RGBAnalyticPixel{0, 0, 1}.to_hsv(), 2.0f / 3, 1, 1);
  expect_hsv(RGBAnalyticPixel{1, 0, 1}.to_hsv(), 5.0f / 6, 1, 1);
  // Grey has no hue and black has neither hue nor a defined saturation; both are expected as 0,
  // not as the result of a division by zero.
  expect_hsv(RGBAnalyticPixel{0.5f, 0.5f, 0.5f}.to_hsv(), 0, 0, 0.5f);
  expect_hsv(RGBAnalyticPixel{0, 0, 0}.to_hsv(), 0, 0, 0);
  // Hue 1 is the same point on the circle as hue 0, so the conversion has to wrap round to red.
  expect_rgb(HSVAnalyticPixel{1.0f, 1.0f, 1.0f}.to_rgb(), 1, 0, 0);
  // Every quantised colour on a coarse grid survives the round trip.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        // The steps give 18 x 16 x 6 = 1728 colours, with black and white among them. The
        // tolerance is wider than the default because the rounding of two conversions adds up.
        RGBAnalyticPixel p = RGBAnalyticPixel::init_from_quantized_components(r, g, b);
        expect_rgb(p.to_hsv().to_rgb(), p.red, p.green, p.blue, 1e-5f);
      }
}

TEST(AnalyticPixel, QuantisationIsExactForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    RGBAnalyticPixel p = RGBAnalyticPixel::init_from_quantized_components(b, b, b);
    // Dividing by 255 and multiplying back can land just below the byte, so a conversion that
    // merely cut off the fraction could lose a level here.
    EXPECT_EQ(p.quantized_red(), b);
  }
  RGBAnalyticPixel clamped = RGBAnalyticPixel::init_from_components(1.5f, -0.2f, 0.25f);
  expect_rgb(clamped, 1, 0, 0.25f);
  // The hash packs the quantised channels as red, green, blue from the high byte down, here 65536
  // + 512 + 3 = 66051.
  EXPECT_EQ(RGBAnalyticPixel::init_from_quantized_components(1, 2, 3).hash_code(),
            (1u << 16) + (2u << 8) + 3u);
  EXPECT_TRUE(clamped.equals(RGBAnalyticPixel{1, 0, 0.25f}));
}

TEST(RGBTransformation, MatricesOfTheFourKinds) {
  auto tint = TintTransformation::create(16);
  const auto& m = tint->get_matrix();
  // The three offsets add up to 0, so a tint that clamps no channel keeps the sum of the channels.
  EXPECT_FLOAT_EQ(m[3], -0.125f);
  EXPECT_FLOAT_EQ(m[7], 0.25f);
  EXPECT_FLOAT_EQ(m[11], -0.125f);
  // The setting is clamped before the matrix is built, so 100 must give exactly the matrix of 16,
  // and the getter reports 16 as well.
  EXPECT_EQ(TintTransformation::create(100)->get_matrix(), m);
  EXPECT_FLOAT_EQ(TintTransformation::create(100)->get_parameter(), 16);
  EXPECT_TRUE(TintTransformation::create(0)->is_identity());
  // However small, a setting other than 0 must not pass for an identity, because a transformer
  // drops identities from its chain.
  EXPECT_FALSE(TintTransformation::create(0.001f)->is_identity());

  auto temperature = TemperatureTransformation::create(16);
  // The full shift is 16 x 0.0625 x 0.33 = 0.33; red gets half of it and blue loses all of it.
  EXPECT_FLOAT_EQ(temperature->get_matrix()[3], 0.165f);
  EXPECT_FLOAT_EQ(temperature->get_matrix()[11], -0.33f);

  auto saturation = SaturationTransformation::create(16);
  EXPECT_FLOAT_EQ(saturation->get_matrix()[0], 1.6666667f);
  EXPECT_FLOAT_EQ(saturation->get_matrix()[1], -0.3333333f);
  // Full desaturation turns a pixel into the grey of its mean.
  expect_rgb(SaturationTransformation::create(-16)->transform_pixel_rgb(RGBAnalyticPixel{0.9f, 0.3f, 0.0f}),
             0.4f, 0.4f, 0.4f, 1e-6f);

  // The range is not symmetrical as a factor: -16 halves the channels, while 16 makes them one and
  // a half times as bright.
  EXPECT_FLOAT_EQ(ExposureTransformation::create(-16)->get_matrix()[5], 0.5f);
  EXPECT_FLOAT_EQ(ExposureTransformation::create(16)->get_matrix()[10], 1.5f);
  // Results are clamped to the unit range.
  expect_rgb(ExposureTransformation::create(16)->transform_pixel_rgb(RGBAnalyticPixel{0.8f, 0.2f, 0.0f}),
             1.0f, 0.3f, 0.0f);
  EXPECT_EQ(tint->get_transformation_type(), PixelTransformationType::TINT);
  EXPECT_EQ(tint->get_preferred_format(), PixelFormat::RGB);
  EXPECT_EQ(tint->get_composition_mode(), CompositionMode::RGB_MATRIX);
}

TEST(RGBTransformation, CompositionAppliesThisThenOther) {
  // compose_with() changes the object it is called on, so the test works on a copy. The factors
  // 1.5 and 0.5 give 0.75 in either order; the order itself is tested further down, with offsets.
  auto composed = ExposureTransformation::create(16)->copy();
  composed->compose_with(*ExposureTransformation::create(-16));
  auto& matrix = static_cast<RGBTransformation&>(*composed).get_matrix();
  EXPECT_FLOAT_EQ(matrix[0], 0.75f);
  EXPECT_FLOAT_EQ(matrix[5], 0.75f);
  EXPECT_FALSE(composed->is_identity());
  // The product keeps the type of the left-hand object, whatever was folded into it.
  EXPECT_EQ(composed->get_transformation_type(), PixelTransformationType::EXPOSURE);

  // Order matters once offsets are involved: tint after exposure equals the product tint x exposure.
  auto exposure = ExposureTransformation::create(8);
  auto tint = TintTransformation::create(-10);
  auto folded = exposure->copy();
  folded->compose_with(*tint);
  // The two sides agree only while no value leaves 0 .. 1 between the steps, since the folded
  // matrix clamps once at the end. Pick a pixel away from both limits when changing these numbers.
  RGBAnalyticPixel p{0.3f, 0.5f, 0.7f};
  expect_rgb(folded->transform_pixel_rgb(p), tint->transform_pixel_rgb(exposure->transform_pixel_rgb(p)).red,
             tint->transform_pixel_rgb(exposure->transform_pixel_rgb(p)).green,
             tint->transform_pixel_rgb(exposure->transform_pixel_rgb(p)).blue, 1e-6f);
  // The copy is a plain matrix transformation; composing it left the original alone.
  EXPECT_EQ(dynamic_cast<ExposureTransformation*>(folded.get()), nullptr);
  // The tint would have left an offset here if the copy shared its matrix with the original.
  EXPECT_FLOAT_EQ(exposure->get_matrix()[3], 0.0f);
}

TEST(ExpansionTransformation, PointsFromExtremaAndText) {
  struct Case {
    int black, white, want_black, want_white;
  };
  // Each point is first limited to 0 .. 255. Equal points are then set one level apart, by
  // lowering black or, at 0, by raising white. Points in the wrong order are not swapped: 300, 100
  // becomes 255, 100.
  const Case cases[] = {{100, 100, 99, 100}, {0, 0, 0, 1},       {300, 255, 254, 255}, {255, 255, 254, 255},
                        {-5, 40, 0, 40},     {10, 400, 10, 255}, {300, 100, 255, 100}};
  for (const Case& c : cases) {
    auto e = ExpansionTransformation::create_from_extrema(c.black, c.white);
    EXPECT_EQ(e->get_black_point(), c.want_black) << c.black << "," << c.white;
    EXPECT_EQ(e->get_white_point(), c.want_white) << c.black << "," << c.white;
  }
  auto e = ExpansionTransformation::create_from_extrema(50, 200);
  EXPECT_EQ(e->to_string(), "{ 50, 200 }");
  auto back = ExpansionTransformation::create_from_string(e->to_string());
  EXPECT_EQ(back->get_black_point(), 50);
  EXPECT_EQ(back->get_white_point(), 200);
  // Stretching 0 .. 255 over 0 .. 255 changes nothing, so the full range has to report itself as
  // the identity.
  EXPECT_TRUE(ExpansionTransformation::create_from_extrema(0, 255)->is_identity());
}

// Stored text can be damaged: text that is not two points in order within the 256 levels reads as no
// adjustment, with a warning, never as a table that blackens or whitens the photo.
TEST(ExpansionTransformation, DamagedTextIsReadAsNoExpansion) {
  Halcyra::Test::LogCapture::install(true);
  struct Case {
    const char* text;
    int black, white;
    bool damaged;
  };
  // The pair 128, 127 is out of order by a single level and is refused, whereas 0, 0 counts as in
  // order and becomes 0, 1. Braces and comma may be missing, but text after the closing brace may
  // not follow.
  const Case cases[] = {{"", 0, 255, true},
                        {"{ 12 }", 0, 255, true},
                        {"garbage", 0, 255, true},
                        {"{ 12.5, 200 }", 0, 255, true},
                        {"{ 300, -5 }", 0, 255, true},
                        {"{ -20, 100 }", 0, 255, true},
                        {"{ 99999999999999999999, 7 }", 0, 255, true},
                        {"{ 30, 99999999999 }", 0, 255, true},
                        {"{ 20, 40 } trailing", 0, 255, true},
                        {"{ 255, 0 }", 0, 255, true},
                        {"{ 200, 100 }", 0, 255, true},
                        {"{ 128, 127 }", 0, 255, true},
                        {"{ 20, 40 }", 20, 40, false},
                        {"20 40", 20, 40, false},
                        {"{ 0, 0 }", 0, 1, false}};
  for (const Case& c : cases) {
    // Captured messages pile up over the loop, so without this a warning from an earlier row would
    // answer for a later one.
    Halcyra::Test::LogCapture::clear();
    auto e = ExpansionTransformation::create_from_string(c.text);
    EXPECT_EQ(e->get_black_point(), c.black) << c.text;
    EXPECT_EQ(e->get_white_point(), c.white) << c.text;
    // This compares in both directions: damaged text must warn, and good text must not.
    EXPECT_EQ(Halcyra::Test::LogCapture::contains("damaged", G_LOG_LEVEL_WARNING), c.damaged) << c.text;
    // Whatever the points turned out to be, each of the 256 levels must still map into the unit
    // range.
    for (int v = 0; v < 256; ++v) {
      float out = e->transform_pixel_hsv(HSVAnalyticPixel{0, 0, v / 255.0f}).value;
      EXPECT_GE(out, 0.0f);
      EXPECT_LE(out, 1.0f);
    }
  }
  // What the type writes from points in order it reads back.
  for (auto [black, white] : {std::pair{50, 200}, std::pair{0, 1}, std::pair{254, 255}}) {
    // The pairs 0, 1 and 254, 255 are the narrowest ranges at either end, where setting points
    // apart or limiting them would show up as changed text.
    auto written = ExpansionTransformation::create_from_extrema(black, white)->to_string();
    auto back = ExpansionTransformation::create_from_string(written);
    EXPECT_EQ(back->to_string(), written);
  }
}

TEST(ExpansionTransformation, Table) {
  auto e = ExpansionTransformation::create_from_extrema(50, 200);
  // Dividing by 255 makes the value fall on table entry i; the hue and saturation are arbitrary
  // but not 0, so that a change to them would be seen.
  auto level = [&](int i) { return e->transform_pixel_hsv(HSVAnalyticPixel{0.2f, 0.4f, i / 255.0f}).value; };
  EXPECT_FLOAT_EQ(level(50), 0.0f);
  // Levels below the black point stay at 0 instead of going negative.
  EXPECT_FLOAT_EQ(level(30), 0.0f);
  EXPECT_FLOAT_EQ(level(200), 1.0f);
  // 125 lies halfway between the points: (125 - 50) / (200 - 50) = 0.5.
  EXPECT_NEAR(level(125), 0.5f, 1e-6);
  HSVAnalyticPixel out = e->transform_pixel_hsv(HSVAnalyticPixel{0.2f, 0.4f, 1.0f});
  EXPECT_FLOAT_EQ(out.hue, 0.2f);
  EXPECT_FLOAT_EQ(out.saturation, 0.4f);
  EXPECT_FLOAT_EQ(out.value, 1.0f);  // a value of exactly 1 is entry 255
  // In RGB the transformation goes through HSV and back.
  expect_rgb(e->transform_pixel_rgb(RGBAnalyticPixel::init_from_quantized_components(125, 125, 125)), 0.5f,
             0.5f, 0.5f, 1e-6f);
}

TEST(DetailTransformations, ShadowsAndHighlights) {
  auto level = [](const PixelTransformation& t, int i) {
    return t.transform_pixel_hsv(HSVAnalyticPixel{0, 0, i / 255.0f}).value;
  };
  auto none = ShadowDetailTransformation::create(0);
  EXPECT_TRUE(none->is_identity());
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(level(*none, i), i / 255.0f, 1e-6);
  auto full = ShadowDetailTransformation::create(32);
  EXPECT_FLOAT_EQ(level(*full, 0), 0.0f);
  EXPECT_FLOAT_EQ(level(*full, 255), 1.0f);
  // Level 85 is a third of the range, where the Hermite curve stands at 0.8889. Full strength adds
  // half of that, which takes 0.3333 to about 0.7778, while both ends of the range stay fixed.
  EXPECT_NEAR(level(*full, 85), 85 / 255.0f + 0.4444444f, 1e-5);
  // Here the getter returns the setting as given, unlike that of the tint; only the effect stops
  // at 32, as the next check shows.
  EXPECT_FLOAT_EQ(ShadowDetailTransformation::create(50)->get_parameter(), 50.0f);
  EXPECT_NEAR(level(*ShadowDetailTransformation::create(50), 85), level(*full, 85), 1e-6);

  auto highlights = HighlightDetailTransformation::create(-32);
  // Highlights mirror the shadows: level 170, at two thirds, falls from 0.6667 to about 0.2222.
  EXPECT_NEAR(level(*highlights, 170), 170 / 255.0f - 0.4444444f, 1e-5);
  EXPECT_FLOAT_EQ(level(*highlights, 255), 1.0f);
  // A positive highlight intensity has no effect.
  auto positive = HighlightDetailTransformation::create(20);
  // The object does not count as an identity even so, and a check of is_identity() alone would not
  // show that the levels are unchanged.
  EXPECT_FALSE(positive->is_identity());
  for (int i = 0; i < 256; i += 5) EXPECT_NEAR(level(*positive, i), i / 255.0f, 1e-6);
}

TEST(HermiteGammaApproximationFunction, Curve) {
  HermiteGammaApproximationFunction unit(1.0f);
  EXPECT_FLOAT_EQ(unit.evaluate(1.0f / 3), 0.8888889f);
  // Outside its interval, here 0 to 1, the curve is 0 on both sides.
  EXPECT_FLOAT_EQ(unit.evaluate(1.5f), 0.0f);
  EXPECT_FLOAT_EQ(unit.evaluate(-0.1f), 0.0f);
  EXPECT_FLOAT_EQ(unit.evaluate(0.0f), 0.0f);
  HermiteGammaApproximationFunction narrow(0.01f);  // raised to 0.1
  // The curve keeps its shape when the interval shrinks: a third of 0.1 gives the same height as a
  // third of 1, and 0.2 already lies outside.
  EXPECT_FLOAT_EQ(narrow.evaluate(0.1f / 3), 0.8888889f);
  EXPECT_FLOAT_EQ(narrow.evaluate(0.2f), 0.0f);
}

TEST(PixelTransformationDeathTest, UnsupportedCompositionEndsTheProgram) {
  // In this style GoogleTest starts the test program anew for each death test instead of only
  // forking, which matters when other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto shadows = ShadowDetailTransformation::create(3);
  // The two refusals differ: shadows cannot be composed at all, even with their own kind, while a
  // tint can but rejects a partner that is not a matrix. The expected texts tell the two apart.
  EXPECT_DEATH(shadows->compose_with(*ShadowDetailTransformation::create(4)), "doesn't support composition");
  auto tint = TintTransformation::create(3);
  EXPECT_DEATH(tint->compose_with(*shadows), "does not support RGB_MATRIX composition mode");
}

}  // namespace
