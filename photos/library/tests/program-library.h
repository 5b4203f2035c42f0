#pragma once
// A library for the program tests: made by a first start of the built program, then given one photo
// row for each shot, each a real JPEG file of one colour.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "photos/main/tests/program-test-support.h"

namespace ProgramDriver {

struct LibraryShot {
  std::string title;
  std::string color;
  int rating = 0;
};

// The photos get ids 1, 2, ... in order, exposure times that grow with the id, and no event.
inline void make_program_library(PhotosTest::XDisplay& display, const std::vector<LibraryShot>& shots,
                                 int width, int height) {
  using namespace PhotosTest;
  {
    Program first({});
    auto shown = first.window(display);
    ASSERT_TRUE(shown) << first.output();
    display.close(*shown);
    ASSERT_EQ(first.wait(), 0) << first.output();
  }
  const std::string dir = Halcyra::Test::make_temp_subdir("pictures");
  const std::string size = std::to_string(width) + ", " + std::to_string(height);
  std::string rows;
  int id = 1;
  for (const LibraryShot& shot : shots) {
    const std::string file = dir + "/" + shot.title + ".jpg";
    Halcyra::Test::run_checked(
        {"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + shot.color, file});
    GStatBuf st;
    ASSERT_EQ(g_stat(file.c_str(), &st), 0);
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(id) + ", '" + file + "', " + size +
            ", " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) + ", " +
            std::to_string(1500000000 + id) + ", 1, 1, 1, -1, 'md5" + std::to_string(id) + "', 1, 0, " +
            std::to_string(shot.rating) + ", 0, '" + shot.title + "')";
    ++id;
  }
  execute(
      db_path(),
      "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
      "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) "
      "VALUES " +
          rows);
}

}  // namespace ProgramDriver
