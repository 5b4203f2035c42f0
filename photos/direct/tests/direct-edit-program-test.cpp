// Edits in direct-edit mode as the user's files and the screen show them: what a save writes (the
// picture as shown, its real size, the tags the user did not change, the file's own form), what a
// killed save leaves, what the page draws after an edit, where Escape goes, and files that are no
// pictures. Saved files are read with exiftool, ImageMagick and the image loader.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>
#include <glibmm/miscutils.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "photos/direct/tests/direct-program-fixture.h"

namespace {

using namespace DirectTest;
using namespace std::chrono_literals;

// The colour of one pixel of an image file.
std::vector<int> pixel_of(const std::string& path, int x, int y) {
  const std::string rgb = Halcyra::Test::run_checked(
      {"convert", path, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "rgb:-"});
  if (rgb.size() != 3) return {};
  return {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
}

// Seconds since the epoch of an EXIF date ("YYYY:MM:DD HH:MM:SS", local time); -1 when it is none.
long exif_seconds(const std::string& date) {
  struct tm fields {};
  if (!strptime(date.c_str(), "%Y:%m:%d %H:%M:%S", &fields)) return -1;
  fields.tm_isdst = -1;
  return long(mktime(&fields));
}

// The program run to its end on `args`: its exit status and its peak resident size. A small Python
// process starts and waits for it: a child forked from this test would carry the test's own resident
// size into its peak (the kernel counts the image it had before its exec).
struct Ended {
  int status = -1;  // -1 when it was killed at the time-out
  long peak_kib = 0;
};
Ended run_to_end(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& output, std::chrono::seconds timeout) {
  static const char* const script = R"(
import os, sys, time
output, timeout = sys.argv[1], float(sys.argv[2])
split = sys.argv.index("--")
env = dict(os.environ)
for pair in sys.argv[3:split]:
    name, _, value = pair.partition("=")
    env[name] = value
command = sys.argv[split + 1:]
out = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
pid = os.fork()
if pid == 0:
    os.dup2(out, 1)
    os.dup2(out, 2)
    os.execve(command[0], command, env)
end = time.monotonic() + timeout
while True:
    done, status, usage = os.wait4(pid, os.WNOHANG)
    if done:
        break
    if time.monotonic() > end:
        os.kill(pid, 9)
        done, status, usage = os.wait4(pid, 0)
        status = None
        break
    time.sleep(0.01)
print(os.WEXITSTATUS(status) if status is not None and os.WIFEXITED(status) else -1, usage.ru_maxrss)
)";
  std::vector<std::string> argv{SYSTEM_PYTHON, "-c", script, output, std::to_string(timeout.count())};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {"ASAN_OPTIONS=detect_leaks=0", "--", PHOTOS_PROGRAM});
  argv.insert(argv.end(), args.begin(), args.end());
  std::istringstream result(Halcyra::Test::run_checked(argv));
  Ended ended;
  result >> ended.status >> ended.peak_kib;
  return ended;
}

class DirectEdit : public DirectProgram {
 protected:
  // Chooses an item of a combo box from its list. Without a window manager the dialog sits at the top
  // of the screen, where a list opened over the active item may not show the items above it: they
  // are reached with the keys, as the list is scrolled by them.
  void choose(const std::string& shown, const std::vector<std::string>& items, const std::string& wanted) {
    const pid_t pid = program->pid();
    ASSERT_TRUE(ProgramDriver::open_list(pid, shown, shown))
        << ProgramDriver::joined(ProgramDriver::accessibles(pid, "push button|Export|")) << program->output();
    const auto at = std::find(items.begin(), items.end(), wanted);
    ASSERT_NE(at, items.end());
    Halcyra::Test::run_checked({"xdotool", "key", "--delay", "50", "Home"});
    for (auto i = items.begin(); i != at; ++i) Halcyra::Test::run_checked({"xdotool", "key", "Down"});
    Halcyra::Test::run_checked({"xdotool", "key", "Return"});
    const std::string chosen = "combo box|" + wanted + "|sensitive,showing";
    const auto lines = ProgramDriver::accessibles(pid, chosen);
    ASSERT_TRUE(ProgramDriver::has(lines, chosen)) << ProgramDriver::joined(lines);
  }

  // Save As through its two dialogs as a user fills them in: the format chosen in place of the one
  // shown (when given), the longest side in pixels (when given), then the file's path typed in.
  void save_as(const std::string& shown_format, const std::string& format, int longest_side,
               const std::string& path) {
    const pid_t pid = program->pid();
    keys("ctrl+shift+s");
    ProgramDriver::accessibles(pid, "push button|Export|");
    if (!format.empty()) choose(shown_format, {"Unmodified", "Current", "JPEG", "PNG", "TIFF"}, format);
    if (longest_side > 0) {
      if (ProgramDriver::has(ProgramDriver::accessibles(pid, "push button|Export|"),
                             "combo box|Original size|sensitive,showing"))
        choose("Original size", {"Original size", "Width or height", "Width", "Height"}, "Width or height");
      ProgramDriver::accessibles(pid, "text|pixels|sensitive");
      ASSERT_TRUE(ProgramDriver::click(pid, "text", "pixels"));
      Halcyra::Test::run_checked({"xdotool", "key", "ctrl+a"});
      ProgramDriver::type(std::to_string(longest_side));
    }
    ASSERT_TRUE(ProgramDriver::click(pid, "push button", "Export"));
    const auto lines = ProgramDriver::accessibles(pid, "file chooser|Save As|");
    ASSERT_TRUE(ProgramDriver::has(lines, "file chooser|Save As|sensitive,showing")) << ProgramDriver::joined(lines);
    // The chooser lists the files of the format by the format's name.
    EXPECT_EQ(ProgramDriver::joined(lines).find("Untitled filter"), std::string::npos) << ProgramDriver::joined(lines);
    std::optional<unsigned long> chooser;
    ASSERT_TRUE(wait_for([&] { return bool(chooser = display.wait_for_mapped("Save As", 1s)) && *chooser != window; }));
    // The chooser opens on the photo's folder: the name alone, which no completion can take over.
    ProgramDriver::keys(*chooser, "ctrl+a");
    ProgramDriver::type(Glib::path_get_basename(path));
    ProgramDriver::keys(*chooser, "Return");
  }
};

