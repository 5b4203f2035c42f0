// A turn saved over the user's file keeps what the file held beyond the one 8-bit picture shown: a
// TIFF's other pages, its page number, its grey and its palette, a PNG's texts, the file's extended
// attributes and owner, and every file its validity; what cannot be kept (a depth of 16 bits, CMYK or
// L*a*b* colour) and a file the user may not write are asked about before anything is written, with a
// copy offered. Every file is read with the outside tools: exiftool's validation, ImageMagick's
// identify, convert and compare, libtiff's tiffinfo, getfattr and stat.
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>

#include "photos/direct/tests/direct-program-fixture.h"
#include "photos/formats/tests/outside-readers.h"

namespace {

using namespace DirectTest;
using Halcyra::Test::run_checked;
using Halcyra::Test::run_command;

std::string md5_of(const std::string& path) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, read_file(path).data(), gssize(read_file(path).size()));
  std::string text = sum;
  g_free(sum);
  return text;
}

// The colour of a page's middle pixel, as "r,g,b".
std::string colour_of(const std::string& page) {
  std::string out = run_checked({"convert", page, "-gravity", "center", "-crop", "1x1+0+0", "-depth", "8",
                                 "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"});
  return out;
}

// How many pixels of two pictures differ.
std::string pixels_apart(const std::string& a, const std::string& b) {
  return run_command({"compare", "-metric", "AE", a, b, "null:"}).err;
}

// A file's colour map as exiftool reads it, byte for byte.
std::string colour_map_of(const std::string& path) { return run_checked({"exiftool", "-b", "-ColorMap", path}); }

// That the file gives exiftool no validation warning that `before` did not.
void expect_no_new_warnings(const std::set<std::string>& before, const std::string& path) {
  for (const std::string& warning : validation_warnings(path))
    EXPECT_TRUE(before.count(warning)) << "new warning: " << warning;
}

class DirectSave : public DirectProgram {
 protected:
  std::string make(const std::string& name, std::vector<std::string> args) {
    const std::string path = dir + "/" + name;
    args.insert(args.begin(), "convert");
    args.push_back(path);
    run_checked(args);
    return path;
  }

