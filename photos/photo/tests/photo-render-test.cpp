// Drawing photos from real files made by ImageMagick: the untouched picture with every orientation,
// the sizes and pixels of edits, and the lifetime of the kept full-size picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "photos/formats/photo-file-adapter.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;
using Halcyra::Test::run_command;

// Adds what rendering needs to the library fixture: a clock moved by hand, a known budget for kept
// pictures and real image files. Clock and budget are static in Photo and shared by its objects,
// so both are set anew for each test before it loads a photo.
class PhotoRender : public PhotoRecord {
 protected:
  void SetUp() override {
    PhotoRecord::SetUp();
    clock = std::make_shared<ManualClock>();
    Photo::set_clock(clock);
    // 512 MiB is far more than these small pictures take, so pictures are dropped for space only
    // in the test that lowers the budget to 9,600 bytes.
    Photo::set_prefetch_budget(size_t(512) << 20);
  }
  void TearDown() override {
    // Withdrawn while the library is still open, in the reverse order of SetUp.
    Photo::set_clock(nullptr);
    PhotoRecord::TearDown();
  }

  // A stored photo of a file made by `convert` with `args`, as an untouched import would record it.
  std::shared_ptr<TestPhoto> photo_of(const std::string& name, std::vector<std::string> args, int w, int h,
                                      Orientation orientation = Orientation::TOP_LEFT,
                                      PhotoFileFormat format = PhotoFileFormat::JFIF) {
    std::string path = dir + "/" + name;
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    run_checked(argv);
    // The row takes its size and orientation from the arguments; nothing is read back from the
    // file. So w and h must be the size that convert really produces.
    return load(file_row(name, Dimensions(w, h), orientation, format));
  }

  std::string save(const PixbufPtr& picture, const std::string& name) {
    std::string path = dir + "/" + name;
    GError* error = nullptr;
    // PNG is lossless, so a later comparison sees differences of the render only. A failed save
    // fails the test but still returns the path.
    EXPECT_TRUE(gdk_pixbuf_save(picture.get(), path.c_str(), "png", &error, nullptr));
    if (error) g_error_free(error);
    return path;
  }

  // The number of pixels that differ by more than `fuzz`.
  static std::string differing(const std::string& a, const std::string& b, const std::string& fuzz = "3%") {
    // ImageMagick's compare prints the count to stderr and exits with 1 when the pictures differ,
    // so stderr is the result and a nonzero exit is an ordinary answer. The count stays text: "0"
    // means no pixel beyond the fuzz.
    auto result = run_command({"compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"});
    return result.err;
  }

  std::shared_ptr<ManualClock> clock;
};

// A vertical colour gradient multiplied by a grey one turned on its side leaves no symmetry, so
// each of the eight orientations gives a different picture. The turned gradient is 40x60; the
// exclamation mark forces it back to 60x40 regardless of proportions.
const std::vector<std::string> picture{"-size", "60x40", "gradient:red-blue", "(", "-size", "60x40",
                                       "gradient:", "-rotate", "90", "-resize", "60x40!", ")",
                                       "-compose", "multiply", "-composite", "-quality", "100"};