// Ctrl+R turns the picture right: the PNG written turns its pixels, which PNG readers take as they
// are, and the scaled JPEG keeps them as stored with the turn in its tag; each file's size tags give
// the size of the pixels it holds.
TEST_F(DirectEdit, ATurnedPhotoSavedAsPngOrAsAScaledJpegIsStoredAsShown) {
  const std::string a = image("a.jpg", "1600x1200");  // red at the top, blue at the bottom
  open_for_screen_reader(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  const std::string png = dir + "/turned.png";
  save_as("Current", "PNG", 800, png);
  ASSERT_TRUE(title_becomes("turned.png (")) << display.title_of(window) << program->output();

  int width = 0, height = 0;
  ASSERT_TRUE(gdk_pixbuf_get_file_info(png.c_str(), &width, &height));
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 800);
  const std::string orientation = tag_of(png, "Orientation");
  EXPECT_TRUE(orientation.empty() || orientation == "1") << orientation;
  // Turned right, the top's red is on the right.
  const auto left = pixel_of(png, 10, 400), right = pixel_of(png, 590, 400);
  ASSERT_EQ(left.size(), 3u);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_GT(left[2], left[0] + 100);
  EXPECT_GT(right[0], right[2] + 100);
  EXPECT_EQ(tag_of(png, "ExifImageWidth"), "600");
  EXPECT_EQ(tag_of(png, "ExifImageHeight"), "800");

  // The opened photo's edits went into the copy; it is turned again and saved as a smaller JPEG.
  keys("Left");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  const std::string jpeg = dir + "/turned.jpg";
  save_as("PNG", "JPEG", 800, jpeg);
  ASSERT_TRUE(title_becomes("turned.jpg (")) << display.title_of(window) << program->output();
  EXPECT_EQ(tag_of(jpeg, "Orientation"), "6");
  EXPECT_EQ(tag_of(jpeg, "ImageWidth") + "x" + tag_of(jpeg, "ImageHeight"), "800x600");
  EXPECT_EQ(tag_of(jpeg, "ExifImageWidth") + "x" + tag_of(jpeg, "ExifImageHeight"), "800x600");
  EXPECT_EQ(tag_of(jpeg, "XMP-exif:ExifImageWidth"), "800");
  keys("ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// An enhanced JPEG saved over itself, which is written in strips straight from the file, holds the
// picture the enhancement shows: the one a Save As to PNG renders whole from the same edit, but for
// the JPEG's own loss, and far from the picture it was.
TEST_F(DirectEdit, AnEnhancedJpegSavedOverHoldsThePictureTheEnhancementRenders) {
  const std::string a = dir + "/a.jpg", original = dir + "/original.png", png = dir + "/enhanced.png";
  // Tall enough for several strips, with grain over soft tones squeezed into the middle levels.
  Halcyra::Test::run_checked({"convert", "-size", "700x1300", "plasma:fractal", "-seed", "11", "+level", "25%,70%",
                              "-attenuate", "0.1", "+noise", "Gaussian", "-quality", "90", a});
  Halcyra::Test::run_checked({"convert", a, original});
  const auto mean_difference = [](const std::string& one, const std::string& other) {
    return std::atof(Halcyra::Test::run_checked({"convert", one, other, "-compose", "difference", "-composite",
                                                 "-format", "%[fx:mean*255]", "info:"})
                         .c_str());
  };
  open_for_screen_reader(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+e");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  save_as("Current", "PNG", 0, png);
  ASSERT_TRUE(title_becomes("enhanced.png (")) << display.title_of(window) << program->output();

  // The edit went into the copy: the photo is enhanced again and saved over, once the copy shown
  // has it as its neighbour.
  ProgramDriver::accessibles(program->pid(), "push button|Previous Photo|sensitive,showing");
  keys("Left");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+e");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();

  EXPECT_EQ(Halcyra::Test::run_checked({"identify", "-regard-warnings", "-format", "%wx%h", a}), "700x1300");
  const double from_enhanced = mean_difference(a, png), from_original = mean_difference(original, png);
  EXPECT_GT(from_original, 10) << "the enhancement changed little: the case shows nothing";
  EXPECT_LT(from_enhanced, 4) << "the saved picture is not the enhanced one (" << from_original
                              << " from the original)";
}

// A photo opened through a symbolic link and saved is saved: the title loses its mark, no question
// about lost changes comes at the end, and the file the link points to holds the picture enhanced
// once, as the same edit saved on a plain file; the link stays a link.
TEST_F(DirectEdit, APhotoOpenedThroughALinkIsSavedOnce) {
  const std::string real = dir + "/real", view = dir + "/view", plain = dir + "/plain";
  for (const std::string& folder : {real, view, plain}) g_mkdir(folder.c_str(), 0755);
  Halcyra::Test::run_checked({"convert", "-size", "300x200", "plasma:fractal", "-seed", "3", "+level", "30%,60%",
                              "-quality", "90", real + "/a.jpg"});
  Halcyra::Test::run_checked({"cp", real + "/a.jpg", plain + "/a.jpg"});
  ASSERT_EQ(symlink("../real/a.jpg", (view + "/a.jpg").c_str()), 0);
  const auto mean_difference = [](const std::string& one, const std::string& other) {
    return std::atof(Halcyra::Test::run_checked({"convert", one, other, "-compose", "difference", "-composite",
                                                 "-format", "%[fx:mean*255]", "info:"})
                         .c_str());
  };
  const std::string original = dir + "/original.png";
  Halcyra::Test::run_checked({"convert", real + "/a.jpg", original});

  for (const std::string& path : {plain + "/a.jpg", view + "/a.jpg"}) {
    SCOPED_TRACE(path);
    open(path);
    ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
    keys("ctrl+e");
    ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
    keys("ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
    EXPECT_EQ(recorded("Lose changes"), 0u) << read_file(dialogs);
  }
  struct stat link {};
  ASSERT_EQ(lstat((view + "/a.jpg").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_GT(mean_difference(plain + "/a.jpg", original), 3) << "the enhancement changed little: the case shows nothing";
  EXPECT_LT(mean_difference(real + "/a.jpg", plain + "/a.jpg"), 0.5) << "not the picture enhanced once";
}

// A save over the JPEG keeps the title, caption, keywords, artist and dates the user did not touch,
// makes up no headline from them, and dates the file by the save. A turn is saved as the tag alone;
// an enhancement writes the pixels anew, in strips for a photo of some height, with the metadata
// written before them.
TEST_F(DirectEdit, ASaveKeepsTheTagsTheUserDidNotChangeAndDatesTheFile) {
  struct Case {
    const char* edit;
    const char* geometry;
    const char* orientation;
    const char* exif_size;  // of the pixels stored, which a turn by the tag leaves as they were
  };
  for (const Case& c : {Case{"ctrl+r", "64x48", "6", "64x48"}, Case{"ctrl+e", "640x480", "1", "640x480"}}) {
    SCOPED_TRACE(c.edit);
    const std::string a = image("a.jpg", c.geometry);
    Halcyra::Test::run_checked({"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=T", "-IPTC:Caption-Abstract=C",
                                "-IPTC:Keywords=K", "-Artist=A", "-DateTimeOriginal=2020:01:02 03:04:05",
                                "-ModifyDate=2020:01:02 03:04:05", a});
    open(a);
    ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
    keys(c.edit);
    ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
    const long before = long(time(nullptr));
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
    const long after = long(time(nullptr));

    EXPECT_EQ(tag_of(a, "Orientation"), c.orientation);
    EXPECT_EQ(tag_of(a, "XMP-dc:Title"), "T");
    EXPECT_EQ(tag_of(a, "IPTC:Caption-Abstract"), "C");
    EXPECT_EQ(tag_of(a, "IPTC:Keywords"), "K");
    EXPECT_EQ(tag_of(a, "IFD0:Artist"), "A");
    EXPECT_EQ(tag_of(a, "IPTC:Headline"), "");
    EXPECT_EQ(tag_of(a, "XMP-photoshop:Headline"), "");
    EXPECT_EQ(tag_of(a, "DateTimeOriginal"), "2020:01:02 03:04:05");
    const long modified = exif_seconds(tag_of(a, "IFD0:ModifyDate"));
    EXPECT_GE(modified, before - 1) << tag_of(a, "IFD0:ModifyDate");
    EXPECT_LE(modified, after + 1) << tag_of(a, "IFD0:ModifyDate");
    // The size tags agree with the pixels and their turn, and every reader takes the pixels stored.
    const std::string size = c.geometry, exif_size = c.exif_size;
    EXPECT_EQ(tag_of(a, "ExifImageWidth") + "x" + tag_of(a, "ExifImageHeight"), exif_size);
    EXPECT_EQ(Halcyra::Test::run_checked({"identify", "-regard-warnings", "-format", "%wx%h", a}), size);
    int loaded_width = 0, loaded_height = 0;
    EXPECT_TRUE(gdk_pixbuf_get_file_info(a.c_str(), &loaded_width, &loaded_height));
    EXPECT_EQ(std::to_string(loaded_width) + "x" + std::to_string(loaded_height), size);
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
  }
}

// Title tags that say different things are each what the user left in them after a save: the title
// shown is one of them, and none is rewritten with it.
TEST_F(DirectEdit, ASaveKeepsTheTitleTagsTheUserDidNotChange) {
  using Tags = std::vector<std::pair<std::string, std::string>>;
  const Tags titles = {{"XMP-dc:Title", "Title"},
                       {"IPTC:Caption-Abstract", "Caption"},
                       {"IPTC:Headline", "Headline"},
                       {"XMP-photoshop:Headline", "Photoshop headline"}};
  // With an IPTC object name too, which then is the title shown.
  Tags with_object = titles;
  with_object.emplace_back("IPTC:ObjectName", "Object");
  for (const Tags& tags : {titles, with_object}) {
    const std::string a = image("a.jpg", "64x48");
    std::vector<std::string> write{"exiftool", "-q", "-overwrite_original"};
    for (const auto& [tag, value] : tags) write.push_back("-" + tag + "=" + value);
    write.push_back(a);
    Halcyra::Test::run_checked(write);
    for (const char* edit : {"ctrl+r", "ctrl+e"}) {
      SCOPED_TRACE(std::string(edit) + " with " + std::to_string(tags.size()) + " tags");
      open(a);
      ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
      keys(edit);
      ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
      keys("ctrl+s");
      ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
      keys("Escape");
      EXPECT_EQ(program->wait(), 0) << program->output();
      for (const auto& [tag, value] : tags) EXPECT_EQ(tag_of(a, tag), value) << tag;
    }
  }
}

// Whether the picture of `turned` is that of `original` turned a quarter right, pixel for pixel, as
// the image loader reads both.
bool is_turned_right(const std::string& turned, const std::string& original) {
  GdkPixbuf* a = gdk_pixbuf_new_from_file(turned.c_str(), nullptr);
  GdkPixbuf* b = gdk_pixbuf_new_from_file(original.c_str(), nullptr);
  GdkPixbuf* b_turned = b ? gdk_pixbuf_rotate_simple(b, GDK_PIXBUF_ROTATE_CLOCKWISE) : nullptr;
  bool same = a && b_turned && gdk_pixbuf_get_width(a) == gdk_pixbuf_get_width(b_turned) &&
              gdk_pixbuf_get_height(a) == gdk_pixbuf_get_height(b_turned);
  for (int y = 0; same && y < gdk_pixbuf_get_height(a); ++y)
    for (int x = 0; same && x < gdk_pixbuf_get_width(a); ++x)
      for (int c = 0; c < 3; ++c)
        same = same && gdk_pixbuf_read_pixels(a)[y * gdk_pixbuf_get_rowstride(a) + x * gdk_pixbuf_get_n_channels(a) + c] ==
                           gdk_pixbuf_read_pixels(b_turned)[y * gdk_pixbuf_get_rowstride(b_turned) +
                                                            x * gdk_pixbuf_get_n_channels(b_turned) + c];
  for (GdkPixbuf* picture : {a, b, b_turned})
    if (picture) g_object_unref(picture);
  return same;
}

// A TIFF saved over keeps its form: its compression, predictor and colour tags, three samples per
// pixel, and about its size, which strips of a few rows each would make severalfold. Having no
// capture date, it gets none, nor the EXIF size tags, which are not for TIFF.
TEST_F(DirectEdit, ATiffSavedOverKeepsItsForm) {
  const std::string a = dir + "/a.tif";
  // A pattern whose rows repeat: LZW keeps it small over long strips, and about three times that
  // in strips of a row or two.
  Halcyra::Test::run_checked({"convert", "-size", "2000x1500", "pattern:crosshatch", "-depth", "8", "-type",
                              "TrueColor", "-compress", "lzw", "-define", "tiff:predictor=2", "-define",
                              "tiff:rows-per-strip=1500", a});
  const std::string primaries = tag_of(a, "PrimaryChromaticities"), white = tag_of(a, "WhitePoint");
  ASSERT_NE(primaries, "");
  ASSERT_EQ(tag_of(a, "DateTimeOriginal"), "");
  const auto size_before = read_file(a).size();
  open(a);
  ASSERT_TRUE(title_becomes("a.tif (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.tif (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.tif (")) << display.title_of(window) << program->output();

  EXPECT_EQ(geometry_of(a), "1500x2000");
  EXPECT_EQ(tag_of(a, "Compression"), "5");  // LZW
  EXPECT_EQ(tag_of(a, "Predictor"), "2");
  EXPECT_EQ(tag_of(a, "SamplesPerPixel"), "3");
  EXPECT_EQ(tag_of(a, "ExtraSamples"), "");
  EXPECT_EQ(tag_of(a, "PrimaryChromaticities"), primaries);
  EXPECT_EQ(tag_of(a, "WhitePoint"), white);
  EXPECT_LE(read_file(a).size(), 2 * size_before) << size_before << " bytes before";
  EXPECT_EQ(tag_of(a, "DateTimeOriginal"), "");
  EXPECT_EQ(tag_of(a, "CreateDate"), "");
  EXPECT_EQ(tag_of(a, "ExifImageWidth") + tag_of(a, "ExifImageHeight"), "");
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// A grey PNG and a palette PNG saved over after a turn stay grey and a palette, about their size,
// and get no capture date, which they never had.
TEST_F(DirectEdit, APngSavedOverKeepsItsColourType) {
  struct Case {
    const char* name;
    std::vector<std::string> make;
    const char* colour_type;  // as exiftool numbers it
  };
  const std::vector<Case> cases = {
      {"grey.png", {"-size", "600x400", "plasma:fractal", "-seed", "7", "-type", "Grayscale", "-depth", "8"}, "0"},
      {"palette.png", {"-size", "600x400", "plasma:fractal", "-seed", "7", "-colors", "64", "-type", "Palette"}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = dir + "/" + c.name;
    std::vector<std::string> make{"convert"};
    make.insert(make.end(), c.make.begin(), c.make.end());
    make.push_back(std::string(c.colour_type) == "3" ? "png8:" + a : a);
    Halcyra::Test::run_checked(make);
    ASSERT_EQ(tag_of(a, "ColorType"), c.colour_type);
    const auto size_before = read_file(a).size();
    const std::string before = Halcyra::Test::make_temp_subdir("before") + "/" + c.name;
    Halcyra::Test::run_checked({"cp", a, before});
    open(a);
    ASSERT_TRUE(title_becomes(std::string(c.name) + " (")) << display.title_of(window);
    keys("ctrl+r");
    ASSERT_TRUE(title_becomes(std::string("*") + c.name + " (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes(std::string(c.name) + " (")) << display.title_of(window) << program->output();
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();

    EXPECT_EQ(geometry_of(a), "400x600");
    EXPECT_EQ(tag_of(a, "ColorType"), c.colour_type);
    EXPECT_LE(double(read_file(a).size()), 1.3 * double(size_before)) << size_before << " bytes before";
    // Every pixel is the turned original's.
    EXPECT_TRUE(is_turned_right(a, before));
    EXPECT_EQ(tag_of(a, "DateTimeOriginal"), "");
    EXPECT_EQ(tag_of(a, "CreateDate"), "");
  }
}

bool is_leftover(const std::string& name) {
  return name.rfind(".big.halcyra-save-", 0) == 0 || name.rfind("..big.halcyra-save-", 0) == 0;
}

// Whether the folder that `notices` watches told of a hidden file of a save of big.jpg, within 20 ms.
bool leftover_noticed(int notices) {
  pollfd ready{notices, POLLIN, 0};
  if (poll(&ready, 1, 20) <= 0) return false;
  alignas(inotify_event) char events[4096];
  const ssize_t got = read(notices, events, sizeof events);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    if (event->len > 0 && is_leftover(event->name)) return true;
    at += ssize_t(sizeof(inotify_event) + event->len);
  }
  return false;
}

// Wakes the waits of the test the moment the folder tells of a file, not at their next look: a save
// of a turn is over in a few milliseconds.
class WakeOnNotice {
 public:
  explicit WakeOnNotice(int notices) : source_(g_unix_fd_source_new(notices, G_IO_IN)) {
    g_source_set_callback(source_, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }),
                          nullptr, nullptr);
    GMainContext* own = g_main_context_get_thread_default();
    g_source_attach(source_, own ? own : g_main_context_default());
  }
  ~WakeOnNotice() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  WakeOnNotice(const WakeOnNotice&) = delete;
  WakeOnNotice& operator=(const WakeOnNotice&) = delete;

 private:
  GSource* source_;
};

// The picture is written off the main loop: Escape pressed while the enhanced photo is written
// quits once the file is in place, whole and enhanced, with nothing of the save left beside it.
TEST_F(DirectEdit, AQuitDuringASaveWaitsForTheFile) {
  const std::string big = dir + "/big.jpg";
  Halcyra::Test::run_checked({"convert", "-size", "3000x2000", "xc:gray30", "-seed", "5", "-attenuate", "0.2",
                              "+noise", "Gaussian", "-quality", "95", big});
  auto mean = [](const std::string& path) {
    return std::atof(Halcyra::Test::run_checked({"convert", path, "-format", "%[fx:mean*255]", "info:"}).c_str());
  };
  const double before = mean(big);
  open(big);
  ASSERT_TRUE(title_becomes("big.jpg (")) << display.title_of(window);
  keys("ctrl+e");
  ASSERT_TRUE(title_becomes("*big.jpg (")) << display.title_of(window);
  const int notices = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(notices, 0);
  inotify_add_watch(notices, dir.c_str(), IN_CREATE);
  keys("ctrl+s");
  const bool began = wait_for([&] { return leftover_noticed(notices); }, 10s);
  close(notices);
  ASSERT_TRUE(began) << program->output();
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"big.jpg"});
  EXPECT_EQ(Halcyra::Test::run_checked({"identify", "-regard-warnings", "-format", "%wx%h", big}), "3000x2000");
  EXPECT_GT(std::abs(mean(big) - before), 2) << "the enhanced picture was not saved";
}

// Saves killed with -9 half-way leave their hidden files beside the photo; the next start in the
// folder removes them, and so does the next save of the photo, but not while a save runs in another
// program nor a file of another name, nor the user's own hidden files that look like a save's.
TEST_F(DirectEdit, WhatKilledSavesLeaveGoesAtTheNextStartAndTheNextSave) {
  // Enhanced, the photo is decoded, changed and encoded whole: its save takes a while after its first
  // file is there. A turn is a copy of the file with a new tag, over before a kill could reach it.
  const std::string big = dir + "/big.jpg";
  Halcyra::Test::run_checked({"convert", "-size", "3000x2000", "xc:gray30", "-seed", "5", "-attenuate", "0.2",
                              "+noise", "Gaussian", "-quality", "95", big});
  const std::string users = dir + "/.big-backup.jpg";
  std::ofstream(users) << "the user's own";
  size_t left = 0;
  for (int run = 0; run < 8; ++run) {
    open(big);
    ASSERT_TRUE(title_becomes("big.jpg (")) << display.title_of(window);
    keys("ctrl+e");
    ASSERT_TRUE(title_becomes("*big.jpg (")) << display.title_of(window);
    // Killed as soon as its first file is there, told by the folder's own notice rather than found
    // by a look at the folder now and then.
    const int notices = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(notices, 0);
    inotify_add_watch(notices, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    {
      WakeOnNotice wake(notices);
      keys("ctrl+s");
      wait_for([&] { return leftover_noticed(notices) || starts_with(display.title_of(window), "big"); }, 10s);
      kill(program->pid(), SIGKILL);
    }
    close(notices);
    program->wait();
    const auto names = names_in(dir);
    left += size_t(std::count_if(names.begin(), names.end(), is_leftover));
  }
  ASSERT_GT(left, 0u) << "no save was killed half-way";

  open(big);
  ASSERT_TRUE(title_becomes("big.jpg (")) << display.title_of(window);
  EXPECT_TRUE(wait_for([&] { return names_in(dir) == std::vector<std::string>{".big-backup.jpg", "big.jpg"}; }, 30s))
      << ::testing::PrintToString(names_in(dir));

  // Planted while it runs: what dead saves of this photo left, and files of other names.
  const std::vector<std::string> dead = {".big.halcyra-save-Dead01.jpg",
                                         "..big.halcyra-save-Dead02.jpg.halcyra-metadata-Ab12Cd"};
  const std::vector<std::string> others = {".big-Dead04.jpg", ".big-backup.jpg", ".big.halcyra-save-notes.txt",
                                           ".bigger.halcyra-save-Dead03.jpg", "big.jpg"};
  for (const auto& name : dead) std::ofstream(dir + "/" + name) << "x";
  for (const auto& name : others)
    if (name[0] == '.' && !g_file_test((dir + "/" + name).c_str(), G_FILE_TEST_EXISTS)) std::ofstream(dir + "/" + name) << "x";
  auto save = [&] {
    keys("ctrl+r");
    ASSERT_TRUE(title_becomes("*big.jpg (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes("big.jpg (")) << display.title_of(window) << program->output();
  };
  // While a save runs in another program (it holds the folder's shared lock) nothing is taken: the
  // files could be that save's.
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_SH), 0);
  save();
  close(folder);
  EXPECT_EQ(names_in(dir).size(), dead.size() + others.size()) << ::testing::PrintToString(names_in(dir));
  save();
  EXPECT_EQ(names_in(dir), others);
  EXPECT_EQ(read_file(users), "the user's own");
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// The user's hidden files beside the photos, whatever their names look like, outlive the program's
// start, a save and a Save As into another folder, byte for byte.
TEST_F(DirectEdit, TheUsersHiddenFilesOutliveTheStartAndTheSaves) {
  const std::string a = image("a.jpg", "64x48");
  image("b.png", "64x48");
  const std::string other = Halcyra::Test::make_temp_subdir("other");
  const std::vector<std::string> users = {dir + "/.a-backup.jpg", dir + "/.b-Final1.png", dir + "/..a-backup.jpg.abc123",
                                          dir + "/.a.jpg.abc123", other + "/.half-backup.png"};
  for (const std::string& path : users) std::ofstream(path) << "kept by the user as " << path;
  // The Save As dialogs are answered by the program's seam: the format as it is, then the path.
  open(a, "-5,-5:" + other + "/half.jpg");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+shift+s");
  ASSERT_TRUE(title_becomes("half.jpg (")) << display.title_of(window) << program->output() << read_file(dialogs);
  keys("ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();

  for (const std::string& path : users) EXPECT_EQ(read_file(path), "kept by the user as " + path);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"..a-backup.jpg.abc123", ".a-backup.jpg", ".a.jpg.abc123",
                                                     ".b-Final1.png", "a.jpg", "b.png"}));
  EXPECT_EQ(names_in(other), (std::vector<std::string>{".half-backup.png", "half.jpg"}));
  EXPECT_EQ(geometry_of(a), "64x48");
  EXPECT_EQ(tag_of(a, "Orientation"), "6");
}

// On a full disk the save says so in words that name the user's file and the reason, never a hidden
// file of the save's, and leaves the photo and its folder as they were. The folder is a small file
// system of the program's own (a mount of its own namespace), which the photo nearly fills. The
// enhanced picture is encoded anew, by the writer that named its hidden file.
TEST_F(DirectEdit, AFullDiskIsSaidWithTheUsersFileAndTheReason) {
  if (Halcyra::Test::run_command({"unshare", "-m", "sh", "-c", "mount -t tmpfs none /mnt"}).exit_status != 0)
    GTEST_SKIP() << "no mount namespace of its own here";
  const std::string a = dir + "/a.jpg";
  Halcyra::Test::run_checked({"convert", "-size", "800x600", "xc:gray", "+noise", "Random", "-quality", "95", a});
  const std::string original = read_file(a);
  const std::string size = std::to_string(original.size() / 1024 + 64) + "k";
  launcher = {"unshare", "-m", "sh", "-c",
              "d=$1; shift; k=$(mktemp -d) && cp -a \"$d/.\" \"$k\" && mount -t tmpfs -o size=" + size +
                  " none \"$d\" && cp -a \"$k/.\" \"$d\" && rm -rf \"$k\" && exec \"$@\"",
              "sh", dir};
  open(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
  keys("ctrl+e");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(recorded_reaches("Error while saving to " + a + ": ", 1)) << read_file(dialogs) << program->output();
  const std::string said = read_file(dialogs);
  EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
  EXPECT_EQ(said.find("halcyra-save"), std::string::npos) << said;
  EXPECT_EQ(said.find("/."), std::string::npos) << said;
  // What the program sees of its folder: the photo as it was, and nothing of the save.
  const std::string seen = "/proc/" + std::to_string(program->pid()) + "/root" + dir;
  EXPECT_EQ(names_in(seen), std::vector<std::string>{"a.jpg"});
  EXPECT_TRUE(read_file(seen + "/a.jpg") == original) << "the photo was changed";
  // Its edit can be saved nowhere: the program is ended, the folder going with it.
  kill(program->pid(), SIGKILL);
  program->wait();
}

// After a turn and after a crop the page draws the new picture alone, at the size it is shown at
// when the saved file is opened afresh: nothing of the earlier picture stays around it.
TEST_F(DirectEdit, AnEditIsDrawnAloneAtTheSizeItIsShownAt) {
  const std::string a = image("a.jpg", "800x600");
  open_for_screen_reader(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  const Drawn first = settled_picture("a.jpg");
  ASSERT_TRUE(first.one_picture);
  EXPECT_NEAR(double(first.width) / first.height, 800.0 / 600.0, 0.02);

  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  const Drawn turned = settled_picture("a.jpg");
  EXPECT_TRUE(turned.one_picture) << turned.width << "x" << turned.height;
  EXPECT_NEAR(double(turned.width) / turned.height, 600.0 / 800.0, 0.02);

  keys("ctrl+o");
  ProgramDriver::accessibles(program->pid(), "push button|Crop|sensitive,showing");
  ProgramDriver::keys(window, "Return");
  ASSERT_TRUE(wait_for([&] { return ProgramDriver::has(ProgramDriver::accessibles(program->pid(), ""),
                                                       "toggle button|Crop|sensitive,showing"); }));
  const Drawn cropped = settled_picture("a.jpg");
  EXPECT_TRUE(cropped.one_picture) << cropped.width << "x" << cropped.height;
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window) << program->output();
  keys("Escape");
  ASSERT_EQ(program->wait(), 0) << program->output();

  open_for_screen_reader(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  const Drawn again = settled_picture("a.jpg");
  ASSERT_TRUE(again.one_picture);
  EXPECT_NEAR(cropped.width, again.width, 2);
  EXPECT_NEAR(cropped.height, again.height, 2);
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// Escape goes to an open tool first: the tool closes with the photo as it was and the program goes
// on; the next Escape quits, asking first when there are unsaved edits.
TEST_F(DirectEdit, EscapeClosesAnOpenToolBeforeItQuits) {
  const std::string a = image("a.jpg", "400x300");
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  open(a, "-8");  // "Close _without Saving"
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  keys("ctrl+d");
  ProgramDriver::accessibles(program->pid(), "slider|Exposure|sensitive,showing");
  const std::vector<int> slider = ProgramDriver::extents_of(program->pid(), "slider", "Exposure");
  ASSERT_EQ(slider.size(), 4u);
  Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(slider[0] + slider[2] * 7 / 8),
                              std::to_string(slider[1] + slider[3] / 2), "click", "1"});

  ProgramDriver::keys(window, "Escape");
  EXPECT_TRUE(wait_for([&] {
    return !ProgramDriver::has(ProgramDriver::accessibles(program->pid(), ""), "slider|Exposure|sensitive,showing");
  }));
  EXPECT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  EXPECT_FALSE(program->wait(500ms)) << "Escape ended the program";

  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(recorded("Lose changes to a.jpg?"), 1u) << read_file(dialogs);
}

// Enhance lifts a dark night sky that reaches a bright point, also a noisy one, but keeps its night:
// the saved file's mean is at most twice the original's.
TEST_F(DirectEdit, EnhanceKeepsANightSkyNight) {
  const std::string sky = "gradient:rgb(32,24,16)-rgb(8,6,4)";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"sky.png", {}},
      {"noisy.png", {"-seed", "3", "-attenuate", "0.15", "+noise", "Gaussian"}},
      {"grainy.png", {"-seed", "3", "-attenuate", "0.3", "+noise", "Gaussian"}},
  };
  auto mean_red = [](const std::string& path) {
    return std::atof(Halcyra::Test::run_checked({"convert", path, "-format", "%[fx:mean.r*255]", "info:"}).c_str());
  };
  for (const auto& [name, noise] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::vector<std::string> make = {"convert", "-size", "800x600", sky, "-fill", "white", "-draw", "point 400,300"};
    make.insert(make.end(), noise.begin(), noise.end());
    make.insert(make.end(), {"-depth", "8"});
    make.push_back(path);
    Halcyra::Test::run_checked(make);
    const double before = mean_red(path);
    open(path);
    ASSERT_TRUE(title_becomes(std::string(name) + " (")) << display.title_of(window);
    keys("ctrl+e");
    ASSERT_TRUE(title_becomes(std::string("*") + name + " (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(title_becomes(std::string(name) + " (")) << display.title_of(window) << program->output();
    const double after = mean_red(path);
    EXPECT_GT(after, before);
    EXPECT_LE(after, 2 * before) << before << " became " << after;
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
  }
}

// Every control of the page and its tools is read by its name, and opening and applying the tools
// logs no toolkit criticals or warnings.
TEST_F(DirectEdit, TheToolsAreReadByNameAndWorkWithoutCriticals) {
  const std::string a = image("a.jpg", "800x600");
  image("b.jpg", "800x600");
  open_for_screen_reader(a);
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  const pid_t pid = program->pid();
  std::vector<std::string> seen;
  // Opens a tool with its key, reads the window until `shown` shows, and closes it with Escape.
  auto tool = [&](const std::string& key, const std::string& shown) {
    keys(key);
    const auto lines = ProgramDriver::accessibles(pid, shown);
    EXPECT_TRUE(ProgramDriver::has(lines, shown)) << key << "\n" << ProgramDriver::joined(lines);
    seen.insert(seen.end(), lines.begin(), lines.end());
    ProgramDriver::keys(window, "Escape");
    EXPECT_TRUE(wait_for([&] { return !ProgramDriver::has(ProgramDriver::accessibles(pid, ""), shown); })) << key;
  };
  tool("ctrl+d", "slider|Exposure|sensitive,showing");
  for (const char* name : {"Exposure", "Saturation", "Tint", "Temperature", "Shadows", "Highlights"})
    EXPECT_TRUE(ProgramDriver::has(seen, std::string("slider|") + name + "|sensitive,showing")) << name;
  tool("ctrl+a", "slider|Angle|sensitive,showing");
  tool("ctrl+y", "slider|Size|sensitive,showing");
  for (const char* arrow : {"Previous Photo", "Next Photo"})
    EXPECT_TRUE(ProgramDriver::has(seen, std::string("push button|") + arrow + "|sensitive,showing")) << arrow;
  for (const std::string& line : seen)
    for (const char* role : {"push button||", "toggle button||", "slider||", "text||", "check box||"})
      EXPECT_NE(line.rfind(role, 0), 0u) << line;

  // A crop applied, its ratio chosen as a screen reader chooses it.
  keys("ctrl+o");
  ProgramDriver::accessibles(pid, "push button|Crop|sensitive,showing");
  ASSERT_TRUE(ProgramDriver::act(pid, "menu item", "Square", "click", {"--in", "combo box", "Unconstrained"}))
      << ProgramDriver::joined(ProgramDriver::accessibles(pid, ""));
  EXPECT_TRUE(ProgramDriver::has(ProgramDriver::accessibles(pid, "combo box|Square|"), "combo box|Square|sensitive,showing"));
  ProgramDriver::keys(window, "Return");
  ASSERT_TRUE(title_becomes("*a.jpg (")) << display.title_of(window);
  keys("ctrl+a");
  ProgramDriver::accessibles(pid, "slider|Angle|sensitive,showing");
  ProgramDriver::keys(window, "Escape");
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.jpg (")) << display.title_of(window);
  // Save As's format chosen the same way, and the dialog left.
  keys("ctrl+shift+s");
  ProgramDriver::accessibles(pid, "push button|Export|");
  ASSERT_TRUE(ProgramDriver::act(pid, "menu item", "PNG", "click", {"--in", "combo box", "Current"}))
      << ProgramDriver::joined(ProgramDriver::accessibles(pid, ""));
  EXPECT_TRUE(ProgramDriver::has(ProgramDriver::accessibles(pid, "combo box|PNG|"), "combo box|PNG|sensitive,showing"));
  ASSERT_TRUE(ProgramDriver::click(pid, "push button", "Cancel"));
  keys("Escape");
  ASSERT_EQ(program->wait(), 0) << program->output();
  for (const char* line : {"Gdk-CRITICAL", "Gtk-CRITICAL", "GLib-GObject-WARNING", "GLib-GObject-CRITICAL"})
    EXPECT_EQ(program->output().find(line), std::string::npos) << program->output();
}

// Files that are no pictures by their content, or that declare more pixels than can be held, end the
// program at once with their message, not in an empty window of tools.
TEST_F(DirectEdit, AFileThatIsNoPictureEndsTheProgramWithItsMessage) {
  const std::string text = dir + "/notes.jpg", empty = dir + "/empty.jpg", huge = dir + "/huge.png";
  std::ofstream(text) << "Not a picture at all, only a name.\n";
  std::ofstream(empty).flush();
  // A PNG signature, a header of 65535 × 65535 RGBA pixels, an empty data chunk and the end, with
  // their checksums.
  const unsigned char header[] = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,    0,   13,  'I', 'H',
                                  'D',  'R',  0,    0,    0xFF, 0xFF, 0,    0,    0xFF, 0xFF, 8,   6,   0,   0,
                                  0,    0xB6, 0x05, 0xD9, 0x50, 0,    0,    0,    0,    'I',  'D', 'A', 'T', 0x35,
                                  0xAF, 0x06, 0x1E, 0,    0,    0,    0,    'I',  'E',  'N',  'D', 0xAE, 0x42, 0x60,
                                  0x82};
  std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
  const struct {
    std::string path, message;
  } cases[] = {
      {text, "Photos does not support the file format of\n" + text + "."},
      {empty, "Photos does not support the file format of\n" + empty + "."},
      {huge, huge + " cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    g_unlink(dialogs.c_str());
    [[maybe_unused]] const auto start = std::chrono::steady_clock::now();
    const std::string output = Halcyra::Test::make_temp_subdir("program") + "/output";
    const Ended ended = run_to_end({c.path}, {"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs}, output, 60s);
    EXPECT_EQ(ended.status, 1) << read_file(output);
#if !defined(__SANITIZE_ADDRESS__)
    // Nothing of the picture was decoded: the time and memory of a start and a message.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_LT(ended.peak_kib, 100 * 1024) << "KiB at the most of the run";
#endif
    EXPECT_NE(read_file(dialogs).find(c.message), std::string::npos) << read_file(dialogs);
  }
}

// A picture whose data ends early or is damaged half-way says so in the window, painted over the
// canvas and read by a screen reader, rather than showing what the decoder makes of it (a JPEG's
// missing rows grey), an empty page, or calling the file missing; and no edit of it can be saved over
// the file.
TEST_F(DirectEdit, ADamagedPictureSaysSoAndIsNotSavedOver) {
  const std::string whole = Halcyra::Test::make_temp_subdir("whole");
  Halcyra::Test::run_checked({"convert", "-size", "800x600", "plasma:", "-quality", "95", whole + "/whole.jpg"});
  Halcyra::Test::run_checked({"convert", "-size", "800x600", "plasma:", whole + "/whole.png"});
  const std::string jpeg = read_file(whole + "/whole.jpg"), png = read_file(whole + "/whole.png");
  ASSERT_GT(jpeg.size(), 60000u);
  // A byte of the middle of a PNG's last data chunk turned over: the header and first rows still read.
  std::string turned = png;
  size_t last = std::string::npos;
  for (size_t at = 8; at + 8 <= turned.size();) {
    const size_t length = size_t(uint8_t(turned[at])) << 24 | size_t(uint8_t(turned[at + 1])) << 16 |
                          size_t(uint8_t(turned[at + 2])) << 8 | uint8_t(turned[at + 3]);
    if (turned.compare(at + 4, 4, "IDAT") == 0) last = at + 8 + length / 2;
    at += 12 + length;
  }
  ASSERT_NE(last, std::string::npos);
  turned[last] = char(~turned[last]);

  const std::pair<std::string, std::string> cases[] = {
      {"cut.jpg", jpeg.substr(0, 20000)},
      {"third.jpg", jpeg.substr(0, jpeg.size() / 3)},
      {"half.png", png.substr(0, png.size() / 2)},
      {"damaged.png", turned},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    open_for_screen_reader(path);
    ASSERT_TRUE(title_becomes(name + " (")) << display.title_of(window);
    const std::string said = "drawing area|Photo file damaged: ";
    const auto lines = ProgramDriver::accessibles(program->pid(), said);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return starts_with(l, said); });
    ASSERT_NE(line, lines.end()) << ProgramDriver::joined(lines);
    const std::string canvas = line->substr(13, line->rfind('|') - 13);
    // The message is painted across the page, as a line of text.
    Lettering seen;
    EXPECT_TRUE(paints_a_message(program->pid(), canvas, 200, &seen))
        << canvas << ": " << seen.width << "x" << seen.height << ", " << seen.pixels << " pixels";
    EXPECT_TRUE(ProgramDriver::has(lines, "push button|Save|showing")) << "Save is off";
    keys("ctrl+r");
    keys("ctrl+s");
    // Nothing was edited: the program ends without a question, the file as it was.
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
    EXPECT_TRUE(read_file(path) == bytes) << "the file was written";
    g_unlink(path.c_str());
  }
}

}  // namespace
