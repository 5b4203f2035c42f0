// The pixel transformer over real pixbufs, and the transformation bundle with its stored form.
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <clocale>
#include <vector>

#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/imaging/pixel-transformer.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"
#include "test-images.h"

namespace {

using ImagingTest::pixel_bytes;

// Every byte value in every channel, next to each other and in mixed colours.
PixbufPtr all_levels_image(bool alpha = false) {
  // Red runs through 0 to 255 along each row. Green does too, since 7 is odd and so x * 7 takes
  // each value once modulo 256, and blue runs downward. The row offsets pair the levels
  // differently in each of the 64 rows.
  return ImagingTest::make_pixbuf(
      256, 64,
      [](int x, int y) {
        return ImagingTest::Rgb{static_cast<unsigned char>(x), static_cast<unsigned char>((x * 7 + y * 13) & 255),
                                static_cast<unsigned char>((255 - x + y * 29) & 255)};
      },
      alpha);
}

// A real copy of the pixels is needed because transform_pixbuf works in place; a second pointer
// would see the changes.
PixbufPtr copy_of(const PixbufPtr& p) { return PixbufPtr::adopt(gdk_pixbuf_copy(p.get())); }

TEST(PixelTransformer, IdentityLeavesEveryByteUnchanged) {
  PixbufPtr photo = ImagingTest::make_with_imagemagick("-seed 7 -size 96x64 plasma:fractal", "plasma.png");
  ASSERT_TRUE(photo);
  for (const PixbufPtr& image : {photo, all_levels_image(), ImagingTest::make_noise(33, 17, 3, true)}) {
    std::string before = pixel_bytes(image.get());
    // First a transformer with nothing attached, then one made from a bundle that holds only
    // identity steps. Both have to leave the bytes alone, also with an alpha channel present.
    PixelTransformer().transform_pixbuf(image.get());
    EXPECT_EQ(pixel_bytes(image.get()), before);
    auto identity = PixelTransformationBundle::create();
    identity->set_to_identity();
    auto transformer = identity->generate_transformer();
    // Identity steps are dropped from the chain altogether, so no pixel passes through arithmetic
    // or rounding on their account.
    EXPECT_TRUE(transformer->get_optimized_transformations().empty());
    transformer->transform_pixbuf(image.get());
    EXPECT_EQ(pixel_bytes(image.get()), before);
  }
}

TEST(PixelTransformer, NeighbouringMatricesFoldIntoOne) {
  auto temperature = TemperatureTransformation::create(5);
  auto tint = TintTransformation::create(3);
  PixelTransformer chained;
  chained.attach_transformation(temperature);
  chained.attach_transformation(tint);
  // Two matrices in a row become a single one, so a pixel is multiplied once and not twice.
  ASSERT_EQ(chained.get_optimized_transformations().size(), 1u);

  // The same product made by hand, as the reference. It is composed on a copy, in the order of
  // attachment: temperature first, then tint.
  auto product = temperature->copy();
  product->compose_with(*tint);
  PixelTransformer single;
  single.attach_transformation(product);

  PixbufPtr a = all_levels_image();
  PixbufPtr b = copy_of(a);
  std::string before = pixel_bytes(a.get());
  chained.transform_pixbuf(a.get());
  single.transform_pixbuf(b.get());
  EXPECT_EQ(pixel_bytes(a.get()), pixel_bytes(b.get()));
  // Guards the comparison above, which would also hold if neither transformer did anything.
  EXPECT_NE(pixel_bytes(a.get()), before);
  // Folding worked on copies: the attached transformations are as they were.
  EXPECT_FLOAT_EQ(temperature->get_matrix()[7], 5 * 0.0625f * 0.33f * 0.5f);
  // A tint of 3 counts as 3 / 16 = 0.1875, so this entry is -0.5 * 0.1875 * 0.25 = -0.0234375. Had
  // the folding written into the attached object, the temperature's part would be mixed in.
  EXPECT_FLOAT_EQ(tint->get_matrix()[3], -0.5f * 3 * 0.0625f * 0.25f);
}

TEST(PixelTransformer, FullBundleChainMatchesStepByStep) {
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  // Each set replaces the identity step of the same type, so the bundle still holds seven entries,
  // none of them an identity now.
  bundle->set(ExpansionTransformation::create_from_extrema(10, 240));
  bundle->set(ShadowDetailTransformation::create(12));
  bundle->set(HighlightDetailTransformation::create(-9));
  bundle->set(TemperatureTransformation::create(4));
  bundle->set(TintTransformation::create(-6));
  bundle->set(SaturationTransformation::create(5));
  bundle->set(ExposureTransformation::create(3));
  auto transformer = bundle->generate_transformer();
  // Three tables and one matrix.
  auto optimized = transformer->get_optimized_transformations();
  // Expansion, shadows and highlights stay separate; temperature, tint, saturation and exposure
  // fold into the last entry. That one is applied last and works in RGB.
  ASSERT_EQ(optimized.size(), 4u);
  EXPECT_EQ(optimized[3]->get_preferred_format(), PixelFormat::RGB);

  PixbufPtr image = all_levels_image();
  // The copy must be taken before the transform, which overwrites its input. It supplies the
  // original colours for the loop below.
  PixbufPtr reference = copy_of(image);
  transformer->transform_pixbuf(image.get());

  // The chain as written: each step through its own virtual operations, converting between RGB and HSV
  // only where the format changes. The transformer's inner loop must give the very same bytes.
  for (int y = 0; y < gdk_pixbuf_get_height(image.get()); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(image.get()); ++x) {
      auto in = ImagingTest::pixel_at(reference.get(), x, y);
      RGBAnalyticPixel rgb = RGBAnalyticPixel::init_from_quantized_components(in.r, in.g, in.b);
      HSVAnalyticPixel hsv;
      // Tells which of the two variables holds the current colour; the other one is out of date.
      // Converting only on a change of format matters, because each conversion rounds in floating
      // point and an extra round trip could change a byte.
      bool in_hsv = false;
      for (const auto& t : optimized) {
        if (t->get_preferred_format() == PixelFormat::HSV) {
          if (!in_hsv) hsv = rgb.to_hsv(), in_hsv = true;
          hsv = t->transform_pixel_hsv(hsv);
        } else {
          if (in_hsv) rgb = hsv.to_rgb(), in_hsv = false;
          rgb = t->transform_pixel_rgb(rgb);
        }
      }
      // A chain ending in an HSV step would leave its result there, while the quantized values are
      // read from RGB. This chain ends in RGB, so the colour is already in place.
      if (in_hsv) rgb = hsv.to_rgb();
      auto out = ImagingTest::pixel_at(image.get(), x, y);
      // The colour turns into bytes only here, once per pixel. Rounding to bytes between steps
      // would lose precision and break the match.
      ASSERT_EQ(out.r, rgb.quantized_red()) << x << "," << y;
      ASSERT_EQ(out.g, rgb.quantized_green()) << x << "," << y;
      ASSERT_EQ(out.b, rgb.quantized_blue()) << x << "," << y;
    }
  // A dark pixel is lifted by the shadows and the expansion.
  EXPECT_GT(ImagingTest::pixel_at(image.get(), 40, 0).r, 40);
}

TEST(PixelTransformer, ReplaceAndDetachRebuildTheChain) {
  auto exposure = ExposureTransformation::create(16);
  PixelTransformer transformer;
  transformer.attach_transformation(exposure);
  PixbufPtr image = ImagingTest::make_uniform(4, 4, {100, 100, 100});
  transformer.transform_pixbuf(image.get());
  // An exposure of 16 multiplies by 1.5, taking 100 to 150; one of -16, used below, multiplies by
  // 0.5 and gives 50.
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 0, 0).r, 150);

  auto darker = ExposureTransformation::create(-16);
  // The transformer has already run once, so whatever chain it prepared has to be rebuilt. A stale
  // one would still give 150 below.
  transformer.replace_transformation(exposure, darker);
  // Start again from a new image, because the last run changed the old one in place.
  image = ImagingTest::make_uniform(4, 4, {100, 100, 100});
  transformer.transform_pixbuf(image.get());
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 0, 0).r, 50);

  // A copy keeps its own list; detaching from the original leaves it empty.
  auto copy = transformer.copy();
  transformer.detach_transformation(darker);
  image = ImagingTest::make_uniform(4, 4, {100, 100, 100});
  transformer.transform_pixbuf(image.get());
  // With nothing attached the image is still at 100, which makes it a proper input for the copy on
  // the next line. The copy still holds the darker step and gives 50.
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 0, 0).r, 100);
  copy->transform_pixbuf(image.get());
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 0, 0).r, 50);
}

