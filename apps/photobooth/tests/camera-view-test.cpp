#include <gdkmm/pixbuf.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "apps/photobooth/src/camera-view.h"
#include "booth-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

using Flarn::Widgets::CameraView;
using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;

namespace {

// The duration gst-discoverer-1.0 reads from a file, in seconds (negative when it reads none).
double discovered_seconds(const std::string& path) {
  std::string out;
  int status = 0;
  Glib::spawn_sync("", std::vector<std::string>{FLARN_TEST_DISCOVERER, path}, Glib::SpawnFlags(0), {}, &out,
                   nullptr, &status);
  auto at = out.find("Duration: ");
  int h = 0, m = 0;
  double s = 0;
  if (at == std::string::npos || std::sscanf(out.c_str() + at, "Duration: %d:%d:%lf", &h, &m, &s) != 3)
    return -1;
  return h * 3600 + m * 60 + s;
}

// With the process's file size limit at `bytes` (a write past it fails), calls `start` and runs the
// main loop until `done` holds; the limit is lifted again.
bool run_with_file_size_limit(rlim_t bytes, const std::function<void()>& start,
                              const std::function<bool()>& done) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  struct rlimit small = limit;
  small.rlim_cur = bytes;
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  bool ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (ok) {
    start();
    ok = run_until(done);
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, old_handler);
  return ok;
}

// Once the view is ready: a recording of a second of stream, saved as `video`. A busy machine makes
// the live source skip frames, and the file's length counts the frames it got.
void record_a_second(CameraView& view, const std::string& video) {
  ASSERT_TRUE(run_until([&] { return view.is_ready_for_capture(); }));
  ASSERT_TRUE(view.start_recording());
  ASSERT_TRUE(run_until([&] { return view.get_recorded_duration() >= GST_SECOND; }));
  view.stop_recording();
  ASSERT_TRUE(run_until([&] { return !video.empty(); }));
  EXPECT_GT(discovered_seconds(video), 0.3);
}

struct Booth : ::testing::Test {
  void SetUp() override {
    FlarnTest::init();
    LogCapture::install(true);
    home = FlarnTest::configure_user_dirs();
  }
  std::string home;
};

}  // namespace

// Set-up runs from the main loop after construction, not inside it; capture before that is refused.
TEST_F(Booth, SetUpRunsOnTheMainLoopAndCaptureWaitsForIt) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  EXPECT_FALSE(view.is_ready_for_capture());
  EXPECT_FALSE(view.take_photo());
  EXPECT_TRUE(LogCapture::contains("Device isn't ready for taking photos.", G_LOG_LEVEL_WARNING));
  EXPECT_FALSE(view.start_recording());
  EXPECT_TRUE(LogCapture::contains("Device isn't ready for recording videos.", G_LOG_LEVEL_WARNING));
  ASSERT_TRUE(run_until([&] { return initialized; }));
  EXPECT_TRUE(view.is_ready_for_capture());
  view.stop_recording();
  EXPECT_TRUE(
      LogCapture::contains("Cannot stop recording because no record is running.", G_LOG_LEVEL_WARNING));
}

// Two photos in a row get two files; each is a JPEG of the mirrored frame. The player takes one photo
// at a time: the second is asked for once the first is written.
TEST_F(Booth, PhotosAreSavedMirroredAndNeverOverwritten) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  std::vector<std::string> saved;
  view.signal_photo_saved().connect([&](const std::string& p) { saved.push_back(p); });
  ASSERT_TRUE(run_until([&] { return initialized; }));
  for (std::size_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(run_until([&] { return view.is_ready_for_capture(); }));
    ASSERT_TRUE(view.take_photo());
    ASSERT_TRUE(run_until([&] { return saved.size() == n; }));
  }
  EXPECT_NE(saved[0], saved[1]);
  EXPECT_EQ(FlarnTest::list_dir(home + "/Pictures/Webcam").size(), 2u);
  for (auto& path : saved) {
    EXPECT_EQ(Glib::path_get_dirname(path), home + "/Pictures/Webcam");
    auto photo = Gdk::Pixbuf::create_from_file(path);
    ASSERT_EQ(photo->get_width(), 320);
    ASSERT_EQ(photo->get_height(), 240);
    // The pattern's top row is white at the left and blue at the right: mirrored, blue is left.
    const guint8* left = photo->get_pixels() + 10 * photo->get_rowstride() + 5 * 3;
    EXPECT_GT(left[2], 150) << "blue";
    EXPECT_LT(left[0], 100) << "red";
  }
}

