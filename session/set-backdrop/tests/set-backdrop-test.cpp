// The wallpaper setter end to end: real JPEG files, the keyfile settings backend, a fake accounts
// service on a private system bus and the interval dialog on a real display.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <optional>

#include "fake-accounts-service.h"
#include "set-backdrop.h"
#include "slideshow.h"
#include "tests/support/case-alone.h"
#include "tests/support/gtk-input.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Brokkar = SetBackdrop::Brokkar;
using Halcyra::Test::temp_dir;

namespace {

// The program ends in moments; one that hangs fails its case saying so, well before the case's own
// time-out.
constexpr std::chrono::seconds kProgramLimit{60};

// A small real JPEG; the colour makes the bytes differ.
std::string make_jpeg(const std::string& folder, const std::string& name, guint32 rgba) {
  // The folder may be new or already there; both work, so cases can name a fresh folder directly.
  g_mkdir_with_parents(folder.c_str(), 0755);
  const std::string path = Glib::build_filename(folder, name);
  // There is no alpha channel, so the last byte of the colour has no effect: 0xff0000ff is plain
  // red.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  gdk_pixbuf_fill(pixbuf, rgba);
  // An EXPECT, as an ASSERT can only be used in a function that returns nothing.
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}

// A missing folder gives the same empty list as an empty one, so "nothing was written" needs no
// separate check for the folder. The names are sorted because a directory has no fixed order;
// "c-2.jpg" comes before "c.jpg", since "-" sorts before ".".
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (!Glib::file_test(folder, Glib::FILE_TEST_IS_DIR)) return names;
  Glib::Dir dir(folder);
  for (const auto& name : dir) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The in-process runs store through GLib's default settings backend, which a process makes only once:
// the keyfile backend keeps writing the file of the case that made it, so a later case of a process
// that runs many would read its own, untouched file. Such a case runs alone, in a process of its own.
#define ALONE_UNLESS_THE_SETTINGS_BACKEND_IS_THIS_CASES() \
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone()

// Points the settings, the system bus and the greeter folder at test locations. SetUp runs before
// each case, so a case may unset a variable without affecting the next one.
class SetBackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyfile backend, so the test reads what was stored, not what one process remembers.
    g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    // Never the machine's own system bus; the cases that want an accounts service start a fake.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + temp_dir() + "/no-system-bus").c_str(), TRUE);
    // Only named here, not created: the cases also check whether the program makes it.
    greeter_ = Glib::build_filename(temp_dir(), "greeter");
    g_setenv("XDG_GREETER_DATA_DIR", greeter_.c_str(), TRUE);
    local_ = Brokkar::get_local_bg_location();
  }

  // The stored "picture-uri", or "" when none was stored.
  static std::string picture_uri() {
    // Where the keyfile backend stores its values, below the user's configuration folder.
    const std::string path =
        Glib::build_filename(Glib::get_user_config_dir(), "glib-2.0", "settings", "keyfile");
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS)) return "";
    Glib::KeyFile keyfile;
    keyfile.load_from_file(path);
    if (!keyfile.has_key("org/gnome/desktop/background", "picture-uri")) return "";
    // The backend stores values in GVariant text form, a string with its quotes, so the text has
    // to be parsed before it can be compared with a URI.
    const std::string text = keyfile.get_value("org/gnome/desktop/background", "picture-uri");
    GVariant* value = g_variant_parse(G_VARIANT_TYPE_STRING, text.c_str(), nullptr, nullptr, nullptr);
    // Text that does not parse is returned with a mark around it, so the failing comparison shows
    // what was stored.
    std::string uri = value ? g_variant_get_string(value, nullptr) : "<unparsable " + text + ">";
    if (value) g_variant_unref(value);
    return uri;
  }

  // Calls the program's main() inside the test process. The program name is inserted before any
  // pointer is taken, as the insertion may move the strings. The closing null is not counted: one
  // image gives an argc of 2 and three entries in argv.
  static int run(std::vector<std::string> images) {
    images.insert(images.begin(), "set-backdrop");
    std::vector<char*> argv;
    for (auto& arg : images) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Brokkar::main(static_cast<int>(images.size()), argv.data());
  }

  // Runs `act` on the interval dialog once it is on screen.
  static void when_dialog_shows(std::function<void(Gtk::Dialog&)> act) {
    // To be called before run(), which does not return while the dialog is open; the timer then
    // fires from the main loop that serves the dialog. Whatever the callback captures by reference
    // must live until run() returns.
    g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
          auto* act = static_cast<std::function<void(Gtk::Dialog&)>*>(data);
          for (auto* window : Gtk::Window::list_toplevels()) {
            auto* dialog = dynamic_cast<Gtk::Dialog*>(window);
            // Other top-level windows, and a dialog not yet on screen, are passed over until the
            // next tick.
            if (!dialog || !dialog->get_mapped()) continue;
            (*act)(*dialog);
            // The callback was moved to the heap to outlive this function. It runs once and is
            // freed as the timer ends.
            delete act;
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        new std::function<void(Gtk::Dialog&)>(std::move(act)));
  }

  // The value of XDG_GREETER_DATA_DIR; the copies go to its "wallpaper" subfolder.
  std::string greeter_;
  std::string local_;
};

