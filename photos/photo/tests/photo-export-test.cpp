// Export over real JPEG files checked with cmp and exiftool, and the editable copy an outside editor
// works on: its name, its making, and the watch that takes the editor's saves over.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "photos/formats/tests/outside-readers.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;
using Halcyra::Test::run_command;

class PhotoExport : public PhotoRecord {
 protected:
  void SetUp() override {
    PhotoRecord::SetUp();
    clock = std::make_shared<ManualClock>();
    Photo::set_clock(clock);
  }
  void TearDown() override {
    Photo::set_clock(nullptr);
    PhotoRecord::TearDown();
  }

  // A 64×48 JPEG with EXIF (a camera and a date) and an embedded thumbnail.
  std::string jpeg(const std::string& name, const std::string& size = "64x48") {
    std::string path = dir + "/" + name;
    run_checked({"convert", "-size", size, "gradient:red-blue", path});
    std::string thumb = dir + "/thumb-" + name;
    run_checked({"convert", "-size", "16x12", "xc:green", thumb});
    run_checked({"exiftool", "-q", "-overwrite_original", "-Make=Lens", "-DateTimeOriginal=2021:05:04 10:20:30",
                 "-ThumbnailImage<=" + thumb, path});
    std::remove(thumb.c_str());
    return path;
  }

  std::shared_ptr<TestPhoto> photo_of(const std::string& name) {
    jpeg(name);
    auto photo = load(file_row(name, Dimensions(64, 48), Orientation::TOP_LEFT));
    // The exposure time the import would have taken from the file.
    photo->set_exposure_time(photo->get_master_metadata()->get_exposure_date_time()->get_timestamp());
    return photo;
  }

  static std::string tag(const std::string& path, const std::string& name) {
    auto out = run_checked({"exiftool", "-s3", "-n", "-" + name, path});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static int count(const TestPhoto& photo, const std::string& alteration) {
    int n = 0;
    for (auto& a : photo.announced) n += a.alteration.find(alteration) != std::string::npos;
    return n;
  }

  std::shared_ptr<ManualClock> clock;
};

TEST_F(PhotoExport, UnchangedJpegIsCopiedByteForByteUnlessMetadataIsLeftOut) {
  auto photo = photo_of("plain.jpg");
  auto target = Gio::File::create_for_path(dir + "/out.jpg");
  auto written = photo->export_to(target, Scaling::for_original(), JpegQuality::HIGH, PhotoFileFormat::JFIF, false, true);
  EXPECT_EQ(written->get_path(), target->get_path());
  EXPECT_EQ(run_command({"cmp", dir + "/plain.jpg", target->get_path()}).exit_status, 0);

  auto bare = Gio::File::create_for_path(dir + "/bare.jpg");
  photo->export_to(bare, Scaling::for_original(), JpegQuality::HIGH, PhotoFileFormat::JFIF, false, false);
  EXPECT_EQ(tag(bare->get_path(), "Make"), "");
  EXPECT_EQ(tag(dir + "/plain.jpg", "Make"), "Lens");
}

TEST_F(PhotoExport, TurnedJpegCopyCarriesTheNewOrientationAndNoThumbnail) {
  auto photo = photo_of("turned.jpg");
  ASSERT_EQ(tag(dir + "/turned.jpg", "ThumbnailLength").empty(), false);
  photo->rotate(Rotation::CLOCKWISE);
  auto target = Gio::File::create_for_path(dir + "/out.jpg");
  photo->export_to(target, Scaling::for_original(), JpegQuality::HIGH, PhotoFileFormat::JFIF, false, true);

  std::string out = target->get_path();
  EXPECT_EQ(tag(out, "Orientation"), "6");
  // The size of the pixels stored, which the turn in the tag leaves as they were.
  EXPECT_EQ(tag(out, "ExifImageWidth"), "64");
  EXPECT_EQ(tag(out, "ExifImageHeight"), "48");
  EXPECT_EQ(tag(out, "Software"), "Photos 0.2");
  EXPECT_EQ(tag(out, "ThumbnailLength"), "");
  EXPECT_EQ(tag(out, "Make"), "Lens");
  // The picture itself is untouched.
  EXPECT_EQ(tag(out, "ImageWidth"), "64");
}

// A turned JPEG exported scaled: a JPEG keeps its pixels as stored with the turn in its tag, a PNG
// (whose readers ignore that tag) has its pixels turned; both name the size of the pixels written.
TEST_F(PhotoExport, TurnedScaledExportsNameThePixelsTheyHold) {
  auto photo = photo_of("wide.jpg");
  photo->rotate(Rotation::CLOCKWISE);
  const Scaling half = Scaling::for_constraint(ScaleConstraint::DIMENSIONS, 32, false);
  const struct {
    const char* name;
    PhotoFileFormat format;
    const char *orientation, *pixels;
  } cases[] = {{"out.jpg", PhotoFileFormat::JFIF, "6", "32x24"}, {"out.png", PhotoFileFormat::PNG, "1", "24x32"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + c.name;
    photo->export_to(Gio::File::create_for_path(out), half, JpegQuality::HIGH, c.format, false, true);
    EXPECT_EQ(run_checked({"identify", "-format", "%wx%h", out}), c.pixels);
    const std::string orientation = tag(out, "Orientation");
    EXPECT_EQ(orientation.empty() ? "1" : orientation, c.orientation);
    EXPECT_EQ(tag(out, "ExifImageWidth") + "x" + tag(out, "ExifImageHeight"), c.pixels);
    EXPECT_EQ(tag(out, "XMP-exif:ExifImageWidth") + "x" + tag(out, "XMP-exif:ExifImageHeight"), c.pixels);
  }
}

// The mean difference per byte of two pictures of one size.
double mean_difference(GdkPixbuf* a, GdkPixbuf* b) {
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a), na = gdk_pixbuf_get_n_channels(a),
            nb = gdk_pixbuf_get_n_channels(b);
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(gdk_pixbuf_read_pixels(a)[y * gdk_pixbuf_get_rowstride(a) + x * na + c]) -
                        int(gdk_pixbuf_read_pixels(b)[y * gdk_pixbuf_get_rowstride(b) + x * nb + c]));
  return sum / (3.0 * w * h);
}