  // Opens the file, turns it right and saves it over itself; the program quits once it is written.
  void save_turned(const std::string& path) {
    const std::string name = Glib::path_get_basename(path);
    open(path);
    ASSERT_TRUE(title_becomes(name + " (")) << display.title_of(window);
    keys("ctrl+r");
    ASSERT_TRUE(title_becomes("*" + name + " (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes(name + " (")) << display.title_of(window) << program->output();
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
    EXPECT_EQ(read_file(dialogs), "");
  }
};

// A grey TIFF stays grey in one sample and about its size, a palette TIFF keeps its palette, a TIFF
// of three pages keeps all three with the first turned, a single page its page number, and every one
// of them reads cleanly with no validation warning it did not have: no EXIF directory made up, no
// page without its strips.
TEST_F(DirectSave, ATurnedTiffKeepsItsPagesItsColoursAndItsValidity) {
  struct Case {
    std::string name;
    std::vector<std::string> make;
    // `before` is the file as it was, `turned` its picture turned as ImageMagick writes it, in the
    // same encoding.
    std::function<void(const std::string& path, const std::string& before, const std::string& turned)> check;
  };
  const std::vector<Case> cases = {
      {"colour.tif",
       {"-size", "600x400", "-seed", "7", "plasma:fractal", "-depth", "8", "-compress", "lzw"},
       [](const std::string& path, const std::string&, const std::string&) {
         EXPECT_EQ(geometry_of(path), "400x600");
         EXPECT_EQ(tag_of(path, "PageNumber"), "0 1");
       }},
      // Its rows are each of one grey: turned, each is a ramp, which no encoding holds as small as
      // before, so its size is held against that of the turned picture.
      {"grey.tif",
       {"-size", "600x400", "gradient:", "-depth", "8", "-colorspace", "Gray", "-compress", "lzw", "-define",
        "tiff:predictor=2"},
       [](const std::string& path, const std::string&, const std::string& turned) {
         EXPECT_EQ(geometry_of(path), "400x600");
         EXPECT_EQ(tag_of(path, "PhotometricInterpretation"), "1");  // min-is-black
         EXPECT_EQ(tag_of(path, "SamplesPerPixel"), "1");
         const size_t turned_size = read_file(turned).size();
         EXPECT_LE(double(read_file(path).size()), 1.3 * double(turned_size)) << turned_size << " bytes turned";
       }},
      // Sixteen colours in four bits: turned, the same colours by the same entries of the same map.
      {"palette.tif",
       {"-size", "120x80", "-seed", "5", "plasma:fractal", "-colors", "16", "-type", "Palette", "-compress", "lzw"},
       [](const std::string& path, const std::string& before, const std::string& turned) {
         EXPECT_EQ(tag_of(path, "PhotometricInterpretation"), "3");
         EXPECT_EQ(tag_of(path, "BitsPerSample"), tag_of(before, "BitsPerSample"));
         EXPECT_TRUE(colour_map_of(path) == colour_map_of(before)) << "the colour map changed";
         EXPECT_EQ(pixels_apart(path, turned), "0");
       }},
      {"three.tif",
       {"-size", "300x200", "xc:red", "xc:lime", "xc:blue", "-depth", "8", "-compress", "lzw"},
       [](const std::string& path, const std::string&, const std::string&) {
         EXPECT_EQ(run_checked({"identify", "-format", "%wx%h ", path}), "200x300 300x200 300x200 ");
         EXPECT_EQ(colour_of(path + "[0]"), "255,0,0");
         EXPECT_EQ(colour_of(path + "[1]"), "0,255,0");
         EXPECT_EQ(colour_of(path + "[2]"), "0,0,255");
       }},
  };
  const std::string kept = Halcyra::Test::make_temp_subdir("before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.make);
    const std::string before = kept + "/" + c.name;
    run_checked({"cp", path, before});
    const std::string turned = Halcyra::Test::make_temp_subdir("turned") + "/" + c.name;
    std::vector<std::string> turn = {"convert", path, "-rotate", "90", "-compress", "lzw"};
    // Horizontal differencing is of samples of 8 bits and more.
    if (starts_with(tag_of(path, "BitsPerSample"), "8")) turn.insert(turn.end(), {"-define", "tiff:predictor=2"});
    turn.push_back(turned);
    run_checked(turn);
    const std::set<std::string> warnings_before = validation_warnings(path);
    save_turned(path);
    expect_read_cleanly(path);
    expect_no_new_warnings(warnings_before, path);
    EXPECT_EQ(tag_of(path, "EXIF:ExifImageWidth"), "");
    c.check(path, before, turned);
  }
}

// A picture of 16 bits per sample would come back with 8, one of CMYK or L*a*b* colour as RGB: the
// save says so before anything is written and offers a copy; cancelled, the file is as it was and the
// edit still unsaved.
TEST_F(DirectSave, APictureThatWouldLoseItsDepthOrColoursIsNotSavedOverUnasked) {
  const struct {
    std::string name;
    std::vector<std::string> make;
    std::string question, tag, value;
  } cases[] = {
      {"deep.png", {"-size", "64x48", "gradient:red-blue", "-depth", "16"}, "reduce deep.png from 16 to 8 bits per sample",
       "BitDepth", "16"},
      {"deep-grey.png", {"-size", "64x48", "gradient:", "-colorspace", "Gray", "-depth", "16"},
       "reduce deep-grey.png from 16 to 8 bits per sample", "BitDepth", "16"},
      {"deep.tif", {"-size", "64x48", "gradient:red-blue", "-depth", "16", "-compress", "lzw"},
       "reduce deep.tif from 16 to 8 bits per sample", "BitsPerSample", "16"},
      {"cmyk.tif", {"-size", "64x48", "gradient:red-blue", "-depth", "8", "-colorspace", "CMYK", "-compress", "lzw"},
       "change cmyk.tif from CMYK to RGB colour", "PhotometricInterpretation", "5"},
      {"lab.tif", {"-size", "64x48", "gradient:red-blue", "-depth", "8", "-colorspace", "Lab", "-compress", "lzw"},
       "change lab.tif from CIE L*a*b* to RGB colour", "PhotometricInterpretation", "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.make);
    ASSERT_EQ(tag_of(path, c.tag).substr(0, c.value.size()), c.value);
    const std::string before = md5_of(path);
    g_unlink(dialogs.c_str());
    open(path, "-6");
    ASSERT_TRUE(title_becomes(c.name + " (")) << display.title_of(window);
    keys("ctrl+r");
    ASSERT_TRUE(title_becomes("*" + c.name + " (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(recorded_reaches("Saving would ", 1)) << read_file(dialogs) << program->output();
    EXPECT_EQ(recorded("Saving would " + c.question + ": the changes can be kept in a copy."), 1u) << read_file(dialogs);
    EXPECT_TRUE(starts_with(display.title_of(window), "*" + c.name + " (")) << display.title_of(window);
    EXPECT_EQ(md5_of(path), before);
    // The question of unsaved changes, answered by closing without them.
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
    EXPECT_EQ(md5_of(path), before);
  }
}

// A PNG's comment chunk and a file's extended attribute, mode and owner (another user's, saved by
// root) outlive a turn saved over it, and neither file gets a validation warning it did not have: a
// JPEG turned by its Orientation tag gets a whole EXIF directory for it, at the density its JFIF
// header gives, and a PNG, whose pixels are turned, gets none.
TEST_F(DirectSave, ASaveKeepsWhatTheFileHeldAndAddsNoWarning) {
  constexpr uid_t kNobody = 65534;
  const std::string png = make("comment.png", {"-size", "64x48", "gradient:", "-depth", "8", "-set", "comment", "user comment chunk"});
  ASSERT_EQ(tag_of(png, "PNG:Comment"), "user comment chunk");
  const std::set<std::string> png_warnings = validation_warnings(png);
  save_turned(png);
  EXPECT_EQ(geometry_of(png), "48x64");
  EXPECT_EQ(tag_of(png, "PNG:Comment"), "user comment chunk");
  expect_read_cleanly(png);
  expect_no_new_warnings(png_warnings, png);

  const std::string jpeg =
      make("b.jpg", {"-size", "64x48", "gradient:red-blue", "-depth", "8", "-units", "PixelsPerInch", "-density", "300"});
  run_checked({"setfattr", "-n", "user.xdg.comment", "-v", "keep me", jpeg});
  g_chmod(jpeg.c_str(), 0640);
  ASSERT_EQ(chown(jpeg.c_str(), kNobody, kNobody), 0) << "the tests run as root";
  const std::set<std::string> jpeg_warnings = validation_warnings(jpeg);
  save_turned(jpeg);
  expect_no_new_warnings(jpeg_warnings, jpeg);
  EXPECT_EQ(tag_of(jpeg, "Orientation"), "6");
  EXPECT_EQ(tag_of(jpeg, "EXIF:XResolution"), "300");
  EXPECT_EQ(run_checked({"getfattr", "--only-values", "-n", "user.xdg.comment", jpeg}), "keep me");
  const FileFacts facts = facts_of(jpeg);
  EXPECT_EQ(facts.mode, mode_t(0640));
  EXPECT_EQ(facts.owner, kNobody);
  EXPECT_EQ(facts.group, gid_t(kNobody));
}

// A file name that is not UTF-8 is shown by its display name in the title, without a word from the
// toolkit about invalid text, and the photo is saved under its own name.
TEST_F(DirectSave, ANameThatIsNotUtf8IsShownByItsDisplayName) {
  const std::string name = "bad\377\376name.jpg";
  const std::string path = make(name, {"-size", "64x48", "gradient:red-blue", "-depth", "8"});
  const std::string shown = "bad\uFFFD\uFFFDname.jpg";
  open(path);
  ASSERT_TRUE(title_becomes(shown + " (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*" + shown + " (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes(shown + " (")) << display.title_of(window) << program->output();
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(program->output().find("Invalid UTF-8"), std::string::npos) << program->output();
  EXPECT_EQ(tag_of(path, "Orientation"), "6");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
}

// As an ordinary user, a photo that user may not write is not replaced by Ctrl+S, though its folder
// would let a new file take its name: the question names it read-only and offers a copy.
TEST_F(DirectSave, AReadOnlyPhotoIsNotReplacedUnasked) {
  constexpr uid_t kNobody = 65534;
  // The user's own folders: the photos' and a home.
  const std::string home = Halcyra::Test::make_temp_subdir("user");
  for (const std::string& folder : {dir, home}) ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  const std::string photo = dir + "/a.jpg";
  run_checked({"convert", "-size", "64x48", "gradient:red-blue", photo});
  ASSERT_EQ(chown(photo.c_str(), kNobody, kNobody), 0);
  g_chmod(photo.c_str(), 0444);
  const std::vector<std::string> as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  std::vector<std::string> append = as_user;
  append.insert(append.end(), {"sh", "-c", "echo x >> \"$0\"", photo});
  ASSERT_NE(run_command(append).exit_status, 0) << "the user may write the photo";
  const std::string before = md5_of(photo);

  const std::string record = home + "/dialogs";
  std::vector<std::string> launcher = as_user;
  launcher.insert(launcher.end(), {"dbus-run-session", "--"});
  program = std::make_unique<Program>(
      std::vector<std::string>{photo},
      std::vector<std::string>{"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home,
                               "XDG_CACHE_HOME=" + home, "XDG_STATE_HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                               "HALCYRA_PHOTOS_TEST_DIALOGS=" + record, "HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES=-6"},
      launcher);
  // The program is a child of the user's bus, so its window is found by its title.
  ASSERT_TRUE(wait_for([&] {
    const auto titles = display.mapped_titles();
    return std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return starts_with(t, "a.jpg ("); });
  })) << program->output();
  window = *display.wait_for_mapped(display.mapped_titles().front(), std::chrono::seconds(1));
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return read_file(record).find("a.jpg is read-only") != std::string::npos; },
                       std::chrono::seconds(30)))
      << read_file(record) << program->output();
  EXPECT_NE(read_file(record).find("can be kept in a copy"), std::string::npos) << read_file(record);
  EXPECT_TRUE(starts_with(display.title_of(window), "*a.jpg (")) << display.title_of(window);
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(md5_of(photo), before);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.jpg"});
}

}  // namespace
