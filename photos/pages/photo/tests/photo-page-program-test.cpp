// The library's photo page in the built program as a user meets it: a damaged photo says so on the
// page.
#include <glib/gstdio.h>

#include <fstream>

#include "photos/pages/photo/tests/drawn-picture.h"
#include "photos/pages/photo/tests/edit-program-fixture.h"

namespace {

using namespace PhotosTest;
using namespace std::chrono_literals;

// The first 20,000 bytes of a JPEG of 1000 × 800 pixels.
class DamagedPhotoPage : public EditProgramFixture {
 protected:
  void make_picture(const std::string& path) override {
    const std::string whole = Halcyra::Test::make_temp_subdir("whole") + "/whole.jpg";
    Halcyra::Test::run_checked({"convert", "-size", "1000x800", "plasma:", "-quality", "95", whole});
    const std::string bytes = read_file(whole);
    ASSERT_GT(bytes.size(), 60000u);
    cut_ = bytes.substr(0, 20000);
    std::ofstream(path, std::ios::binary) << cut_;
  }
  std::string cut_;
};

TEST_F(DamagedPhotoPage, SaysSoOnThePageAndLeavesTheFile) {
  const std::string said = "drawing area|Photo file damaged: ";
  const auto lines = accessibles(program->pid(), said);
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(said, 0) == 0; });
  ASSERT_NE(line, lines.end()) << joined(lines);
  const std::string canvas = line->substr(13, line->rfind('|') - 13);
  Lettering seen;
  EXPECT_TRUE(paints_a_message(program->pid(), canvas, 200, &seen))
      << canvas << ": " << seen.width << "x" << seen.height << ", " << seen.pixels << " pixels";
  quit();
  EXPECT_TRUE(read_file(file_) == cut_) << "the file was written";
}

}  // namespace