TEST_F(SetBackdropTest, WithoutImagesTheProgramEndsWithStatusOne) {
  // Run as a separate process, which makes a settings backend of its own, so the case needs no
  // process to itself.
  const auto result = Halcyra::Test::run_command({SET_BACKDROP_PROGRAM}, {}, kProgramLimit);
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("No images specified, aborting."), std::string::npos) << result.err;
  EXPECT_EQ(picture_uri(), "");
  EXPECT_TRUE(folder_entries(local_).empty());
  EXPECT_TRUE(folder_entries(Glib::build_filename(greeter_, "wallpaper")).empty());
}

TEST_F(SetBackdropTest, OneImageIsCopiedAndBecomesTheBackground) {
  // Made before the program starts, because the constructor replaces the unusable bus address from
  // SetUp.
  FakeAccountsService accounts;
  // The space in the name tells a path from a URI: the setting must hold "sea%20shore.jpg".
  const auto image = make_jpeg(Glib::build_filename(temp_dir(), "pictures"), "sea shore.jpg", 0x2060a0ff);
  const auto result = Halcyra::Test::run_command({SET_BACKDROP_PROGRAM, image}, {}, kProgramLimit);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  const std::string copy = local_ + "sea shore.jpg";
  EXPECT_EQ(Glib::file_get_contents(copy), Glib::file_get_contents(image));
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(copy));
  const std::string greeter_copy = Glib::build_filename(greeter_, "wallpaper", "sea shore.jpg");
  EXPECT_EQ(Glib::file_get_contents(greeter_copy), Glib::file_get_contents(image));
  // The accounts service gets the plain path of the greeter's copy, while the desktop setting gets
  // the URI of the local copy.
  EXPECT_EQ(accounts.background_files(), std::vector<std::string>{greeter_copy});
}

TEST_F(SetBackdropTest, WithoutAnAccountsServiceTheBackgroundIsStillSet) {
  ALONE_UNLESS_THE_SETTINGS_BACKEND_IS_THIS_CASES();
  // With no fake running, the bus address from SetUp names a socket that does not exist, so the
  // accounts service is out of reach as well.
  g_unsetenv("XDG_GREETER_DATA_DIR");
  const auto image = make_jpeg(temp_dir(), "a.jpg", 0xff0000ff);
  EXPECT_EQ(run({image}), 0);
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(local_ + "a.jpg"));
  // Without the variable the program must not create the folder on its own.
  EXPECT_FALSE(Glib::file_test(greeter_, Glib::FILE_TEST_EXISTS));
}

TEST_F(SetBackdropTest, WithoutAGreeterFolderTheAccountsServiceGetsTheGivenFile) {
  FakeAccountsService accounts;
  g_unsetenv("XDG_GREETER_DATA_DIR");
  const auto image = make_jpeg(temp_dir(), "a.jpg", 0xff0000ff);
  EXPECT_EQ(run({image}), 0);
  // With no greeter copy to name, the path passed on is the argument itself, not the copy in the
  // local folder.
  EXPECT_EQ(accounts.background_files(), std::vector<std::string>{image});
}

