// A camera as a user meets it in the built program: a card folder mounted as a mass-storage camera
// with the device manager's events of it coming and going, its page shown when it comes, listing the
// files by capture time while the launcher entry shows the reading, Import All with the report and
// the question whether to delete the files from the camera, and the deletion's progress.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <sched.h>
#include <sys/mount.h>
#include <umockdev.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/launcher-watch.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/process.h"

namespace {

// The device manager's stand-in reads the devices a case adds only in a process that preloads it:
// the test program starts itself again that way, before any case runs.
[[maybe_unused]] const bool preloaded = [] {
  const char* preload = getenv("LD_PRELOAD");
  if (preload && strstr(preload, "libumockdev-preload")) return true;
  std::string cmdline = PhotosTest::read_file("/proc/self/cmdline");
  std::vector<char*> argv;
  for (size_t at = 0; at < cmdline.size(); at += strlen(cmdline.data() + at) + 1) argv.push_back(cmdline.data() + at);
  argv.push_back(nullptr);
  setenv("LD_PRELOAD", CAMERA_PRELOAD, 1);
  execv("/proc/self/exe", argv.data());
  return false;
}();

using namespace PhotosTest;
using namespace ProgramDriver;

void write_jpeg(const std::string& path, guint32 colour, time_t mtime) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, colour);
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr)) << (error ? error->message : "");
  g_clear_error(&error);
  g_object_unref(pixbuf);
  struct utimbuf times{mtime, mtime};
  utime(path.c_str(), &times);
}

void set_mtime(const std::string& path, time_t mtime) {
  struct utimbuf times{mtime, mtime};
  utime(path.c_str(), &times);
}

class CameraProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    // A mount table of the case's own, so the card can be mounted and unmounted here alone.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << g_strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << g_strerror(errno);
    card = Halcyra::Test::make_temp_subdir("card");
    const std::string dir = card + "/DCIM/100HALCY";
    g_mkdir_with_parents(dir.c_str(), 0755);
    // The RAW file was shot first (by its own date, though its file time is later), its JPEG twin
    // beside it; the plain JPEG later.
    write_dng(dir + "/IMG_0002.DNG");
    set_mtime(dir + "/IMG_0002.DNG", 1730000000);
    write_jpeg(dir + "/IMG_0002.JPG", 0x2080c0ff, 1700000000);
    write_jpeg(dir + "/IMG_0001.JPG", 0xc03020ff, 1720000000);
    testbed = umockdev_testbed_new();
  }

  void TearDown() override {
    if (mounted) umount(card.c_str());
    if (testbed) g_object_unref(testbed);
    g_free(device);
  }

  void start(std::vector<std::string> env = {}) {
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string root_dir = root;
    g_free(root);
    env.push_back(std::string("LD_PRELOAD=") + CAMERA_PRELOAD);
    env.push_back("UMOCKDEV_DIR=" + root_dir);
    program = std::make_unique<Program>(std::vector<std::string>{}, env);
    const std::optional<unsigned long> shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }

  // The card goes in: mounted, and the device manager tells of a new USB device.
  void plug_in(const char* name = "card-reader") {
    ASSERT_EQ(mount(card.c_str(), card.c_str(), nullptr, MS_BIND, nullptr), 0) << g_strerror(errno);
    mounted = true;
    g_free(device);
    device = umockdev_testbed_add_device(testbed, "usb", name, nullptr, "idVendor", "0bda", nullptr, "DEVTYPE",
                                         "usb_device", nullptr);
    ASSERT_TRUE(device);
    umockdev_testbed_uevent(testbed, device, "add");
  }

  void pull_out() {
    ASSERT_EQ(umount(card.c_str()), 0) << g_strerror(errno);
    mounted = false;
    umockdev_testbed_uevent(testbed, device, "remove");
  }

  std::vector<std::string> wait_for_line(const std::string& line) { return accessibles(program->pid(), line); }

  void quit() {
    keys(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
  }

  XDisplay display;
  std::string card;
  bool mounted = false;
  UMockdevTestbed* testbed = nullptr;
  gchar* device = nullptr;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

const char* const CAMERA_ROW = "table cell|Mass Storage Camera|sensitive,showing";

TEST_F(CameraProgram, ACameraComesAndGoesInTheSidebarWithTheDeviceEvents) {
  start();
  auto lines = accessibles(program->pid(), "table cell|Photos|");
  EXPECT_FALSE(has(lines, "table cell|Cameras|sensitive,showing")) << joined(lines);

  plug_in();
  lines = wait_for_line(CAMERA_ROW);
  EXPECT_TRUE(has(lines, CAMERA_ROW)) << joined(lines) << program->output();
  EXPECT_TRUE(has(lines, "table cell|Cameras|sensitive,showing")) << joined(lines);
  // The window goes to the new camera's page by itself.
  lines = wait_for_line("icon|IMG_0001.JPG");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("icon|IMG_0001.JPG|", 0) == 0;
  })) << joined(lines) << program->output();

  pull_out();
  EXPECT_TRUE(wait_for([&] {
    lines = accessibles(program->pid(), "table cell|Photos|");
    return !has(lines, CAMERA_ROW);
  })) << joined(lines);
  EXPECT_FALSE(has(lines, "table cell|Cameras|sensitive,showing")) << joined(lines);

  // Back in, long after the first scan: only the device event can bring it.
  plug_in("card-reader-2");
  lines = wait_for_line(CAMERA_ROW);
  EXPECT_TRUE(has(lines, CAMERA_ROW)) << joined(lines);
  quit();
}