// Colours already run through one chain on a thread are never taken for another's: two
// transformers taking turns over the same colours each give what a fresh one of theirs gives.
TEST(PixelTransformer, TransformersTakingTurnsEachGiveTheirOwnColours) {
  PixelTransformer brighter, stretched;
  brighter.attach_transformation(ExposureTransformation::create(16));
  stretched.attach_transformation(ExpansionTransformation::create_from_extrema(40, 200));
  // Both transformers run over exactly the same colours, so a result remembered from one could be
  // picked up by the other if it were not tied to its chain.
  const PixbufPtr source = all_levels_image();
  auto through = [&](PixelTransformer& transformer) {
    PixbufPtr image = copy_of(source);
    transformer.transform_pixbuf(image.get());
    return pixel_bytes(image.get());
  };
  // The expected bytes come from copies made for this one use, so neither original has run before
  // the loop starts.
  const auto bright = through(*brighter.copy()), stretch = through(*stretched.copy());
  // If the two results were equal, a mix-up between the transformers could not be seen.
  ASSERT_NE(bright, stretch);
  // Several turns are needed: from the second on, each transformer comes back to colours that it
  // has handled itself and that the other has handled since.
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(through(brighter), bright) << turn;
    EXPECT_EQ(through(stretched), stretch) << turn;
  }
}