// A JPEG whose colours alone change, exported as a JPEG at full size, is written a band of rows at a
// time: it holds the photo as shown, in colour or grey, and a damaged file raises instead of being
// written with the gaps the decoder would fill.
TEST_F(PhotoExport, ColourAdjustedJpegsAreWrittenAsShown) {
  for (const char* colours : {"colour", "grey"}) {
    SCOPED_TRACE(colours);
    const std::string name = std::string(colours) + ".jpg";
    run_checked({"convert", "-size", "300x200", "plasma:", "-blur", "0x2",
                 std::string(colours) == "grey" ? "-colorspace" : "-quality",
                 std::string(colours) == "grey" ? "Gray" : "92", dir + "/" + name});
    auto photo = load(file_row(name, Dimensions(300, 200), Orientation::TOP_LEFT));
    photo->rotate(Rotation::CLOCKWISE);
    auto bundle = PixelTransformationBundle::create();
    bundle->set_to_identity();
    bundle->load({{"exposure", "0.6"}, {"saturation", "0.4"}});
    photo->set_color_adjustments(*bundle);
    const std::string out = dir + "/out-" + name;
    photo->export_to(Gio::File::create_for_path(out), Scaling::for_original(), JpegQuality::MAXIMUM,
                     PhotoFileFormat::JFIF, false, true);
    EXPECT_EQ(tag(out, "Orientation"), "6");
    EXPECT_EQ(tag(out, "ExifImageWidth") + "x" + tag(out, "ExifImageHeight"), "300x200");
    PixbufPtr written = PixbufPtr::adopt(gdk_pixbuf_new_from_file(out.c_str(), nullptr));
    ASSERT_TRUE(written);
    PixbufPtr shown = photo->get_pixbuf_with_options(Scaling::for_original(), PHOTO_EXCEPTION_ORIENTATION);
    ASSERT_EQ(Dimensions::for_pixbuf(written.get()), Dimensions::for_pixbuf(shown.get()));
    EXPECT_LT(mean_difference(written.get(), shown.get()), 1.5);
  }

  const std::string whole = contents(dir + "/colour.jpg");
  std::ofstream(dir + "/cut.jpg", std::ios::binary) << whole.substr(0, whole.size() / 2);
  auto cut = load(file_row("cut.jpg", Dimensions(300, 200), Orientation::TOP_LEFT));
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->load({{"exposure", "0.6"}});
  cut->set_color_adjustments(*bundle);
  EXPECT_THROW(cut->export_to(Gio::File::create_for_path(dir + "/out-cut.jpg"), Scaling::for_original(),
                              JpegQuality::HIGH, PhotoFileFormat::JFIF, false, true),
               Glib::Error);
}