// A recording is as long as the stream it was fed: stopped after 2 s of stream time, it lasts 2 s.
TEST_F(Booth, ARecordingLastsAsLongAsItRan) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  std::string video;
  view.signal_video_saved().connect([&](const std::string& p) { video = p; });
  ASSERT_TRUE(run_until([&] { return initialized; }));
  ASSERT_TRUE(view.start_recording());
  EXPECT_TRUE(view.is_recording_video());
  EXPECT_FALSE(view.take_photo()) << "no photo while recording";
  EXPECT_FALSE(view.start_recording()) << "one recording at a time";
  ASSERT_TRUE(run_until([&] { return view.get_recorded_duration() >= 2 * GST_SECOND; }));
  view.stop_recording();
  ASSERT_TRUE(run_until([&] { return !video.empty(); }));
  EXPECT_FALSE(view.is_recording_video());
  EXPECT_EQ(Glib::path_get_dirname(video), home + "/Videos/Webcam");
  EXPECT_TRUE(g_str_has_suffix(video.c_str(), ".ogv"));
  double seconds = discovered_seconds(video);
  EXPECT_GT(seconds, 1.8);
  EXPECT_LT(seconds, 2.6);
}

// A camera that cannot start leaves the view uninitialised, with the warning.
TEST_F(Booth, ACameraThatFailsToStartIsNeverInitialized) {
  CameraView view(FlarnTest::camera("v4l2src", "/nonexistent/video0", "Broken"));
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  ASSERT_TRUE(run_until(
      [&] { return LogCapture::contains("Initializing camera view failed.", G_LOG_LEVEL_WARNING); }));
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(initialized);
  EXPECT_FALSE(view.take_photo());
}

// A folder that cannot take the file refuses the capture at once, saying why: the player would only
// log its failed write and take nothing more.
TEST_F(Booth, CaptureIntoAFolderThatCannotTakeTheFileIsRefused) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  std::vector<std::pair<bool, std::string>> failures;
  view.signal_capture_failed().connect(
      [&](bool is_video, const Glib::ustring& message) { failures.emplace_back(is_video, message); });
  ASSERT_TRUE(run_until([&] { return initialized; }));
  ASSERT_EQ(g_rmdir((home + "/Pictures").c_str()), 0);
  EXPECT_FALSE(view.take_photo());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_FALSE(failures[0].first);
  EXPECT_NE(failures[0].second.find(home + "/Pictures/Webcam"), std::string::npos) << failures[0].second;
  EXPECT_TRUE(LogCapture::contains("Could not save " + home + "/Pictures/Webcam/", G_LOG_LEVEL_WARNING));
  // The videos folder holds a file where the "Webcam" folder belongs.
  Glib::file_set_contents(home + "/Videos/Webcam", "not a folder");
  EXPECT_FALSE(view.start_recording());
  EXPECT_FALSE(view.is_recording_video());
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[1].first);
  EXPECT_NE(failures[1].second.find(g_strerror(ENOTDIR)), std::string::npos) << failures[1].second;
}

// A write that fails once the player has taken the photo (here: past the process's file size limit)
// is reported with its file, and the camera takes photos and records again afterwards.
TEST_F(Booth, AWriteThatFailsLateIsReportedAndTheCameraGoesOn) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  std::vector<std::string> failures, saved;
  std::string video;
  view.signal_capture_failed().connect([&](bool, const Glib::ustring& m) { failures.push_back(m); });
  view.signal_photo_saved().connect([&](const std::string& p) { saved.push_back(p); });
  view.signal_video_saved().connect([&](const std::string& p) { video = p; });
  ASSERT_TRUE(run_until([&] { return initialized; }));

  // A photo is larger than 512 bytes.
  ASSERT_TRUE(run_with_file_size_limit(
      512, [&] { EXPECT_TRUE(view.take_photo()); }, [&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("The photo could not be saved"), std::string::npos) << failures[0];
  EXPECT_TRUE(saved.empty());

  ASSERT_TRUE(run_until([&] { return view.is_ready_for_capture(); }));
  ASSERT_TRUE(view.take_photo());
  ASSERT_TRUE(run_until([&] { return !saved.empty(); }));
  EXPECT_EQ(Gdk::Pixbuf::create_from_file(saved[0])->get_width(), 320) << "the photo saved is the new one";
  record_a_second(view, video);
  EXPECT_EQ(failures.size(), 1u);
}

// A recording whose file stops taking data midway (past the process's file size limit) is reported
// with its file, the process goes on, and the next recording works.
TEST_F(Booth, ARecordingWhoseWriteFailsMidwayIsReportedAndTheNextOneWorks) {
  CameraView view(FlarnTest::fake_camera());
  bool initialized = false;
  view.signal_initialized().connect([&] { initialized = true; });
  std::vector<std::string> failures;
  std::string video;
  view.signal_capture_failed().connect([&](bool is_video, const Glib::ustring& m) {
    EXPECT_TRUE(is_video);
    failures.push_back(m);
  });
  view.signal_video_saved().connect([&](const std::string& p) { video = p; });
  ASSERT_TRUE(run_until([&] { return initialized; }));

  ASSERT_TRUE(view.start_recording());
  ASSERT_TRUE(run_until([&] { return view.get_recorded_duration() >= GST_SECOND / 4; }));
  ASSERT_TRUE(run_with_file_size_limit(
      4096, [] {}, [&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("The video could not be saved"), std::string::npos) << failures[0];
  record_a_second(view, video);
  EXPECT_EQ(failures.size(), 1u);
}