TEST_F(SetBackdropTest, ImagesOfTheSystemFolderAreUsedInPlace) {
  ALONE_UNLESS_THE_SETTINGS_BACKEND_IS_THIS_CASES();
  g_unsetenv("XDG_GREETER_DATA_DIR");
  // Lying in the system folder does not spare a path from the image check.
  EXPECT_EQ(run({"/usr/share/backgrounds/not-here.jpg"}), 1);
  EXPECT_EQ(picture_uri(), "");
  std::string system_image;
  // Takes the first regular file in name order; subfolders are passed over.
  for (const auto& name : folder_entries("/usr/share/backgrounds"))
    if (Glib::file_test("/usr/share/backgrounds/" + name, Glib::FILE_TEST_IS_REGULAR)) {
      system_image = "/usr/share/backgrounds/" + name;
      break;
    }
  if (system_image.empty()) GTEST_SKIP() << "this machine has no image in /usr/share/backgrounds";
  EXPECT_EQ(run({system_image}), 0);
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(system_image));
  // The setting points at the system file itself, so nothing may appear in the local folder.
  EXPECT_TRUE(folder_entries(local_).empty());
}

// An argument that gives no image, or a copy that cannot be made, ends the program with status 1 and
// a message, before the background setting or the accounts service hear of any image.
TEST_F(SetBackdropTest, ABadImageChangesNothing) {
  FakeAccountsService accounts;
  const std::string pictures = Glib::build_filename(temp_dir(), "pictures");
  const auto good = make_jpeg(pictures, "good.jpg", 0xff0000ff);
  // One good run first, so that there is a background, an accounts call and a greeter copy to
  // lose; the rows below then check that all three stay as they were.
  const auto first = Halcyra::Test::run_command({SET_BACKDROP_PROGRAM, good}, {}, kProgramLimit);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const auto uri_before = picture_uri();
  ASSERT_EQ(uri_before, Glib::filename_to_uri(local_ + "good.jpg"));
  const auto calls_before = accounts.background_files();
  // A plain file where a parent folder is needed, so no folder can be created beneath it.
  const std::string blocker = Glib::build_filename(temp_dir(), "a-file");
  Glib::file_set_contents(blocker, "");
  // An empty folder used as the only place to look for schemas, so the background schema is not
  // found.
  const std::string no_schemas = Halcyra::Test::make_temp_subdir("no-schemas");
  // Text where a picture should be, under an image's name and under its own, and nothing at all.
  const std::string text_as_jpeg = Glib::build_filename(pictures, "notes.jpg");
  Glib::file_set_contents(text_as_jpeg, "Remember the milk.\n");
  const std::string text = Glib::build_filename(pictures, "notes.txt");
  Glib::file_set_contents(text, "Remember the milk.\n");
  const std::string empty = Glib::build_filename(pictures, "empty.png");
  Glib::file_set_contents(empty, "");
  const auto other = make_jpeg(pictures, "other.jpg", 0x00ff00ff);

  // Each row gives the arguments, the environment to run under and a part of the expected error
  // text. Several rows put a valid image before the bad argument, to show that the valid one is
  // not acted on either.
  const struct {
    const char* what;
    std::vector<std::string> images;
    std::vector<std::pair<const char*, std::string>> env;
    std::string message;
  } cases[] = {
      {"a missing image", {other, pictures + "/missing.jpg"}, {}, pictures + "/missing.jpg"},
      {"a folder", {pictures}, {}, pictures + " is not an image file"},
      {"a text file named as a picture", {other, text_as_jpeg}, {}, text_as_jpeg + " is not an image file"},
      {"a text file", {text}, {}, text + " is not an image file"},
      {"an empty file", {empty}, {}, empty + " is not an image file"},
      {"a backgrounds folder that cannot be made",
       {other},
       {{"XDG_DATA_HOME", blocker + "/data"}},
       "could not be copied to " + blocker + "/data/backgrounds/"},
      {"no background schema",
       {other},
       {{"GSETTINGS_SCHEMA_DIR", no_schemas}, {"XDG_DATA_DIRS", no_schemas}},
       "org.gnome.desktop.background"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty optional records that the variable was unset, which is restored differently from an
    // empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : c.env) {
      const char* old = g_getenv(name);
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      g_setenv(name, value.c_str(), TRUE);
    }
    std::vector<std::string> argv{SET_BACKDROP_PROGRAM};
    argv.insert(argv.end(), c.images.begin(), c.images.end());
    const auto result = Halcyra::Test::run_command(argv, {}, kProgramLimit);
    // Put back before the checks, so a failing row does not leave its environment to the next.
    for (const auto& [name, value] : saved) {
      if (value)
        g_setenv(name.c_str(), value->c_str(), TRUE);
      else
        g_unsetenv(name.c_str());
    }

    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(picture_uri(), uri_before);
    // The mock's list only grows, so an equal list means that no further call arrived.
    EXPECT_EQ(accounts.background_files(), calls_before);
    // A greeter copy replaces the one before it, so "good.jpg" still being there shows that the
    // run ended before that step.
    EXPECT_EQ(folder_entries(Glib::build_filename(greeter_, "wallpaper")), std::vector<std::string>{"good.jpg"});
  }
}