TEST_F(PhotoExport, RenamedCopyNeverReplacesAFileTheCallerDidNotName) {
  auto photo = photo_of("renamed.jpg");
  std::string existing = dir + "/picture.jpg";
  std::ofstream(existing) << "keep me";
  auto written = photo->export_to(Gio::File::create_for_path(dir + "/picture.png"), Scaling::for_original(),
                                  JpegQuality::HIGH, PhotoFileFormat::JFIF, false, true);
  EXPECT_EQ(written->get_basename(), "picture_1.jpg");
  EXPECT_EQ(contents(existing), "keep me");
  EXPECT_EQ(run_command({"cmp", dir + "/renamed.jpg", written->get_path()}).exit_status, 0);

  // Without a clash the converted name is the one written.
  auto free = photo->export_to(Gio::File::create_for_path(dir + "/other.png"), Scaling::for_original(),
                               JpegQuality::HIGH, PhotoFileFormat::JFIF, false, true);
  EXPECT_EQ(free->get_basename(), "other.jpg");
}

TEST_F(PhotoExport, EditableCopyIsNamedBesideTheSourceAndTakesTheEdits) {
  auto photo = photo_of("IMG_1.jpg");
  photo->set_crop(Box(0, 0, 31, 23));
  auto file = photo->get_modified_file();
  EXPECT_EQ(file->get_path(), dir + "/IMG_1_modified.jpg");
  EXPECT_FALSE(photo->has_transformations());
  ASSERT_TRUE(photo->has_editable());
  EXPECT_EQ(photo->get_file()->get_path(), file->get_path());
  EXPECT_EQ(tag(file->get_path(), "ImageWidth"), "32");
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  ASSERT_TRUE(stored->editable_id.is_valid());
  EXPECT_EQ(BackingPhotoTable::get_instance()->fetch(stored->editable_id)->filepath, file->get_path());

  // Asked again without new edits: the same copy, not written again.
  std::ofstream(file->get_path(), std::ios::app) << "";
  auto before = contents(file->get_path());
  EXPECT_EQ(photo->get_modified_file()->get_path(), file->get_path());
  EXPECT_EQ(contents(file->get_path()), before);

  // A second photo of the same name elsewhere in the folder gets the next free name.
  jpeg("IMG_2.jpg");
  std::ofstream(dir + "/IMG_2_modified.jpg") << "taken";
  auto other = load(file_row("IMG_2.jpg", Dimensions(64, 48), Orientation::TOP_LEFT));
  other->set_crop(Box(0, 0, 20, 20));
  EXPECT_EQ(other->get_modified_file()->get_basename(), "IMG_2_modified_1.jpg");
  EXPECT_EQ(contents(dir + "/IMG_2_modified.jpg"), "taken");
}