// A card as phones write it: JPEGs with their shooting time but no thumbnail inside. Three of the five
// were imported before from the library folder; the switch hides exactly those.
TEST_F(CameraProgram, HidingImportedPhotosKnowsJpegsWithoutThumbnails) {
  const std::string dir = card + "/DCIM/100HALCY";
  for (const char* old : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0002.DNG"}) g_unlink((dir + "/" + old).c_str());
  const std::string pictures = std::string(g_get_home_dir()) + "/Pictures";
  g_mkdir_with_parents(pictures.c_str(), 0755);
  // Outside tools run without this process's preload: its sanitizer runtime would leak-check them.
  auto tool = [](std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "-u", "LD_PRELOAD"});
    return Halcyra::Test::run_checked(argv);
  };
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "IMG_000" + std::to_string(i) + ".JPG", path = dir + "/" + name;
    write_jpeg(path, 0x103050ffu + guint32(i) * 0x30100000u, 1720000000 + i);
    tool({"exiftool", "-q", "-overwrite_original", "-P",
          "-DateTimeOriginal=2024:07:0" + std::to_string(i) + " 10:00:00", path});
    ASSERT_EQ(tool({"exiftool", "-s3", "-ThumbnailImage", path}), "");
    if (i <= 3) tool({"cp", "-p", path, pictures + "/" + name});
  }
  const std::string settings = std::string(g_get_user_config_dir()) + "/glib-2.0/settings";
  g_mkdir_with_parents(settings.c_str(), 0755);
  std::ofstream(settings + "/keyfile") << "[org/halcyra/photos/preferences/files]\nauto-import=true\n";
  start({"GSETTINGS_BACKEND=keyfile"});
  ASSERT_TRUE(wait_for([&] { return query(db_path(), "SELECT count(*) FROM PhotoTable WHERE event_id != -1") == "3\n"; }))
      << program->output();
  plug_in();
  wait_for_line(CAMERA_ROW);

  const auto tiles = [&](size_t expected) {
    std::vector<std::string> shown;
    wait_for(
        [&] {
          shown.clear();
          for (const auto& line : accessibles(program->pid(), "icon|IMG_"))
            if (line.rfind("icon|IMG_", 0) == 0 && line.find("showing") != std::string::npos)
              shown.push_back(line.substr(5, line.find('|', 5) - 5));
          std::sort(shown.begin(), shown.end());
          return shown.size() == expected;
        },
        std::chrono::seconds(30));
    return shown;
  };
  // The switch is on from the start, as the setting is by default.
  const std::string hide = "Hide photos already imported";
  const std::string on = "check box|" + hide + "|sensitive,showing,checked";
  ASSERT_TRUE(has(accessibles(program->pid(), on), on)) << joined(accessibles(program->pid(), "check box|"));
  const std::vector<std::string> fresh{"IMG_0004.JPG", "IMG_0005.JPG"};
  EXPECT_EQ(tiles(2), fresh) << program->output();
  ASSERT_TRUE(act(program->pid(), "check box", hide, "click"));
  EXPECT_EQ(tiles(5).size(), 5u);
  ASSERT_TRUE(act(program->pid(), "check box", hide, "click"));
  EXPECT_EQ(tiles(2), fresh);
  quit();
}