TEST_F(SetBackdropTest, ImagesWithOneBaseNameKeepTheirOwnCopies) {
  ALONE_UNLESS_THE_SETTINGS_BACKEND_IS_THIS_CASES();
  g_unsetenv("XDG_GREETER_DATA_DIR");
  // The same name in two folders, with different colours and so different bytes.
  const auto first = make_jpeg(Glib::build_filename(temp_dir(), "one"), "photo.jpg", 0xff0000ff);
  const auto second = make_jpeg(Glib::build_filename(temp_dir(), "two"), "photo.jpg", 0x00ff00ff);
  ASSERT_EQ(run({first}), 0);
  ASSERT_EQ(run({second}), 0);
  // "photo.jpg" is taken by an image with other bytes, so the second copy gets the next free name.
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(local_ + "photo-2.jpg"));
  EXPECT_EQ(Glib::file_get_contents(local_ + "photo.jpg"), Glib::file_get_contents(first));
  EXPECT_EQ(Glib::file_get_contents(local_ + "photo-2.jpg"), Glib::file_get_contents(second));

  // The same image again, or the copy itself, is not copied once more.
  ASSERT_EQ(run({first}), 0);
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(local_ + "photo.jpg"));
  ASSERT_EQ(run({local_ + "photo-2.jpg"}), 0);
  EXPECT_EQ(picture_uri(), Glib::filename_to_uri(local_ + "photo-2.jpg"));
  // Four runs, but two files: the last two runs found their image already in the folder.
  EXPECT_EQ(folder_entries(local_), (std::vector<std::string>{"photo-2.jpg", "photo.jpg"}));
}

TEST_F(SetBackdropTest, TheGreeterFolderLosesOnlyTheCopiesMadeHere) {
  FakeAccountsService accounts;
  const std::string wallpaper = Glib::build_filename(greeter_, "wallpaper");
  g_mkdir_with_parents(wallpaper.c_str(), 0755);
  Glib::file_set_contents(Glib::build_filename(wallpaper, "keep.txt"), "not ours");
  // A picture this program did not write, under a name that the third run wants.
  const auto foreign = make_jpeg(wallpaper, "c.jpg", 0x123456ff);
  const auto foreign_bytes = Glib::file_get_contents(foreign);

  const std::string pictures = Glib::build_filename(temp_dir(), "pictures");
  // Each run replaces the greeter copy of the run before: "a.jpg" goes when "b.jpg" arrives, and
  // "b.jpg" goes on the third run. That run finds "c.jpg" taken by the foreign file and writes
  // "c-2.jpg".
  for (auto [name, colour] :
       {std::pair{"a.jpg", 0xff0000ffu}, {"b.jpg", 0x00ff00ffu}, {"c.jpg", 0x0000ffffu}})
    ASSERT_EQ(run({make_jpeg(pictures, name, colour)}), 0);

  EXPECT_EQ(folder_entries(wallpaper), (std::vector<std::string>{"c-2.jpg", "c.jpg", "keep.txt"}));
  EXPECT_EQ(Glib::file_get_contents(foreign), foreign_bytes);
  EXPECT_EQ(Glib::file_get_contents(Glib::build_filename(wallpaper, "c-2.jpg")),
            Glib::file_get_contents(Glib::build_filename(pictures, "c.jpg")));
  // All three paths are in the history, though the first two files are gone by now.
  EXPECT_EQ(accounts.background_files(),
            (std::vector<std::string>{Glib::build_filename(wallpaper, "a.jpg"),
                                      Glib::build_filename(wallpaper, "b.jpg"),
                                      Glib::build_filename(wallpaper, "c-2.jpg")}));
}

