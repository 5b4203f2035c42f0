// The LibRaw wrapper on real files: a DNG made by the fixture, images of other kinds, cut-off files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "photos/raw/graw-processed-image.h"
#include "photos/raw/graw-processor.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using GRaw::Exception;

std::string temp_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

// The error the call raised; fails the test when it raised none or something else.
Glib::Error raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const Glib::Error& error) {
    // An error of another domain fails the test but is still returned, so the caller's checks run
    // too. An exception that is no Glib::Error passes through and gtest reports it.
    EXPECT_TRUE(Exception::domain().matches(error)) << error.what();
    return error;
  }
  ADD_FAILURE() << "no error raised";
  // The code -1 matches no Exception code, so a caller comparing codes fails as well.
  return Glib::Error(Exception::domain().quark(), -1, "none");
}

TEST(GRawResults, EveryFailureRaisesItsError) {
  struct Case {
    int result;
    Exception::Code code;
  } cases[] = {
      {LIBRAW_UNSPECIFIED_ERROR, Exception::UNSPECIFIED},
      {LIBRAW_FILE_UNSUPPORTED, Exception::UNSUPPORTED_FILE},
      {LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE, Exception::NONEXISTENT_IMAGE},
      {LIBRAW_OUT_OF_ORDER_CALL, Exception::OUT_OF_ORDER_CALL},
      {LIBRAW_NO_THUMBNAIL, Exception::NO_THUMBNAIL},
      {LIBRAW_UNSUPPORTED_THUMBNAIL, Exception::UNSUPPORTED_THUMBNAIL},
      {LIBRAW_UNSUFFICIENT_MEMORY, Exception::OUT_OF_MEMORY},
      {LIBRAW_DATA_ERROR, Exception::DATA_ERROR},
      {LIBRAW_IO_ERROR, Exception::IO_ERROR},
      {LIBRAW_CANCELLED_BY_CALLBACK, Exception::CANCELLED_BY_CALLBACK},
      {LIBRAW_BAD_CROP, Exception::BAD_CROP},
      // Results LibRaw added after the codes above, and numbers no release has used yet: a failure
      // never passes for success.
      {LIBRAW_INPUT_CLOSED, Exception::IO_ERROR},
      {LIBRAW_NOT_IMPLEMENTED, Exception::UNSPECIFIED},
      {LIBRAW_TOO_BIG, Exception::OUT_OF_MEMORY},
      {LIBRAW_MEMPOOL_OVERFLOW, Exception::OUT_OF_MEMORY},
      {-9, Exception::UNSPECIFIED},
      {-100014, Exception::UNSPECIFIED},
      {-2000000000, Exception::UNSPECIFIED},
  };
  // Code and full text are both compared, and the result number is printed because all rows of the
  // table share these lines.
  for (const Case& c : cases) {
    Glib::Error error = raised([&] { GRaw::throw_exception("unpack", c.result); });
    EXPECT_EQ(error.code(), c.code) << c.result;
    EXPECT_EQ(error.what(), std::string("unpack: ") + libraw_strerror(c.result)) << c.result;
  }

  // Kept out of the table because a positive result takes its text from g_strerror, not from
  // libraw_strerror. ENOENT is 2, hence the number in the message.
  Glib::Error system = raised([] { GRaw::throw_exception("open_file", ENOENT); });
  EXPECT_EQ(system.code(), Exception::SYSTEM_ERROR);
  EXPECT_EQ(system.what(), std::string("open_file: System error 2: ") + g_strerror(ENOENT));
  EXPECT_NO_THROW(GRaw::throw_exception("process", LIBRAW_SUCCESS));
}

TEST(GRawProcessor, ConfigureForRgbDisplay) {
  for (bool half_size : {true, false}) {
    GRaw::Processor processor;
    processor.configure_for_rgb_display(half_size);
    // This refers to the live block in the handle, and no file needs to be open to read it.
    const libraw_output_params_t& params = processor.get_output_params();
    EXPECT_EQ(params.half_size, half_size ? 1 : 0);
    EXPECT_FLOAT_EQ(params.bright, 1.0f);
    // Plain numbers are expected here and below instead of the enum names, so a changed enum value
    // is noticed: CLIP must stay 0, SRGB 1, FROM_SOURCE -1 and PPG 2.
    EXPECT_EQ(params.highlight, 0);
    EXPECT_EQ(params.use_auto_wb, 1);
    EXPECT_EQ(params.use_camera_wb, 1);
    EXPECT_EQ(params.use_camera_matrix, 1);
    EXPECT_EQ(params.output_color, 1);
    EXPECT_EQ(params.output_bps, 8);
    EXPECT_EQ(params.user_flip, -1);
    EXPECT_EQ(params.user_qual, 2);
    EXPECT_FLOAT_EQ(params.auto_bright_thr, 0.01f);
    EXPECT_EQ(params.no_auto_bright, 1);
    EXPECT_EQ(params.use_fuji_rotate, -1);
  }
}

