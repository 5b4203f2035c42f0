// The camera page on a card: the counts of its tiles as they come, show, hide, are selected and go;
// a camera that cannot be read (another program holds it, a library call fails), told to the user
// once with no tiles left; and a camera that the desktop mounted, unmounted on request and read.
#include "photos/pages/camera-import/import-page.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolitem.h>

#include "photos/camera/tests/disk-camera.h"
#include "photos/camera/tests/fake-mount.h"
#include "photos/core/data-view.h"
#include "photos/core/view-collection.h"
#include "photos/core/view-filter.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/main/app-dirs.h"
#include "photos/raw/tests/dng-fixture.h"

namespace {

// Fixture for running a real page without a user: dialogs are recorded in a file that the tests
// read back, and the camera's initialisation and the mount lookup can be replaced by a case.
class CameraPage : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    load();
    dialogs = dir + "/dialogs";
    g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
  }
  // The overrides are static and hold lambdas that refer to a test's locals, which are gone by
  // now. Left in place, they would be called by the next test that opens a camera.
  void TearDown() override {
    CameraScan::set_camera_init_override({});
    CameraMounts::set_lookup_for_tests({});
    Library::TearDown();
  }
  // A file that cannot be read counts as empty text. That is the normal state before the first
  // dialog, since the cases delete the file at their start, and it lets a wait loop poll this
  // freely.
  std::string read_dialogs() const {
    try {
      return Glib::file_get_contents(dialogs);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  std::string dialogs;
};

// Both cases end with an idle page that has no tiles and was not refreshed. They differ in the
// telling: a locked camera gets a dialog and a message on the page, another failure gets a dialog
// with the library's text and code, and the page stays without a message.
TEST_F(CameraPage, TheUserIsToldWhyNoFileIsShown) {
  struct Case {
    int init_result;
    const char* dialog;
    std::optional<std::string> page_message;
  };
  const Case cases[] = {
      {GP_ERROR_IO_LOCK,
       "Photos\tThe camera is locked by another application.  Lumbra can only access the camera when it's unlocked.  "
       "Please close any other application using the camera and try again.",
       "Please close any other application using the camera."},
      {GP_ERROR_IO, "Unable to fetch previews from the camera:\nI/O problem (-7)", std::nullopt},
  };
  const std::string card = dir + "/card";
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);
  for (const Case& c : cases) {
    g_unlink(dialogs.c_str());
    CameraScan::set_camera_init_override([&](const GPhoto::CameraHandle&) { return c.init_result; });
    ImportPage page(disk_camera(card), "gphoto2://[disk:" + card + "]/", "Card", {});
    // Only a locked camera is followed by the locked signal. For the plain I/O error "told" starts
    // out true, so the loop below waits for the end of the reading alone.
    bool done = false, told = c.init_result != GP_ERROR_IO_LOCK;
    page.signal_idle_again().connect([&] { done = true; });
    page.signal_locked_handled().connect([&] { told = true; });
    // The signals are connected before this call, so that none sent during the reading is missed.
    // The page must report itself busy as soon as the call returns.
    page.ready();
    EXPECT_TRUE(page.is_busy());
    while (!done || !told) g_main_context_iteration(nullptr, TRUE);

    EXPECT_FALSE(page.is_busy());
    EXPECT_FALSE(page.is_refreshed());
    EXPECT_EQ(page.get_import_sources()->get_count(), 0);
    EXPECT_NE(read_dialogs().find(c.dialog), std::string::npos) << read_dialogs();
    EXPECT_EQ(page.get_checkerboard_layout().get_message(), c.page_message);
    EXPECT_EQ(page.get_refresh_message(), GPhoto::result_description(c.init_result));
  }
}

void write_jpeg(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x30a040ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
}

// A card with a RAW file and its JPEG twin, a plain JPEG and a video.
std::string make_card(const std::string& dir) {
  const std::string card = dir + "/card", shots = card + "/DCIM/100HALCY";
  g_mkdir_with_parents(shots.c_str(), 0755);
  write_dng(shots + "/IMG_0002.DNG");
  write_jpeg(shots + "/IMG_0002.JPG");
  write_jpeg(shots + "/IMG_0001.JPG");
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // returns a string.
  EXPECT_TRUE(g_file_set_contents((shots + "/MVI_0003.MOV").c_str(), "not a movie", -1, nullptr));
  return card;
}

// Keeps a view when the predicate is true, so a tile is hidden exactly when its source is a video.
class HideVideos : public ViewFilter {
 public:
  bool predicate(DataView& view) override {
    return !dynamic_cast<VideoImportSource*>(view.get_source().get());
  }
};