TEST(PixelTransformer, CancelledTransformStopsAfterARow) {
  // Giomm has to be initialised before its classes are used, and the cancellable is one of them.
  Gio::init();
  auto cancellable = Gio::Cancellable::create();
  // Cancelled before the work begins, so the test does not depend on timing.
  cancellable->cancel();
  PixelTransformer transformer;
  transformer.attach_transformation(SaturationTransformation::create(-16));
  PixbufPtr image = ImagingTest::make_uniform(8, 5, {240, 0, 0});
  transformer.transform_pixbuf(image.get(), cancellable);
  // Cancellation takes effect between rows, never inside one. The last pixel of the first row is
  // already grey, (240 + 0 + 0) / 3 = 80, and the later rows keep their red of 240. A cancelled
  // image is thus partly changed, and a caller has to discard it.
  EXPECT_EQ(ImagingTest::pixel_at(image.get(), 7, 0).r, 80);  // the first row is complete
  for (int y = 1; y < 5; ++y) EXPECT_EQ(ImagingTest::pixel_at(image.get(), 0, y).r, 240);
}

TEST(PixelTransformer, OtherPixbufKeepsAlphaAndItsOwnRowStride) {
  PixelTransformer transformer;
  transformer.attach_transformation(ExposureTransformation::create(-16));
  PixbufPtr source = ImagingTest::make_uniform(3, 4, {200, 100, 50}, true);
  // A destination whose rows are padded further than the source's.
  const int stride = 3 * 4 + 20;
  // A filler that no expected colour equals, so a stray write to alpha or padding shows up.
  std::vector<guchar> buffer(stride * 4, 0xAB);
  // The pixbuf only refers to these bytes and has no function to free them. The vector owns them
  // and must outlive the pixbuf, which its earlier declaration ensures.
  PixbufPtr dest = PixbufPtr::adopt(
      gdk_pixbuf_new_from_data(buffer.data(), GDK_COLORSPACE_RGB, TRUE, 8, 3, 4, stride, nullptr, nullptr));
  transformer.transform_to_other_pixbuf(source.get(), dest.get());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      const guchar* p = buffer.data() + y * stride + x * 4;
      EXPECT_EQ(p[0], 100);
      EXPECT_EQ(p[1], 50);
      EXPECT_EQ(p[2], 25);
      // The source alpha is 255, so copying it along would show here.
      EXPECT_EQ(p[3], 0xAB);  // alpha untouched
    }
    // Three pixels of four bytes end at byte 11, so 12 is the first byte of padding in the row.
    EXPECT_EQ(buffer[y * stride + 12], 0xAB);  // padding untouched
  }
  // And a destination packed tighter than the source: nothing is written past its rows.
  PixbufPtr wide = ImagingTest::make_uniform(5, 3, {200, 100, 50});  // rows padded to 16 bytes
  // Rows of 15 bytes with no padding, against 16 in the source, and not one spare byte at the end.
  std::vector<guchar> tight(15 * 3, 0);
  PixbufPtr packed = PixbufPtr::adopt(
      gdk_pixbuf_new_from_data(tight.data(), GDK_COLORSPACE_RGB, FALSE, 8, 5, 3, 15, nullptr, nullptr));
  transformer.transform_to_other_pixbuf(wide.get(), packed.get());
  // The last pixel, column 4 of row 2, starts at 2 * 15 + 4 * 3 = 42. With the source's stride it
  // would land at 44 and run past the 45 bytes of the buffer.
  EXPECT_EQ(tight[14 * 3 + 0], 100);
}