TEST(GRawProcessor, DevelopsTheDngAtFullAndHalfSize) {
  const std::string path = make_dng("IMG_0001.DNG");
  // The fixture is first read by a separate command. The model "Halcam One" comes back as "One"
  // because the make is stripped from its front.
  std::string identified = Halcyra::Test::run_checked({RAW_IDENTIFY, "-s", path});
  EXPECT_EQ(identified, path + "\tHalcam\tOne\t96\t64\n");

  for (bool half_size : {false, true}) {
    // Declared outside the inner block so that it is still there when the image and then the
    // processor have been destroyed.
    PixbufPtr copy;
    {
      GRaw::Processor processor;
      processor.configure_for_rgb_display(half_size);
      processor.open_file(path);
      EXPECT_STREQ(processor.get_image_params().make, "Halcam");
      // The raw width is 96 in both rounds: half size changes the developed picture, not the
      // sensor frame.
      EXPECT_EQ(processor.get_sizes().raw_width, 96);
      processor.unpack();
      processor.process();
      std::shared_ptr<GRaw::ProcessedImage> image = processor.make_mem_image();
      int width = half_size ? 48 : 96, height = half_size ? 32 : 64;
      EXPECT_EQ(image->get_width(), width);
      EXPECT_EQ(image->get_height(), height);
      EXPECT_EQ(image->get_colors(), 3);
      EXPECT_EQ(image->get_bits(), 8);
      // That is 18432 bytes at full size and 4608 at half. The rows carry no padding, which create
      // relies on when it gives the pixbuf a row length of width * 3.
      EXPECT_EQ(image->get_data_size(), unsigned(width * height * 3));
      copy = image->get_pixbuf_copy();
    }
    // The copy outlives the image and the processor.
    ASSERT_TRUE(copy);
    EXPECT_EQ(gdk_pixbuf_get_width(copy.get()), half_size ? 48 : 96);
    EXPECT_EQ(gdk_pixbuf_get_height(copy.get()), half_size ? 32 : 64);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(copy.get()), 3);
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(copy.get()), 8);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(copy.get()));
    // A gradient, not an empty frame.
    const guint8* pixels = gdk_pixbuf_read_pixels(copy.get());
    // The offset of the last pixel, found through the pixbuf's own row length since rows may be
    // padded. At half size with 144-byte rows it is 31 * 144 + 47 * 3 = 4605, three bytes before
    // the end.
    int last = (gdk_pixbuf_get_height(copy.get()) - 1) * gdk_pixbuf_get_rowstride(copy.get()) +
               (gdk_pixbuf_get_width(copy.get()) - 1) * 3;
    // The fixture is darkest at the top left and brightest at the bottom right, so the two sums
    // must differ.
    EXPECT_NE(pixels[0] + pixels[1] + pixels[2], pixels[last] + pixels[last + 1] + pixels[last + 2]);
  }
}

TEST(GRawProcessor, FilesOfOtherKindsAreUnsupported) {
  // The first entry spells out std::pair to give the list its type. The TIFF is the closest case:
  // a DNG is a TIFF inside, so the container alone must not pass for a RAW file.
  for (auto [name, saver] : {std::pair{"photo.png", "png"}, {"photo.jpg", "jpeg"}, {"photo.tif", "tiff"}}) {
    const std::string path = make_image(name, saver);
    GRaw::Processor processor;
    Glib::Error error = raised([&] { processor.open_file(path); });
    EXPECT_EQ(error.code(), Exception::UNSUPPORTED_FILE) << name;
    EXPECT_EQ(error.what(), std::string("open_file: ") + libraw_strerror(LIBRAW_FILE_UNSUPPORTED)) << name;
  }
  GRaw::Processor processor;
  // LibRaw reports a missing file with its own I/O result instead of an errno, so the code is
  // IO_ERROR and not SYSTEM_ERROR.
  Glib::Error missing = raised([&] { processor.open_file(temp_path("missing.dng")); });
  EXPECT_EQ(missing.code(), Exception::IO_ERROR);
  EXPECT_EQ(missing.what(), std::string("open_file: ") + libraw_strerror(LIBRAW_IO_ERROR));
}

