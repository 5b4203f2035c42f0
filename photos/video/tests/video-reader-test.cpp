// Durations, tag dates and preview frames of real ffmpeg files through GStreamer and the helper
// program, helpers that fail or hang, the file-name test and the preparation of an import.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "photos/video/tests/video-fixture.h"
#include "photos/video/video-reader.h"

namespace {

using namespace VideoTest;

// Runs VideoReader on files in a folder made for each test. Helper scripts write their traces to
// the same folder, where runs() and the tests pick them up.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    dir = make_dir("videos");
    // The helper path and the time limits are static, so they outlast a test that changes them.
    // Setting them again here keeps one test's script or short limit from reaching the next.
    VideoReader::set_thumbnailer_bin(VIDEO_THUMBNAILER);
    allow_slow_decoding();
  }

  static Glib::RefPtr<Gio::File> file(const std::string& path) { return Gio::File::create_for_path(path); }
  // Compares addresses, not pixels, so it relies on the badge being one shared object.
  static bool is_badge(const PixbufPtr& pixbuf) {
    return pixbuf && pixbuf.get() == VideoReader::get_noninterpretable_badge().get();
  }
  // The number of lines the helper script appended to its log.
  int runs() const {
    // Without a log the stream fails to open, the loop does not run and the count is 0.
    std::ifstream in(dir + "/runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  std::string dir;
};

TEST_F(Reader, FfmpegClipsGiveTheirDurationAndAFrame) {
  for (const char* name : {"clip.mp4", "clip.avi", "clip.mov", "clip.mkv"}) {
    SCOPED_TRACE(name);
    std::string path = make_clip(dir, name);
    VideoReader reader(file(path));
    double duration = reader.read_clip_duration();
    // The test picture lasts 2 seconds; the margin allows for containers that round the length to
    // whole frames.
    EXPECT_NEAR(duration, 2.0, 0.05);
    EXPECT_NEAR(duration, ffprobe_duration(path), 0.05);
    PixbufPtr frame = reader.read_preview_frame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(is_badge(frame));
    // The frame comes in the clip's own size, not scaled to a thumbnail.
    EXPECT_EQ(gdk_pixbuf_get_width(frame.get()), 320);
    EXPECT_EQ(gdk_pixbuf_get_height(frame.get()), 240);
    // Kept: the same picture again.
    EXPECT_EQ(reader.read_preview_frame().get(), frame.get());
  }
}

TEST_F(Reader, TheTagDateIsLocalMidnight) {
  // Giving extra arguments replaces make_clip's default ones, so this clip has no creation_time
  // and the date tag stands alone.
  std::string path = make_clip(dir, "dated.mkv", {"-metadata", "date=2012-07-01"});
  VideoReader reader(file(path));
  // Called for the timestamp it leaves in the reader; the duration is not looked at.
  reader.read_clip_duration();
  ASSERT_TRUE(reader.get_timestamp());
  auto midnight = Glib::DateTime::create_local(2012, 7, 1, 0, 0, 0);
  EXPECT_EQ(reader.get_timestamp()->to_unix(), midnight.to_unix());
}

TEST_F(Reader, DurationErrors) {
  VideoReader missing(file(dir + "/missing.mp4"));
  try {
    missing.read_clip_duration();
    ADD_FAILURE() << "no error for a missing file";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(VideoError::domain().matches(error, VideoError::FILE));
    EXPECT_EQ(error.what(), "video file '" + dir + "/missing.mp4' does not exist or is inaccessible");
  }
  // A missing file gives no picture at all, unlike a clip that cannot be decoded, which gives the
  // badge.
  EXPECT_FALSE(missing.read_preview_frame());

  // The file exists but holds no container, so the error must be CONTENTS and not FILE.
  std::string broken = write_file(dir + "/broken.mp4", std::string(4096, 'x'));
  VideoReader reader(file(broken));
  // The second round checks that a failure is not kept as a result: asking again must throw again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      reader.read_clip_duration();
      ADD_FAILURE() << "no error for a broken clip";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(VideoError::domain().matches(error, VideoError::CONTENTS));
      // rfind from position 0 can match only at the start. The rest of the message comes from
      // GStreamer and is left open.
      EXPECT_EQ(error.what().raw().rfind("GStreamer couldn't extract clip information: ", 0), 0u)
          << error.what();
    }
  }
}

