#pragma once
// A library for the program tests: made by a first start of the program, then given real JPEG
// files in its photo table, each with its exposure time and event.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "photos/main/tests/program-test-support.h"

namespace ProgramDriver {

struct Shot {
  const char* title;
  const char* color;
  int64_t exposure;
  int event;  // -1 for none
};

// Starts the program once so that it makes its library, and closes it.
inline void first_start(PhotosTest::XDisplay& display, const std::vector<std::string>& env = {}) {
  PhotosTest::Program first({}, env);
  auto shown = first.window(display);
  ASSERT_TRUE(shown) << first.output();
  display.close(*shown);
  ASSERT_EQ(first.wait(), 0) << first.output();
}

// A 640 x 480 JPEG for each shot in a folder of the case's own, recorded as photos 1, 2, ...
inline void add_shots(const std::vector<Shot>& shots) {
  const std::string dir = Halcyra::Test::make_temp_subdir("pictures");
  std::string rows;
  int id = 1;
  for (const Shot& shot : shots) {
    const std::string file = dir + "/" + shot.title + ".jpg";
    Halcyra::Test::run_checked({"convert", "-size", "640x480", std::string("xc:") + shot.color, file});
    GStatBuf st;
    ASSERT_EQ(g_stat(file.c_str(), &st), 0);
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + file + "', 640, 480, " +
            std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) + ", " + std::to_string(shot.exposure) +
            ", 1, 1, 1, " + std::to_string(shot.event) + ", 'md5" + std::to_string(id) + "', 1, 0, 0, 0, '" +
            shot.title + "')";
    ++id;
  }
  PhotosTest::execute(PhotosTest::db_path(),
                      "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, "
                      "orientation, original_orientation, import_id, event_id, md5, time_created, flags, rating, "
                      "file_format, title) VALUES " +
                          rows);
}

}  // namespace ProgramDriver