std::string orientation_to_exif_name(int o) {
  const char* names[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  // Indexed by the EXIF value itself, 1 to 8; the empty name at 0 only fills the place before the
  // first.
  return names[o];
}

TEST_F(PhotoRender, UntouchedPhotoIsTheFilesPicturesWithEachOrientation) {
  for (int o = 1; o <= 8; o++) {
    SCOPED_TRACE(o);
    std::string file = dir + "/o" + std::to_string(o) + ".jpg";
    // The row holds orientation o at once and the file is tagged with the same value below. Both
    // must agree before the comparison: convert turns the expected picture by the file's tag.
    auto photo = photo_of("o" + std::to_string(o) + ".jpg", picture, 60, 40, static_cast<Orientation>(o));
    run_checked({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(o), "-overwrite_original", file});
    // Stops if the tag did not take, since the expected picture would then stay unturned and the
    // comparison would mean nothing.
    ASSERT_EQ(run_checked({"identify", "-format", "%[orientation]", file}), orientation_to_exif_name(o));
    std::string expected = dir + "/expected" + std::to_string(o) + ".png";
    run_checked({"convert", file, "-auto-orient", expected});
    PixbufPtr rendered = photo->get_pixbuf(Scaling::for_original());
    // Orientations 5 to 8 include a quarter turn and swap the sides: 60x40 becomes 40x60.
    EXPECT_EQ(Dimensions::for_pixbuf(rendered.get()), o >= 5 ? Dimensions(40, 60) : Dimensions(60, 40));
    EXPECT_EQ(differing(save(rendered, "r" + std::to_string(o) + ".png"), expected), "0");
  }
}

TEST_F(PhotoRender, EditsRenderAtTheSizesTheyGive) {
  auto photo = photo_of("edit.jpg", {"-size", "400x300", "gradient:white-black"}, 400, 300, Orientation::RIGHT_TOP);
  auto size_of = [&](const Scaling& scaling, unsigned exceptions = PHOTO_EXCEPTION_NONE) {
    return Dimensions::for_pixbuf(photo->get_pixbuf_with_options(scaling, exceptions).get());
  };
  // RIGHT_TOP shows the 400x300 file as 300x400; fitting that into 100 scales it by a quarter, to
  // 75x100.
  EXPECT_EQ(size_of(Scaling::for_best_fit(100, false)), Dimensions(75, 100));
  EXPECT_EQ(size_of(Scaling::for_original()), Dimensions(300, 400));
  // With every edit excepted the orientation is left out too, which gives the size in the file.
  EXPECT_EQ(size_of(Scaling::for_original(), PHOTO_EXCEPTION_ALL), Dimensions(400, 300));

  photo->set_orientation(Orientation::TOP_LEFT);
  // Box edges are inclusive and in the coordinates of the picture as shown, hence the upright
  // orientation first. Clamped to columns 350 to 399 and rows 250 to 299, the box keeps 50 of
  // each.
  photo->set_crop(Box(350, 250, 450, 350));  // 50 past the right and bottom edges
  EXPECT_EQ(size_of(Scaling::for_original()), Dimensions(50, 50));
  photo->set_straighten(10);
  Dimensions expected = photo->get_dimensions();
  EXPECT_EQ(size_of(Scaling::for_original()), expected);
  photo->remove_all_transformations();
  // Removing the edits also brought back RIGHT_TOP from the file, so the picture is set upright
  // again before it is straightened without a crop.
  photo->set_orientation(Orientation::TOP_LEFT);
  photo->set_straighten(10);
  EXPECT_EQ(size_of(Scaling::for_original()), photo->get_dimensions());
  // A reduced render of the straightened picture has the reduced size too.
  Dimensions small = Scaling::for_best_fit(128, false).get_scaled_dimensions(photo->get_dimensions());
  // Without the kept full-size picture the next render has to start from the file, which puts the
  // reduced path to the test instead of a scaled copy of the earlier render.
  photo->discard_prefetched(true);
  EXPECT_EQ(size_of(Scaling::for_best_fit(128, false)), small);
}

TEST_F(PhotoRender, UneditedPicturesDecodeAtTheScaleTheirViewNeeds) {
  auto photo = photo_of("whole.jpg", {"-size", "400x300", "gradient:white-black"}, 400, 300, Orientation::RIGHT_TOP);
  auto master = [&](const Scaling& scaling, bool rotate) {
    return Dimensions::for_pixbuf(photo->get_master_pixbuf(scaling, rotate).get());
  };
  EXPECT_EQ(master(Scaling::for_best_fit(100, false), true), Dimensions(75, 100));
  // Without the rotation the same scale applies to the picture as it lies in the file: 400x300 by
  // a quarter is 100x75.
  EXPECT_EQ(master(Scaling::for_best_fit(100, false), false), Dimensions(100, 75));
  EXPECT_EQ(master(Scaling::for_best_fit(1000, true), false), Dimensions(400, 300));  // never beyond the file

  // With a crop the whole picture comes at the crop's scale: the crop shown at 100 is half of it.
  photo->set_orientation(Orientation::TOP_LEFT);
  // Columns 0 to 199 and rows 0 to 149 make a crop of 200x150. Shown at 100x75 its scale is a
  // half, so the whole 400x300 comes at 200x150.
  photo->set_crop(Box(0, 0, 199, 149));
  EXPECT_EQ(master(Scaling::for_best_fit(100, false), false), Dimensions(200, 150));
  EXPECT_EQ(Dimensions::for_pixbuf(photo->get_unmodified_pixbuf(Scaling::for_best_fit(100, false), false).get()),
            Dimensions(200, 150));
}

TEST_F(PhotoRender, RedeyeAndColourChangeThePixels) {
  // A PNG keeps the colour exactly, so the pixels can be compared with the numbers given here.
  auto photo = photo_of("red.png", {"-size", "30x30", "xc:#ff4020"}, 30, 30, Orientation::TOP_LEFT,
                        PhotoFileFormat::PNG);
  // The area reaches past the top left corner, to -5, and must be cut there. To the right it ends
  // before column 5 + 10 = 15.
  photo->add_redeye_instance({5, 5}, 10);
  photo->add_redeye_instance({500, 500}, 3);  // outside: changes nothing
  PixbufPtr picture = photo->get_pixbuf(Scaling::for_original());
  auto red_at = [&](int x, int y) {
    // Rows may be padded, so a pixel is found by rowstride and channel count and not by the width.
    // The first byte of a pixel is its red.
    return gdk_pixbuf_get_pixels(picture.get())[y * gdk_pixbuf_get_rowstride(picture.get()) +
                                                x * gdk_pixbuf_get_n_channels(picture.get())];
  };
  // Corrected red is the mean of the pixel's green and blue: (64 + 32) / 2 = 48, down from 255.
  EXPECT_EQ(red_at(0, 0), (0x40 + 0x20) / 2);
  EXPECT_EQ(red_at(14, 0), (0x40 + 0x20) / 2);
  EXPECT_EQ(red_at(15, 0), 0xff);
  EXPECT_EQ(red_at(29, 29), 0xff);

  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->load({{"exposure", "0.8"}});
  photo->set_color_adjustments(*bundle);
  PixbufPtr adjusted = photo->get_pixbuf(Scaling::for_original());
  // The last pixel lies outside the red-eye area, so only the exposure can have changed it.
  guchar* p = gdk_pixbuf_get_pixels(adjusted.get()) + 29 * gdk_pixbuf_get_rowstride(adjusted.get()) +
              29 * gdk_pixbuf_get_n_channels(adjusted.get());
  EXPECT_GT(p[1], 0x40);  // brighter green
  PixbufPtr plain = photo->get_pixbuf_with_options(Scaling::for_original(), PHOTO_EXCEPTION_ALL);
  // Pixel (0, 0) was corrected above and is plain red here, so the edits left no mark on the
  // picture they start from.
  EXPECT_EQ(gdk_pixbuf_get_pixels(plain.get())[0], 0xff);
}

TEST_F(PhotoRender, KeptPictureIsDroppedAfterThreeMinutesWithoutARender) {
  auto photo = photo_of("kept.jpg", picture, 60, 40);
  photo->get_pixbuf(Scaling::for_original());
  EXPECT_TRUE(photo->has_prefetched());
  // Times are in milliseconds and the limit is 180,000. The second render at 179,000 starts a new
  // wait, so at 358,000 the picture still has 1,000 left, and the last 5,000 run past it.
  clock->advance(179'000);
  photo->get_pixbuf(Scaling::for_original());  // restarts the wait
  clock->advance(179'000);
  EXPECT_TRUE(photo->has_prefetched());
  clock->advance(5'000);
  EXPECT_FALSE(photo->has_prefetched());
  EXPECT_EQ(clock->get_timer_count(), 0);
  EXPECT_EQ(Photo::get_prefetched_bytes(), 0u);

  photo->get_pixbuf(Scaling::for_original());
  // An explicit discard must take the timer along with the picture, or it would fire later for a
  // picture already gone.
  EXPECT_FALSE(photo->discard_prefetched(true));
  EXPECT_FALSE(photo->has_prefetched());
  EXPECT_EQ(clock->get_timer_count(), 0);
}

TEST_F(PhotoRender, KeptPicturesShareOneBudgetAndSmallRendersKeepNone) {
  auto a = photo_of("a.jpg", picture, 60, 40), b = photo_of("b.jpg", picture, 60, 40);
  a->get_pixbuf(Scaling::for_best_fit(16, false));
  EXPECT_FALSE(a->has_prefetched());

  // The budget of 9,600 bytes holds one 60x40 picture. Two need at least 14,400 even at three
  // bytes a pixel, so keeping b's pushes out a's.
  Photo::set_prefetch_budget(60 * 40 * 4);
  a->get_pixbuf(Scaling::for_original());
  b->get_pixbuf(Scaling::for_original());
  EXPECT_FALSE(a->has_prefetched());
  EXPECT_TRUE(b->has_prefetched());
  EXPECT_LE(Photo::get_prefetched_bytes(), size_t(60 * 40 * 4));
}

// A photo's first picture read ahead, at the decoder's own reduction for a window at least as large,
// is what the page's render then shows, pixel for pixel as a render of its own read, and the render
// takes it without the file: also once the file's header has been read again, as the first look at
// a photo does.
TEST_F(PhotoRender, APictureReadAheadIsTheOneTheRenderWouldRead) {
  // Noise makes a picture decoded at another reduction differ in its bytes, where a smooth
  // gradient might hide it. The fixed seed makes the noise repeatable.
  const std::vector<std::string> grain{"-size", "800x600", "gradient:red-blue", "-seed",    "7", "-attenuate",
                                       "0.3",   "+noise",  "Gaussian",          "-quality", "90"};
  auto plain = photo_of("plain.jpg", grain, 800, 600);
  // A byte copy, so that both photos decode the same data and may be compared exactly.
  ASSERT_EQ(std::system(("cp " + dir + "/plain.jpg " + dir + "/ahead.jpg").c_str()), 0);
  auto ahead = load(file_row("ahead.jpg", Dimensions(800, 600), Orientation::TOP_LEFT));
  // The file fits 300x250 at min(300/800, 250/600) = 0.375, which gives 300x225.
  const Scaling shown = Scaling::for_widget(Dimensions(300, 250), false);
  PixbufPtr expected = plain->get_pixbuf(shown);
  ASSERT_TRUE(expected);
  ASSERT_EQ(Dimensions::for_pixbuf(expected.get()), Dimensions(300, 225))
      << "decoded at once at the size shown";

  // The wider window needs 380x285. That and 300x225 both lie between a quarter of the file,
  // 200x150, and its half, 400x300, so one halved decode is large enough for either.
  ahead->read_ahead(Scaling::for_widget(Dimensions(380, 300), false));
  auto state = ahead->prepare_for_reimport_master();
  ASSERT_TRUE(state);
  ahead->finish_reimport_master(state);
  const std::string path = dir + "/ahead.jpg", away = dir + "/away.jpg";
  // With the file moved away a render that tried to read it would throw, so success proves that
  // the picture read ahead was used.
  ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
  PixbufPtr rendered = ahead->get_pixbuf(shown);
  ASSERT_TRUE(rendered);
  ASSERT_EQ(Dimensions::for_pixbuf(rendered.get()), Dimensions(300, 225));
  const int stride = gdk_pixbuf_get_rowstride(expected.get()),
            row = 300 * gdk_pixbuf_get_n_channels(expected.get());
  // Compared row by row over the 900 bytes of three channels, or 1,200 of four, because the
  // strides may differ and padding bytes carry no meaning.
  for (int y = 0; y < 225; ++y)
    ASSERT_EQ(std::memcmp(gdk_pixbuf_read_pixels(rendered.get()) +
                              size_t(y) * gdk_pixbuf_get_rowstride(rendered.get()),
                          gdk_pixbuf_read_pixels(expected.get()) + size_t(y) * stride, size_t(row)),
              0)
        << "row " << y;
  // This window needs 500x375, more than the picture read ahead can give without enlarging it.
  EXPECT_THROW(ahead->get_pixbuf(Scaling::for_widget(Dimensions(500, 400), false)), Glib::Error)
      << "a render larger than the read ahead reads the file";

  // A file changed since the read is read again.
  ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0);
  ahead->read_ahead(Scaling::for_widget(Dimensions(380, 300), false));
  // The file is overwritten after the read ahead, so the picture in memory is now out of date.
  // Showing it would give the noisy red and blue instead of this flat green.
  run_checked({"convert", "-size", "800x600", "xc:#20c040", "-quality", "90", path});
  state = ahead->prepare_for_reimport_master();
  ASSERT_TRUE(state);
  ahead->finish_reimport_master(state);
  PixbufPtr changed = ahead->get_pixbuf(shown);
  const guchar* centre = gdk_pixbuf_read_pixels(changed.get()) +
                         size_t(112) * gdk_pixbuf_get_rowstride(changed.get()) +
                         size_t(150) * gdk_pixbuf_get_n_channels(changed.get());
  // The tolerance of 4 allows for the loss in JPEG coding.
  EXPECT_NEAR(centre[0], 0x20, 4);
  EXPECT_NEAR(centre[1], 0xc0, 4);
  EXPECT_NEAR(centre[2], 0x40, 4);
}

}  // namespace