TEST_F(Reader, AFailingHelperLeavesTheBadge) {
  std::string clip = make_clip(dir, "clip.mp4");
  // Each run adds one line to the log, which is how runs() counts calls of the helper.
  VideoReader::set_thumbnailer_bin(write_script(dir + "/fails", "echo run >> " + dir + "/runs\nexit 2\n"));
  VideoReader reader(file(clip));
  EXPECT_TRUE(is_badge(reader.read_preview_frame()));
  EXPECT_TRUE(is_badge(reader.read_preview_frame()));
  // Two requests but one run: the reader keeps the badge after a failure and does not start the
  // helper again.
  EXPECT_EQ(runs(), 1);

  // An image with a failing status, and a status 0 with no image, are no frame either.
  VideoReader::set_thumbnailer_bin(write_script(dir + "/lies", "cat " + dir + "/frame.png\nexit 3\n"));
  // The real helper writes its image to standard output. It is called by its own path here,
  // because the reader's setting already points to a script.
  std::string png = Halcyra::Test::run_checked({VIDEO_THUMBNAILER, clip});
  write_file(dir + "/frame.png", png);
  EXPECT_FALSE(VideoReader::run_thumbnailer(clip));
  VideoReader::set_thumbnailer_bin(write_script(dir + "/silent", "exit 0\n"));
  EXPECT_FALSE(VideoReader::run_thumbnailer(clip));
  VideoReader::set_thumbnailer_bin(dir + "/not-there");
  EXPECT_FALSE(VideoReader::run_thumbnailer(clip));
  // The counterpart to the script that exits with 3: the same image with status 0 is accepted, so
  // it was the status that got the other refused.
  VideoReader::set_thumbnailer_bin(write_script(dir + "/good", "cat " + dir + "/frame.png\n"));
  EXPECT_TRUE(VideoReader::run_thumbnailer(clip));
}

// The helper is read on the calling thread against a deadline: a helper that hangs is killed when it
// runs out, even when the caller is the main thread with no main loop running, and it is gone after.
TEST_F(Reader, AHangingHelperIsKilledAtTheDeadline) {
  // The clip and the image are made before the limit is shortened below.
  std::string clip = make_clip(dir, "clip.mp4");
  std::string png = Halcyra::Test::run_checked({VIDEO_THUMBNAILER, clip});
  write_file(dir + "/frame.png", png);
  struct Case {
    const char* what;
    // The shell writes its own process id and then execs sleep, which keeps that id, so the pid
    // file names the process that hangs.
    std::string script;
  } cases[] = {
      // Half an image, then never an end.
      {"writes part of an image",
       "echo $$ > " + dir + "/pid\nhead -c 200 " + dir + "/frame.png\nexec sleep 1000\n"},
      // The whole image and a closed output, but no exit.
      {"closes its output and lingers",
       "echo $$ > " + dir + "/pid\ncat " + dir + "/frame.png\nexec sleep 1000 >&-\n"},
  };
  VideoReader::set_thumbnailer_timeout_ms(1500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VideoReader::set_thumbnailer_bin(write_script(dir + "/hangs", c.script));
    auto start = std::chrono::steady_clock::now();
    // A new reader per row, since a reader keeps its first picture and would not run the second
    // script.
    VideoReader reader(file(clip));
    PixbufPtr frame = reader.read_preview_frame();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(is_badge(frame));
    // The lower bound, 100 ms under the limit of 1500, shows that the helper was given its time;
    // the upper one lies far below the 1000 seconds it would sleep.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::seconds(60));
    // Killed and reaped: no process of that id runs the helper, not even as a zombie.
    std::string pid = Glib::file_get_contents(dir + "/pid");
    std::string cmdline = "/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline";
    // The system may give the id to another process, so an existing entry counts only if its
    // command line mentions sleep.
    EXPECT_FALSE(Glib::file_test(cmdline, Glib::FILE_TEST_EXISTS) &&
                 Glib::file_get_contents(cmdline).find("sleep") != std::string::npos);
  }
}

