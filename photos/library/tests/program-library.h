#pragma once
// A library for the program tests: made by a first start of the built program, then given one photo
// row for each shot, each a real JPEG file of one colour.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"

namespace ProgramDriver {

struct LibraryShot {
  std::string title;
  std::string color;
  int rating = 0;
  int64_t exposure = 0;  // 0: one that grows with the id
  int event = -1;        // -1 for none
};

// Starts the program once so that it makes its library, and closes it.
inline void first_start(PhotosTest::XDisplay& display, const std::vector<std::string>& env = {}) {
  PhotosTest::Program first({}, env);
  auto shown = first.window(display);
  ASSERT_TRUE(shown) << first.output();
  display.close(*shown);
  ASSERT_EQ(first.wait(), 0) << first.output();
}

// A JPEG for each shot in a folder of the case's own, recorded as photos 1, 2, ... in order.
inline void add_shots(const std::vector<LibraryShot>& shots, int width = 640, int height = 480) {
  using namespace PhotosTest;
  const std::string dir = Halcyra::Test::make_temp_subdir("pictures");
  const std::string size = std::to_string(width) + ", " + std::to_string(height);
  std::string rows;
  int id = 1;
  // Shots of one colour are copies of the first file made in it.
  std::map<std::string, std::string> made;
  for (const LibraryShot& shot : shots) {
    const std::string file = dir + "/" + shot.title + ".jpg";
    if (auto first = made.find(shot.color); first != made.end()) {
      std::filesystem::copy_file(first->second, file);
    } else {
      Halcyra::Test::run_checked(
          {"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + shot.color, file});
      made.emplace(shot.color, file);
    }
    GStatBuf st;
    ASSERT_EQ(g_stat(file.c_str(), &st), 0);
    const int64_t exposure = shot.exposure ? shot.exposure : 1500000000 + id;
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + file + "', " + size +
            ", " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) + ", " +
            std::to_string(exposure) + ", 1, 1, 1, " + std::to_string(shot.event) + ", 'md5" +
            std::to_string(id) + "', 1, 0, " + std::to_string(shot.rating) + ", 0, '" + shot.title + "')";
    ++id;
  }
  execute(
      db_path(),
      "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
      "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) "
      "VALUES " +
          rows);
}

struct LibraryClip {
  std::string title;
  int event;
  int64_t exposure;
  std::string extension = "mp4";
};

// A second of real video for each clip, named by its title, recorded as videos 1, 2, ...
inline void add_videos(const std::vector<LibraryClip>& clips) {
  using namespace PhotosTest;
  const std::string dir = Halcyra::Test::make_temp_subdir("videos");
  std::string rows;
  int id = 1;
  for (const LibraryClip& clip : clips) {
    const std::string file = dir + "/" + clip.title + "." + clip.extension;
    Halcyra::Test::run_checked({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc=size=64x48:rate=5", "-t", "1", "-pix_fmt", "yuv420p", file});
    GStatBuf st;
    ASSERT_EQ(g_stat(file.c_str(), &st), 0);
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + file +
            "', 64, 48, 1.0, 1, " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) + ", " +
            std::to_string(clip.exposure) + ", 1, " + std::to_string(clip.event) + ", 'vmd5" +
            std::to_string(id) + "', 1, 0, '" + clip.title + "', 0)";
    ++id;
  }
  execute(db_path(),
          "INSERT INTO VideoTable (id, filename, width, height, clip_duration, is_interpretable, filesize, "
          "timestamp, exposure_time, import_id, event_id, md5, time_created, rating, title, flags) VALUES " +
              rows);
}

// The end of a case: a screenshot of a failure for a look, then the program quit by its accelerator.
inline void end_case(const std::unique_ptr<PhotosTest::Program>& program, unsigned long window) {
  if (::testing::Test::HasFailure()) screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
  if (!program) return;
  keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

inline void make_program_library(PhotosTest::XDisplay& display, const std::vector<LibraryShot>& shots,
                                 int width, int height) {
  first_start(display);
  if (::testing::Test::HasFatalFailure()) return;
  add_shots(shots, width, height);
}

}  // namespace ProgramDriver