struct DeleteAnswer {
  const char* button;
  bool files_remain;
};

class CameraImportProgram : public CameraProgram, public ::testing::WithParamInterface<DeleteAnswer> {};

// The launcher shows `progress` and then hides the entry. Another task may hide it first (the import
// ends only once the question after it is answered, while the removal already runs), so the wait is for
// the hide that follows the progress, not for the first one.
bool shown_then_hidden(LauncherWatch& launcher, double progress) {
  return wait_for([&] {
    const auto& updates = launcher.updates();
    auto shown = std::find_if(updates.begin(), updates.end(),
                              [&](const LauncherWatch::Update& u) { return u.visible && u.progress == progress; });
    return shown != updates.end() &&
           std::any_of(shown, updates.end(), [](const LauncherWatch::Update& u) { return !u.visible; });
  });
}

TEST_P(CameraImportProgram, ImportAllReportsAndAsksWhetherToDeleteFromTheCamera) {
  start();
  LauncherWatch launcher;
  plug_in();
  wait_for_line(CAMERA_ROW);

  // By capture time, the RAW file and its twin as one tile; the launcher entry counted the two files
  // read and is hidden again.
  auto lines = wait_for_line("icon|IMG_0001.JPG");
  EXPECT_TRUE(shown_then_hidden(launcher, 0.5)) << program->output();
  std::vector<std::string> tiles;
  for (const auto& line : lines)
    if (line.rfind("icon|IMG_", 0) == 0) tiles.push_back(line.substr(5, line.rfind('|') - 5));
  EXPECT_EQ(tiles, (std::vector<std::string>{"IMG_0002.DNG, RAW+JPEG", "IMG_0001.JPG"})) << joined(lines) << program->output();
  screenshot("camera-page");

  ASSERT_TRUE(click(program->pid(), "push button", "Import All")) << program->output();
  lines = accessibles(program->pid(), "push button|Keep|");
  const std::string text = joined(lines);
  EXPECT_NE(text.find("2 photos successfully imported."), std::string::npos) << text;
  EXPECT_NE(text.find("Delete these 2 photos from camera?"), std::string::npos) << text;
  launcher.clear();
  ASSERT_TRUE(click(program->pid(), "push button", GetParam().button)) << program->output();

  const std::string dir = card + "/DCIM/100HALCY";
  if (GetParam().files_remain) {
    EXPECT_TRUE(exists(dir + "/IMG_0001.JPG"));
    EXPECT_TRUE(exists(dir + "/IMG_0002.DNG"));
    EXPECT_TRUE(exists(dir + "/IMG_0002.JPG"));
  } else {
    EXPECT_TRUE(wait_for([&] { return !exists(dir + "/IMG_0001.JPG"); })) << program->output();
    EXPECT_TRUE(wait_for([&] { return !exists(dir + "/IMG_0002.DNG") && !exists(dir + "/IMG_0002.JPG"); }));
    // The removal's progress dialog mirrors each file removed on the launcher entry, then hides it.
    EXPECT_TRUE(shown_then_hidden(launcher, 0.5)) << program->output();
  }
  quit();
  // The library holds both shots, the RAW file with its twin as its camera development.
  EXPECT_EQ(query(db_path(), "SELECT count(*) FROM PhotoTable"), "2\n");
  const std::string backing = query(db_path(), "SELECT filepath FROM BackingPhotoTable");
  EXPECT_NE(backing.find("/IMG_0002.JPG\n"), std::string::npos) << backing;
}

INSTANTIATE_TEST_SUITE_P(Answers, CameraImportProgram,
                         ::testing::Values(DeleteAnswer{"Keep", true}, DeleteAnswer{"Delete", false}),
                         [](const auto& info) { return std::string(info.param.files_remain ? "Keep" : "Delete"); });

}  // namespace