// A turned TIFF of three pages written anew at its size (the copy an outside editor is given) keeps
// its other pages behind the first; written smaller, or as a JPEG, it is its first page alone, with
// no page of its source's left as tags. Each is read without a word by every reader.
TEST_F(PhotoExport, ATiffOfSeveralPagesIsWrittenWholeOrAsItsFirstPageAndReadsCleanly) {
  run_checked({"convert", "-size", "30x20", "xc:red", "xc:lime", "xc:blue", "-depth", "8", "-compress", "lzw",
               dir + "/three.tif"});
  auto photo = load(file_row("three.tif", Dimensions(30, 20), Orientation::TOP_LEFT, PhotoFileFormat::TIFF));
  photo->rotate(Rotation::CLOCKWISE);
  const Scaling half = Scaling::for_constraint(ScaleConstraint::DIMENSIONS, 15, false);
  // Each file written with the pages it holds.
  std::vector<std::pair<std::string, std::string>> written;
  for (const auto& [name, format] : {std::pair{"small.tif", PhotoFileFormat::TIFF}, {"small.jpg", PhotoFileFormat::JFIF}}) {
    const std::string out = dir + "/" + name;
    photo->export_to(Gio::File::create_for_path(out), half, JpegQuality::HIGH, format, false, true);
    written.emplace_back(out, "10x15 ");
  }
  written.emplace_back(photo->get_modified_file()->get_path(), "20x30 30x20 30x20 ");
  EXPECT_EQ(written.back().first, dir + "/three_modified.tif");
  for (const auto& [out, pages] : written) {
    SCOPED_TRACE(out);
    EXPECT_EQ(run_checked({"identify", "-format", "%wx%h ", out}), pages);
    PhotosTest::expect_read_cleanly(out);
    const std::string warnings = run_checked({"exiftool", "-validate", "-warning", "-a", out});
    EXPECT_EQ(warnings.find("StripOffsets"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("IFD1"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("IFD2"), std::string::npos) << warnings;
  }
}

// An editor that saves several times in a row leads to one re-read, a second after the last save.
TEST_F(PhotoExport, BurstOfSavesByAnOutsideEditorIsReadOnce) {
  auto photo = photo_of("burst.jpg");
  photo->set_crop(Box(0, 0, 40, 30));
  auto file = photo->get_modified_file();
  photo->announced.clear();

  const std::vector<std::string> sizes{"30x20", "50x30", "44x22"};
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string next = dir + "/save" + std::to_string(i) + ".jpg";
    run_checked({"convert", "-size", sizes[i], "xc:orange", next});
    auto data = contents(next);
    {
      std::ofstream out(file->get_path(), std::ios::binary | std::ios::trunc);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    // The watch's timer is armed a second ahead of the time the save was seen.
    uint64_t due = clock->now_ms() + 1000;
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return clock->next_due() == due; }));
    if (i + 1 < sizes.size()) clock->advance(600);
  }
  EXPECT_EQ(count(*photo, "image:editable"), 0);
  clock->advance(999);
  EXPECT_EQ(count(*photo, "image:editable"), 0);
  clock->advance(1);
  EXPECT_EQ(count(*photo, "image:editable"), 1);
  auto editable = photo->get_editable_photo_row();
  ASSERT_TRUE(editable);
  EXPECT_EQ(editable->dim, Dimensions(44, 22));
  EXPECT_EQ(photo->get_dimensions(), Dimensions(44, 22));
  EXPECT_EQ(BackingPhotoTable::get_instance()->fetch(editable->id)->dim, Dimensions(44, 22));
}

TEST_F(PhotoExport, LaunchingAnEditor) {
  auto file = Gio::File::create_for_path(dir + "/x.jpg");
  EXPECT_FALSE(Photo::launch_editor(file, ""));
  EXPECT_FALSE(Photo::launch_editor(file, "   "));
  std::string marker = dir + "/launched";
  // Wakes the loop when the started program writes.
  auto watch = Gio::File::create_for_path(marker)->monitor_file();
  EXPECT_TRUE(Photo::launch_editor(file, "sh -c 'echo \"$0\" > " + marker + "'"));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return contents(marker).find('\n') != std::string::npos; }));
  EXPECT_EQ(contents(marker), file->get_path() + "\n");
}

}  // namespace