TEST_F(SetBackdropTest, TwoImagesAcceptedAtTheStartPositionBecomeAnHourlySlideshow) {
  ALONE_UNLESS_THE_SETTINGS_BACKEND_IS_THIS_CASES();
  FakeAccountsService accounts;
  const std::string pictures = Glib::build_filename(temp_dir(), "pictures");
  const auto a = make_jpeg(pictures, "a.jpg", 0xff0000ff);
  const auto b = make_jpeg(pictures, "b.jpg", 0x00ff00ff);
  std::string label_markup, title;
  // Installed before run(), as the dialog opens inside that call.
  when_dialog_shows([&](Gtk::Dialog& dialog) {
    title = dialog.get_title();
    // Walks the widget tree with a stack. Each label found overwrites the one before, so the label
    // visited last is the one compared below.
    std::vector<Gtk::Widget*> pending{&dialog};
    while (!pending.empty()) {
      auto* widget = pending.back();
      pending.pop_back();
      // get_label() keeps the markup tags, so the bold interval can be checked too.
      if (auto* label = dynamic_cast<Gtk::Label*>(widget)) label_markup = label->get_label();
      if (auto* container = dynamic_cast<Gtk::Container*>(widget))
        for (auto* child : container->get_children()) pending.push_back(child);
    }
    // Return triggers the default response, "Create slideshow", with the slider still at its start
    // position 50, which is 3600 seconds.
    Halcyra::Test::press_key(dialog, GDK_KEY_Return);
  });
  ASSERT_EQ(run({a, b}), 0);
  EXPECT_EQ(title, "Set As Desktop Slideshow");
  EXPECT_EQ(label_markup, "Show each photo for <b>1 hour</b>");

  const std::string file = local_ + "slideshow.xml";
  const std::string la = local_ + "a.jpg", lb = local_ + "b.jpg";
  // Written out in full instead of calling slideshow_text(), so a change to the layout shows up
  // here. The second transition leads back to the first picture.
  const std::string expected =
      "\n    <background>\n        "
      "\n        <static>\n            <duration>3600</duration>\n            <file>" +
      la +
      "</file>\n"
      "        </static>\n        <transition>\n            <duration>1</duration>\n"
      "            <from>" +
      la + "</from>\n            <to>" + lb +
      "</to>\n        </transition>\n    "
      "\n        <static>\n            <duration>3600</duration>\n            <file>" +
      lb +
      "</file>\n"
      "        </static>\n        <transition>\n            <duration>1</duration>\n"
      "            <from>" +
      lb + "</from>\n            <to>" + la +
      "</to>\n        </transition>\n    "
      "\n    </background>";
  EXPECT_EQ(Glib::file_get_contents(file), expected);
  // xmllint checks only that the file is well formed; the exact content is compared above.
  EXPECT_EQ(Halcyra::Test::run_command({"xmllint", "--noout", file}).exit_status, 0);
  EXPECT_EQ(picture_uri(), "file://" + file);
  // One call for each of the two images, although the desktop shows them as a single slideshow.
  EXPECT_EQ(accounts.background_files().size(), 2u);
}