TEST(GRawProcessor, CallsOutOfOrderAreRefused) {
  const std::string path = make_dng("IMG_0002.DNG");
  GRaw::Processor processor;
  // Nothing has been opened yet.
  EXPECT_EQ(raised([&] { processor.unpack(); }).code(), Exception::OUT_OF_ORDER_CALL);
  processor.open_file(path);
  // Opened but not unpacked. The refusal leaves the file open, which is why the thumbnail call
  // after it gets as far as finding no thumbnail.
  EXPECT_EQ(raised([&] { processor.process(); }).code(), Exception::OUT_OF_ORDER_CALL);
  // The fixture has no thumbnail.
  EXPECT_EQ(raised([&] { processor.unpack_thumb(); }).code(), Exception::NO_THUMBNAIL);
  // Puts the processor back to where it started, so the first refusal must come again.
  processor.recycle();
  EXPECT_EQ(raised([&] { processor.unpack(); }).code(), Exception::OUT_OF_ORDER_CALL);
}

TEST(GRawProcessor, OpensFromMemory) {
  const std::string path = make_dng("IMG_0003.DNG");
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Declared after the bytes and so destroyed before them: LibRaw reads the buffer in place and
  // must not outlast it.
  GRaw::Processor processor;
  processor.configure_for_rgb_display(false);
  processor.open_buffer(bytes.data(), bytes.size());
  processor.unpack();
  processor.process();
  EXPECT_EQ(processor.make_mem_image()->get_width(), 96);
}

// A file cut anywhere is an error of the decoder or a picture, never a crash: in the header, in the
// tags, in the pixel rows.
TEST(GRawProcessor, CutOffFilesFailCleanly) {
  const std::string whole = make_dng("whole.dng");
  const uintmax_t size = std::filesystem::file_size(whole);
  // The pixels alone take 96 * 64 * 2 = 12288 bytes, so the last two lengths lie far beyond 400,
  // the point from which a picture is accepted as well as an error.
  for (uintmax_t length : {uintmax_t(0), uintmax_t(7), uintmax_t(100), uintmax_t(400), size / 2, size - 1}) {
    const std::string path = temp_path("cut-" + std::to_string(length) + ".dng");
    // copy_file throws when the target exists, so the length in the name keeps the rounds apart.
    // The cut is made in the copy, leaving the whole file for the next round.
    std::filesystem::copy_file(whole, path);
    std::filesystem::resize_file(path, length);
    bool failed = false;
    try {
      GRaw::Processor processor;
      processor.configure_for_rgb_display(false);
      processor.open_file(path);
      processor.unpack();
      processor.process();
      // Copying reads the image row by row, so a frame larger than its data would be noticed here
      // in a sanitizer build.
      processor.make_mem_image()->get_pixbuf_copy();
    } catch (const Glib::Error& error) {
      // Failing is allowed at any step, but the error must belong to this domain.
      EXPECT_TRUE(Exception::domain().matches(error)) << length << ": " << error.what();
      failed = true;
    }
    // Without its header or tags the file is nothing LibRaw knows.
    if (length < 400) {
      EXPECT_TRUE(failed) << length;
    }
  }
}

// Every image is given back to LibRaw: the decoding cases above run again in a child with leak
// detection on. (Only meaningful in a sanitizer build; elsewhere the child just runs them.)
TEST(GRawProcessor, NothingLeaks) {
  // The child's filter already excludes this test; the variable is a second stop against the child
  // starting children of its own.
  if (getenv("GRAW_LEAK_CHILD")) GTEST_SKIP() << "inside the child";
  // A new process is needed because the sanitizer reads its options at startup. The link to the
  // running program is resolved here, since in the child /proc/self would first mean env itself.
  Halcyra::Test::CommandResult result =
      Halcyra::Test::run_command({"env", "GRAW_LEAK_CHILD=1", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1",
                                  std::filesystem::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=GRawProcessor.*:-GRawProcessor.NothingLeaks"});
  // The status covers failed tests as well as leaks, so the child's output is printed to tell
  // which it was.
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.err.find("LeakSanitizer"), std::string::npos) << result.err;
}

}  // namespace