// Follows the three counters through loading, selecting, filtering and removal. "All" ignores the
// filter, while "visible" and "selected" both lose the hidden video.
TEST_F(CameraPage, TheTrackerCountsTheTilesShownVisibleAndSelected) {
  // A video without a frame shows the program's badge, looked for beside the program.
  const std::string bin = dir + "/bin";
  g_mkdir_with_parents(bin.c_str(), 0755);
  ASSERT_EQ(symlink(PHOTOS_ICONS_DIR, (bin + "/icons").c_str()), 0);
  // Gives the path of a program inside the new folder, though no such file is there; only its
  // place matters for finding the icons link made above. It has to come before the page reads the
  // card and needs the badge.
  AppDirs::init(bin + "/halcyra-photos");
  const std::string card = make_card(dir);
  ImportPage page(disk_camera(card), "gphoto2://[disk:" + card + "]/", "Card", {});
  CameraViewTracker& tracker = *page.get_view_tracker();
  std::vector<int> videos_seen;
  // Notes the number of videos at each change among all tiles. The end of the test expects 1 and
  // then 0: one change when the video comes, one when it goes, and none from selecting or
  // filtering.
  tracker.get_all().signal_videos_changed().connect([&] { videos_seen.push_back(tracker.get_all().get_videos()); });
  bool done = false;
  page.signal_idle_again().connect([&] { done = true; });
  page.ready();
  while (!done) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(page.is_refreshed());

  auto view = page.get_view();
  // In the order all, visible, selected, the same as in the expected lists below.
  auto counts = [&] {
    return std::vector<std::string>{tracker.get_all().to_string(), tracker.get_visible().to_string(),
                                    tracker.get_selected().to_string()};
  };
  // The RAW file and its twin are one tile, counted as RAW.
  EXPECT_EQ(counts(), (std::vector<std::string>{"3 total/1 photos/1 videos/1 raw", "3 total/1 photos/1 videos/1 raw",
                                                "0 total/0 photos/0 videos/0 raw"}));
  view->select_all();
  EXPECT_EQ(tracker.get_selected().to_string(), "3 total/1 photos/1 videos/1 raw");
  auto filter = std::make_shared<HideVideos>();
  // Hiding the video also takes it out of the selection: 3 selected become 2, with the photo and
  // the RAW file left.
  view->install_view_filter(filter);
  EXPECT_EQ(counts(), (std::vector<std::string>{"3 total/1 photos/1 videos/1 raw", "2 total/1 photos/0 videos/1 raw",
                                                "2 total/1 photos/0 videos/1 raw"}));
  view->remove_view_filter(filter);
  EXPECT_EQ(tracker.get_visible().to_string(), "3 total/1 photos/1 videos/1 raw");

  auto sources = page.get_import_sources();
  auto marker = sources->start_marking();
  for (const auto& source : sources->get_all()) marker->mark(source);
  // Removes the marked sources together while two of their tiles or more may still be selected, so
  // the selected counter has to fall to zero along with the others.
  sources->destroy_marked(*marker, false);
  EXPECT_EQ(counts(), (std::vector<std::string>{"0 total/0 photos/0 videos/0 raw", "0 total/0 photos/0 videos/0 raw",
                                                "0 total/0 photos/0 videos/0 raw"}));
  EXPECT_EQ(videos_seen, (std::vector<int>{1, 0}));
}

// The toolbar's bar while the camera is read: each preview loaded moves it on and names the file,
// and it is hidden and empty again at the end.
TEST_F(CameraPage, TheProgressBarFollowsEachFileRead) {
  const std::string card = dir + "/card";
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);
  write_jpeg(card + "/DCIM/IMG_0001.JPG");
  write_jpeg(card + "/DCIM/IMG_0002.JPG");
  ImportPage page(disk_camera(card), "gphoto2://[disk:" + card + "]/", "Card", {});
  Gtk::ProgressBar* bar = nullptr;
  // The bar sits inside a tool item, so the search looks at the child of each item and not at the
  // toolbar's children themselves.
  for (Gtk::Widget* item : page.get_toolbar()->get_children())
    if (auto* tool = dynamic_cast<Gtk::ToolItem*>(item))
      if (auto* found = dynamic_cast<Gtk::ProgressBar*>(tool->get_child())) bar = found;
  ASSERT_TRUE(bar);
  std::vector<std::string> seen;
  // Text and fraction go into one list, so the test fixes their order relative to each other too.
  // The fraction is noted in whole percent: with two files, one read gives 50 and both give 100.
  bar->property_text().signal_changed().connect([&] { seen.push_back("text " + bar->get_text()); });
  bar->property_fraction().signal_changed().connect(
      [&] { seen.push_back("fraction " + std::to_string(int(bar->get_fraction() * 100))); });
  bool done = false;
  page.signal_idle_again().connect([&] { done = true; });
  page.ready();
  while (!done) g_main_context_iteration(nullptr, TRUE);

  EXPECT_EQ(seen, (std::vector<std::string>{"text Fetching photo information", "fraction 0",
                                            "text Fetching preview for IMG_0001.JPG",
                                            "fraction 50", "text Fetching preview for IMG_0002.JPG", "fraction 100",
                                            "text ", "fraction 0"}));
  EXPECT_FALSE(bar->get_visible());
}