TEST_F(SetBackdropTest, CancellingTheDialogWritesNoSlideshow) {
  const auto a = make_jpeg(temp_dir(), "a.jpg", 0xff0000ff);
  const auto b = make_jpeg(temp_dir(), "b.jpg", 0x00ff00ff);
  // Escape gives a response other than OK, which the program treats as a cancel.
  when_dialog_shows([](Gtk::Dialog& dialog) { Halcyra::Test::press_key(dialog, GDK_KEY_Escape); });
  EXPECT_EQ(run({a, b}), 1);
  EXPECT_FALSE(Glib::file_test(local_ + "slideshow.xml", Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(picture_uri(), "");
}

TEST_F(SetBackdropTest, AnUnwritableSlideshowFileLeavesTheBackgroundAlone) {
  g_unsetenv("XDG_GREETER_DATA_DIR");
  Brokkar::ensure_local_bg_exists();
  // A folder in the file's place makes the replace fail.
  g_mkdir_with_parents((local_ + "slideshow.xml").c_str(), 0755);
  const auto a = make_jpeg(temp_dir(), "a.jpg", 0xff0000ff);
  // Called directly, so no dialog is needed; the same picture given twice makes up the two
  // entries.
  EXPECT_FALSE(Brokkar::update_slideshow(local_ + "slideshow.xml",
                                         {Gio::File::create_for_path(a), Gio::File::create_for_path(a)}, 5));
  // The setting is written after the file, so the failed write must leave nothing stored.
  EXPECT_EQ(picture_uri(), "");
}

TEST_F(SetBackdropTest, AFileNameThatXmlCannotHoldWritesNoSlideshow) {
  const std::string file = Glib::build_filename(temp_dir(), "show.xml");
  const auto a = Gio::File::create_for_path(temp_dir() + "/a.jpg");
  // The first name is valid UTF-8 but holds a control character that XML forbids; the second has a
  // lone byte that is not UTF-8 at all. The pictures need not exist, as only their paths are used.
  for (const char* name : {"/p/bell\x07.jpg", "/p/latin1-\xe9.jpg"}) {
    EXPECT_FALSE(Brokkar::update_slideshow(file, {a, Gio::File::create_for_path(name)}, 5)) << name;
    // The names are checked before any writing, so not even a partial file may appear.
    EXPECT_FALSE(Glib::file_test(file, Glib::FILE_TEST_EXISTS)) << name;
  }
  EXPECT_EQ(picture_uri(), "");
}

TEST(SlideshowTest, SliderPositionsGiveTheirIntervals) {
  // Covers each unit and the cap. Position 20 gives 46.8 + 5 = 51.8, cut to 51 seconds; 40 gives
  // 1503, cut to 25 minutes or 1500; 80 gives 47950, cut to 13 hours or 46800.
  const struct {
    double position;
    int seconds;
    const char* text;
  } cases[] = {{0, 5, "5 seconds"},      {10, 6, "6 seconds"},    {20, 51, "51 seconds"},
               {25, 120, "2 minutes"},   {30, 360, "6 minutes"},  {40, 1500, "25 minutes"},
               {45, 2700, "45 minutes"}, {50, 3600, "1 hour"},    {60, 10800, "3 hours"},
               {70, 21600, "6 hours"},   {80, 46800, "13 hours"}, {90, 86400, "1 day"},
               {100, 86400, "1 day"}};
  for (const auto& c : cases) {
    const auto delay = Brokkar::delay_for(c.position);
    EXPECT_EQ(delay.seconds, c.seconds) << c.position;
    EXPECT_EQ(delay.text, c.text) << c.position;
  }
}

TEST(SlideshowTest, MarkupInPathsIsEscapedAndTheFileStaysWellFormed) {
  // The first path appears as a picture of its own and, through the wrap from the last picture, as
  // the target of a transition; both places must be escaped.
  const std::string text = Brokkar::slideshow_text({"/p/Tom & <Jerry>.jpg", "/p/b.jpg"}, 60);
  EXPECT_NE(text.find("<file>/p/Tom &amp; &lt;Jerry&gt;.jpg</file>"), std::string::npos);
  EXPECT_NE(text.find("<to>/p/Tom &amp; &lt;Jerry&gt;.jpg</to>"), std::string::npos);
  const auto file = Glib::build_filename(temp_dir(), "show.xml");
  Glib::file_set_contents(file, text);
  // A bare "&" or "<" left in a path would make xmllint reject the file.
  EXPECT_EQ(Halcyra::Test::run_command({"xmllint", "--noout", file}).exit_status, 0);
}

}  // namespace