TEST(PixelTransformer, FromFloatCache) {
  PixelTransformer transformer;
  transformer.attach_transformation(ExposureTransformation::create(16));
  PixbufPtr dest = ImagingTest::make_uniform(2, 2, {0, 0, 0}, true);
  // Three floats for each of the four pixels, without alpha and without row padding, even though
  // the destination has an alpha channel. The second pixel goes outside 0 to 1 on both sides.
  std::vector<float> cache = {0.4f, 0.2f, 0.0f, 1.2f, -1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  transformer.transform_from_fp(cache, dest.get());
  auto p = ImagingTest::pixel_at(dest.get(), 0, 0);
  // The exposure multiplies by 1.5: 0.4 becomes 0.6, and 0.6 * 255 = 153. Green becomes 0.3, and
  // 76.5 ends as 76.
  EXPECT_EQ(p.r, 153);
  EXPECT_EQ(p.g, 76);
  EXPECT_EQ(p.b, 0);
  p = ImagingTest::pixel_at(dest.get(), 1, 0);
  EXPECT_EQ(p.r, 255);  // clamped into range first
  EXPECT_EQ(p.g, 0);
  // A cache too small for the destination is refused rather than overread.
  std::vector<float> small(3, 0.5f);
  // The destination needs twelve floats and gets three. Not even the one pixel they cover is
  // written: it would become about 191, but the earlier 153 stands.
  transformer.transform_from_fp(small, dest.get());
  EXPECT_EQ(ImagingTest::pixel_at(dest.get(), 0, 0).r, 153);
}

TEST(PixelTransformerDeathTest, ProgrammingErrorsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PixelTransformer transformer;
  // The second image differs from this one only in width and the third only in channel count, so
  // each call can fail only on the check it is meant for.
  PixbufPtr a = ImagingTest::make_uniform(3, 3, {1, 2, 3});
  PixbufPtr b = ImagingTest::make_uniform(4, 3, {1, 2, 3});
  PixbufPtr c = ImagingTest::make_uniform(3, 3, {1, 2, 3}, true);
  EXPECT_DEATH(transformer.transform_to_other_pixbuf(a.get(), b.get()), "must have the same width");
  EXPECT_DEATH(transformer.transform_to_other_pixbuf(a.get(), c.get()), "same number of channels");
  // The transformer is empty, so the transformation to be replaced cannot be found in it.
  EXPECT_DEATH(transformer.replace_transformation(TintTransformation::create(1), TintTransformation::create(2)),
               "old_trans is not present in transformation collection");
}

TEST(PixelTransformationBundle, IdentityStoredForm) {
  auto bundle = PixelTransformationBundle::create();
  // A bundle with nothing in it counts as identity, the same as one filled with seven identity
  // steps.
  EXPECT_TRUE(bundle->is_identity());
  bundle->set_to_identity();
  EXPECT_EQ(bundle->get_count(), 7);
  // The stored form names each step even when it does nothing. For the expansion that means the
  // full range, 0 to 255, and for the others a parameter of 0.
  PixelTransformationBundle::Entries expected = {{"expansion", "{ 0, 255 }"}, {"shadows", "0"},
                                                 {"highlights", "0"},         {"temperature", "0"},
                                                 {"tint", "0"},               {"saturation", "0"},
                                                 {"exposure", "0"}};
  EXPECT_EQ(bundle->save(), expected);
  auto loaded = PixelTransformationBundle::create();
  loaded->load(expected);
  EXPECT_TRUE(loaded->is_identity());
  auto from_empty = PixelTransformationBundle::create();
  // Missing keys are filled in with identity steps, so after a load the bundle has seven entries
  // whatever the stored data held.
  from_empty->load({});
  EXPECT_EQ(from_empty->get_count(), 7);
  EXPECT_TRUE(from_empty->is_identity());
}

TEST(PixelTransformationBundle, StoredRoundTripWhateverTheLocale) {
  // This locale writes a decimal comma, so number functions that follow the locale would save
  // "6,95652" and read "6.95652" back as 6. The assertion stops the test where the locale is not
  // installed, since it would prove nothing there.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.utf8"), nullptr);
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->set(ExpansionTransformation::create_from_extrema(12, 230));
  bundle->set(ShadowDetailTransformation::create(6.9565215f));
  bundle->set(HighlightDetailTransformation::create(-12.5f));
  bundle->set(TemperatureTransformation::create(30));  // stored clamped
  bundle->set(TintTransformation::create(-0.00001f));
  bundle->set(SaturationTransformation::create(2.25f));
  bundle->set(ExposureTransformation::create(-3));
  auto entries = bundle->save();
  EXPECT_EQ(entries["expansion"], "{ 12, 230 }");
  // Six significant digits are kept, so 6.9565215 is stored as 6.95652; the very small tint below
  // comes out in exponent form.
  EXPECT_EQ(entries["shadows"], "6.95652");
  EXPECT_EQ(entries["highlights"], "-12.5");
  // The parameter 30 lies above the upper limit of 16, and the limit is what gets stored.
  EXPECT_EQ(entries["temperature"], "16");
  EXPECT_EQ(entries["tint"], "-1e-05");
  EXPECT_EQ(entries["saturation"], "2.25");

  auto loaded = PixelTransformationBundle::create();
  loaded->load(entries);
  // The load had to happen under the comma locale, and the next save happens under the plain one;
  // the text must not differ. The setting belongs to the whole process, so it is also put back for
  // the tests that follow.
  std::setlocale(LC_NUMERIC, "C");
  // Digits are lost only in the first save. Loading the shortened text and saving it again gives
  // the same text, so repeated saves do not drift.
  EXPECT_EQ(loaded->save(), entries);
  auto expansion = std::dynamic_pointer_cast<ExpansionTransformation>(
      loaded->get_transformation(PixelTransformationType::TONE_EXPANSION));
  EXPECT_EQ(expansion->get_black_point(), 12);
  auto highlights = std::dynamic_pointer_cast<HighlightDetailTransformation>(
      loaded->get_transformation(PixelTransformationType::HIGHLIGHTS));
  EXPECT_FLOAT_EQ(highlights->get_parameter(), -12.5f);
}

// As a photo keeps it: one "adjustments" group of key-file text, written out and parsed back.
TEST(PixelTransformationBundle, StoredAsAPhotosAdjustmentsGroup) {
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->set(ExpansionTransformation::create_from_extrema(3, 250));
  bundle->set(SaturationTransformation::create(-4.5f));
  GKeyFile* out = g_key_file_new();
  for (const auto& [key, value] : bundle->save()) g_key_file_set_string(out, "adjustments", key.c_str(), value.c_str());
  // The text is a separate allocation, so the key file can be freed right after. It is freed
  // itself only after the parse below, whose failure message prints it.
  gchar* text = g_key_file_to_data(out, nullptr, nullptr);
  g_key_file_free(out);

  GKeyFile* in = g_key_file_new();
  // A length of -1 means the text ends at its terminating zero.
  ASSERT_TRUE(g_key_file_load_from_data(in, text, static_cast<gsize>(-1), G_KEY_FILE_NONE, nullptr)) << text;
  g_free(text);
  PixelTransformationBundle::Entries entries;
  gchar** keys = g_key_file_get_keys(in, "adjustments", nullptr, nullptr);
  // The key list is null when the group does not exist, so the pointer itself is tested before the
  // first key.
  for (gchar** key = keys; key && *key; ++key) {
    gchar* value = g_key_file_get_string(in, "adjustments", *key, nullptr);
    entries[*key] = value;
    g_free(value);
  }
  g_strfreev(keys);
  g_key_file_free(in);

  auto loaded = PixelTransformationBundle::create();
  loaded->load(entries);
  // Equal text shows that the braces, comma and spaces of "{ 3, 250 }" survive the key file. The
  // pixel comparison below adds that the reloaded bundle also renders the same.
  EXPECT_EQ(loaded->save(), bundle->save());
  PixbufPtr a = all_levels_image();
  PixbufPtr b = copy_of(a);
  bundle->generate_transformer()->transform_pixbuf(a.get());
  loaded->generate_transformer()->transform_pixbuf(b.get());
  EXPECT_EQ(pixel_bytes(a.get()), pixel_bytes(b.get()));
}

TEST(PixelTransformationBundle, DamagedStoredValuesReadAsNoAdjustment) {
  auto bundle = PixelTransformationBundle::create();
  // Each key gets a different kind of damage: no digits, not-a-number in several spellings, plain
  // letters, a number with a tail, and infinity.
  bundle->load({{"expansion", "-"}, {"shadows", "nan"}, {"exposure", "NaN"}, {"tint", "abc"},
                {"saturation", "3.5xyz"}, {"temperature", "inf"}, {"highlights", "-nan"}});
  auto saturation =
      std::dynamic_pointer_cast<SaturationTransformation>(bundle->get_transformation(PixelTransformationType::SATURATION));
  EXPECT_FLOAT_EQ(saturation->get_parameter(), 3.5f);  // the number up to the first character that does not fit
  auto temperature = std::dynamic_pointer_cast<TemperatureTransformation>(
      bundle->get_transformation(PixelTransformationType::TEMPERATURE));
  // Infinity counts as unreadable and gives 0. It is not pulled down to the limit of 16, as a
  // finite value that is too large would be.
  EXPECT_FLOAT_EQ(temperature->get_parameter(), 0.0f);
  // The remaining five types must read as no adjustment; for the expansion "-" that means the full
  // range.
  for (auto type : {PixelTransformationType::TONE_EXPANSION, PixelTransformationType::SHADOWS,
                    PixelTransformationType::HIGHLIGHTS, PixelTransformationType::TINT,
                    PixelTransformationType::EXPOSURE})
    EXPECT_TRUE(bundle->get_transformation(type)->is_identity()) << static_cast<int>(type);
  // Rendering with it is safe and changes only what the readable saturation asks.
  PixbufPtr image = all_levels_image();
  bundle->generate_transformer()->transform_pixbuf(image.get());
}

TEST(PixelTransformationBundle, CopiesShareButDoNotTrack) {
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->set(ExposureTransformation::create(4));
  auto copy = bundle->copy();
  // Compares pointers, not values: both bundles refer to the same transformation object. Changing
  // one in place would therefore show in both.
  EXPECT_EQ(copy->get_transformation(PixelTransformationType::TINT),
            bundle->get_transformation(PixelTransformationType::TINT));
  // A set puts a new object into the copy's own slot and leaves the shared one alone, so the first
  // bundle still has its exposure of 4.
  copy->set(ExposureTransformation::create(-7));
  auto original =
      std::dynamic_pointer_cast<ExposureTransformation>(bundle->get_transformation(PixelTransformationType::EXPOSURE));
  EXPECT_FLOAT_EQ(original->get_parameter(), 4.0f);
  // Transformations come back in the order they are applied.
  auto all = bundle->get_transformations();
  ASSERT_EQ(all.size(), 7u);
  // The numeric value of each type is also its place in the chain, from 0 to 6. Reordering the
  // enumeration would change the order in which the steps are applied.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<size_t>(all[i]->get_transformation_type()), i);

  // The copied adjustments are static, shared by the whole process, and stay set after this test.
  // A check that none are present has to come before anything that sets them.
  EXPECT_FALSE(PixelTransformationBundle::has_copied_color_adjustments());
  PixelTransformationBundle::set_copied_color_adjustments(copy);
  EXPECT_TRUE(PixelTransformationBundle::has_copied_color_adjustments());
  // The very same object comes back, not a copy of it.
  EXPECT_EQ(PixelTransformationBundle::get_copied_color_adjustments(), copy);
}

}  // namespace