// Each case opens a new page on the same card, which the desktop seems to hold at first. The page
// meets the lock, looks up the mount, asks the user, and on a yes unmounts and reads again.
TEST_F(CameraPage, AMountedCameraIsUnmountedOnRequestAndReadAgain) {
  struct Case {
    const char* name;
    // The answers to the question and to what follows it.
    std::vector<int> answers;
    // Unset when the unmount succeeds, otherwise the error text that the mount reports.
    std::optional<std::string> unmount_failure;
    bool locked_after_unmount;
    // Counts the requests, so a failed unmount is one as well; only the declined case has none.
    int unmounts;
    int tiles;
    const char* dialog_after;
    std::optional<std::string> page_message;
  };
  const char* const question = "Photos\tLumbra needs to unmount the camera from the filesystem in order to access it.  Continue?\n";
  const char* const cannot_unmount = "\nUnable to unmount camera.  Try unmounting the camera from the file manager.\n";
  const Case cases[] = {
      {"unmounted and read", {Gtk::RESPONSE_YES}, std::nullopt, false, 1, 2, "", std::nullopt},
      // Asked once: the read after the unmount fails outright.
      {"still locked", {Gtk::RESPONSE_YES, Gtk::RESPONSE_OK}, std::nullopt, true, 1, 0, cannot_unmount, std::nullopt},
      {"declined", {Gtk::RESPONSE_CANCEL}, std::nullopt, false, 0, 0, "", "Please unmount the camera."},
      {"unmount fails", {Gtk::RESPONSE_YES, Gtk::RESPONSE_OK}, "device busy", false, 1, 0, cannot_unmount, std::nullopt},
  };
  // One list for the whole process: every dialog takes the next answer.
  std::string answers;
  // Joined in the order of the cases: yes; yes, ok; cancel; yes, ok gives "-8,-8,-5,-6,-8,-5,". A
  // case that shows one dialog more or less than it lists would shift the answers of those after
  // it.
  for (const Case& c : cases)
    for (int answer : c.answers) answers += std::to_string(answer) + ",";
  g_setenv("HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES", answers.c_str(), TRUE);

  const std::string card = dir + "/card";
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);
  write_jpeg(card + "/DCIM/IMG_0001.JPG");
  write_jpeg(card + "/DCIM/IMG_0002.JPG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_unlink(dialogs.c_str());
    // The lambdas below share this flag. Once the unmount clears it, the lookup finds no mount and
    // the camera opens, unless the case keeps it locked.
    bool mounted = true;
    auto mount = std::make_shared<FakeMount>();
    mount->failure = c.unmount_failure;
    mount->on_unmounted = [&] { mounted = false; };
    std::string looked_up;
    // Answers through the callback at once, and notes the address asked for, which must be the one
    // the page was given.
    CameraMounts::set_lookup_for_tests([&](const std::string& uri, CameraMounts::Found found) {
      looked_up = uri;
      found(mounted ? mount : nullptr);
    });
    // The camera library's own lock stands in for the desktop's hold: the card is read as usual.
    CameraScan::set_camera_init_override(
        [&](const GPhoto::CameraHandle&) { return mounted || c.locked_after_unmount ? GP_ERROR_IO_LOCK : GP_OK; });
    const std::string uri = "gphoto2://[disk:" + card + "]/";
    ImportPage page(disk_camera(card), uri, "Card", {});
    bool told = false;
    page.signal_locked_handled().connect([&] { told = true; });
    page.ready();
    // Three things are awaited, since the signal alone does not show that the second reading is
    // over or that the error dialog has been recorded. Each pass blocks until the main context has
    // something to do.
    while (!told || page.is_busy() || read_dialogs().find(c.dialog_after) == std::string::npos)
      g_main_context_iteration(nullptr, TRUE);

    EXPECT_EQ(looked_up, uri);
    EXPECT_EQ(mount->unmounts, c.unmounts);
    // One question, and the error after it when there is one.
    const std::string told_user = read_dialogs();
    // rfind gives the last place of the question, so 0 means that the record begins with it and
    // that it does not come again in full.
    EXPECT_EQ(told_user.rfind(question), 0u) << told_user;
    // Searches behind the first question for its closing word, which also catches a second
    // question with a different beginning.
    EXPECT_EQ(told_user.find("Continue?", strlen(question)), std::string::npos) << told_user;
    EXPECT_NE(told_user.find(c.dialog_after), std::string::npos) << told_user;
    EXPECT_EQ(page.get_import_sources()->get_count(), c.tiles);
    // Only the case that unmounts and then reads has tiles, and only there does the page count as
    // refreshed; a refusal or a failed unmount leaves it unread.
    EXPECT_EQ(page.is_refreshed(), c.tiles > 0);
    EXPECT_EQ(page.get_checkerboard_layout().get_message(), c.page_message);
  }
}

}  // namespace