TEST_F(Reader, WorkerThreadsReadFramesAtOnce) {
  std::string clip = make_clip(dir, "clip.mp4");
  std::vector<std::thread> threads;
  // Atomic because four threads may add to it at the same time.
  std::atomic<int> frames{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      VideoReader reader(file(clip));
      // The threads share the clip but not a reader. A short duration or a badge leaves the count
      // below 4.
      if (reader.read_clip_duration() > 1.9 && !is_badge(reader.read_preview_frame())) ++frames;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(frames, 4);
}

// The limits the process starts with, read before any case sets its own.
const int thumbnailer_limit_at_start = VideoReader::get_thumbnailer_timeout_ms();
const int discoverer_limit_at_start = VideoReader::get_discoverer_timeout_ms();

// Compares the saved copies, because a Reader test that ran earlier in the process has raised the
// live limits to 120000 ms.
TEST(VideoReaderLimits, TheHelperHasTenSecondsAndTheDiscovererFive) {
  EXPECT_EQ(thumbnailer_limit_at_start, 10'000);
  EXPECT_EQ(discoverer_limit_at_start, 5'000);
}

// None of these files is created, so the answer has to come from the name alone. Capitals make no
// difference, and a name that is nothing but an extension still counts.
TEST(VideoFileNames, FollowTheMimeDatabase) {
  struct Case {
    const char* name;
    bool video;
  } cases[] = {
      {"clip.MOV", true},    {"clip.mp4", true},   {"clip.avi", true},   {"clip.mkv", true},
      {"index.bdmv", false}, {"00001.cpi", false}, {"00001.MPL", false}, {"photo.jpg", false},
      {"notes.txt", false},  {"clip", false},      {".mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoReader::is_supported_video_filename(c.name), c.video);
  }
}

// Adds the import parameters to the Reader setup. An override time of 0 stands for none given.
class Prepare : public Reader {
 protected:
  VideoImportParams params(const std::string& path, int64_t override_time = 0) {
    return VideoImportParams(file(path), ImportID(1700000000), "0123456789abcdef0123456789abcdef",
                             std::make_shared<Thumbnails>(), override_time);
  }
};

TEST_F(Prepare, AClipFillsItsRowAndThumbnails) {
  std::string path = make_clip(dir, "clip.mp4");
  // Differs from the clip's own date, so that the exposure time checked below tells which of the
  // two was used.
  auto p = params(path, 1'300'000'000);
  // Holds on to the original object, so that the later comparison of pointers cannot be fooled by
  // a reused address.
  auto given = p.thumbnails;
  ASSERT_EQ(VideoReader::prepare_for_import(p), ImportResult::SUCCESS);
  const VideoRow& row = p.row;
  // Preparing fills the row but gives it no id.
  EXPECT_FALSE(row.video_id.is_valid());
  EXPECT_EQ(row.filepath, path);
  EXPECT_EQ(row.filesize,
            int64_t(Gio::File::create_for_path(path)->query_info("standard::size")->get_size()));
  EXPECT_EQ(row.width, 320);
  EXPECT_EQ(row.height, 240);
  EXPECT_NEAR(row.clip_duration, 2.0, 0.05);
  EXPECT_TRUE(row.is_interpretable);
  // The container's date wins over the one given.
  EXPECT_EQ(row.exposure_time, 1517155200);
  EXPECT_EQ(row.import_id, 1700000000);
  EXPECT_EQ(row.md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(row.title, "");
  EXPECT_EQ(row.comment, "");
  EXPECT_EQ(row.flags, 0u);
  ASSERT_TRUE(p.thumbnails);
  EXPECT_NE(p.thumbnails, given);
  PixbufPtr big = p.thumbnails->get(ThumbnailCacheSize::BIG);
  ASSERT_TRUE(big);
  // The 320-pixel frame is enlarged to 360 for the big thumbnail.
  EXPECT_EQ(gdk_pixbuf_get_width(big.get()), 360);
  EXPECT_TRUE(p.thumbnails->get(ThumbnailCacheSize::MEDIUM));
}

TEST_F(Prepare, ExposureTimeFallsBackToTheTagDateAndThenTheOverride) {
  // Matroska is refused by the container reader, so the date has to come from the tag found while
  // reading the duration.
  auto tagged = params(make_clip(dir, "tagged.mkv", {"-metadata", "date=2012-07-01"}));
  ASSERT_EQ(VideoReader::prepare_for_import(tagged), ImportResult::SUCCESS);
  EXPECT_EQ(tagged.row.exposure_time, Glib::DateTime::create_local(2012, 7, 1, 0, 0, 0).to_unix());

  // An AVI made without metadata carries neither date, which leaves the override as the last
  // choice.
  auto plain = params(make_clip(dir, "plain.avi", {}), 1'300'000'000);
  ASSERT_EQ(VideoReader::prepare_for_import(plain), ImportResult::SUCCESS);
  EXPECT_EQ(plain.row.exposure_time, 1'300'000'000);
}

TEST_F(Prepare, UnreadableClipsAreImportedAsNotInterpretable) {
  // The name passes as a video and only the contents fail. The import still succeeds, with the
  // badge's size and a duration of 0 in the row.
  auto broken = params(write_file(dir + "/broken.mp4", std::string(4096, 'x')));
  ASSERT_EQ(VideoReader::prepare_for_import(broken), ImportResult::SUCCESS);
  EXPECT_FALSE(broken.row.is_interpretable);
  EXPECT_EQ(broken.row.clip_duration, 0);
  PixbufPtr badge = VideoReader::get_noninterpretable_badge();
  EXPECT_EQ(broken.row.width, gdk_pixbuf_get_width(badge.get()));
  EXPECT_EQ(broken.row.height, gdk_pixbuf_get_height(badge.get()));

  // From here on the import itself is refused, and each cause has its own result: a name that is
  // no video, a folder, a path with nothing there.
  auto text = params(write_file(dir + "/notes.txt", "text"));
  EXPECT_EQ(VideoReader::prepare_for_import(text), ImportResult::UNSUPPORTED_FORMAT);
  auto folder = params(make_dir("folder.mp4"));
  EXPECT_EQ(VideoReader::prepare_for_import(folder), ImportResult::NOT_A_FILE);
  auto missing = params(dir + "/missing.mp4");
  EXPECT_EQ(VideoReader::prepare_for_import(missing), ImportResult::FILE_ERROR);
}

}  // namespace
