// The library's photo page in the built program as a user meets it: a damaged photo says so on the
// page, and its menu offers the RAW editors only for RAW photos.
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

class PhotoPageProgram : public EditProgramFixture {
 protected:
  // The page's context menu, from a right click on the photo, once it shows `item`.
  std::vector<std::string> context_menu(const std::string& item) {
    const auto box = extents_of(program->pid(), "drawing area", "");
    if (box.size() != 4) return {};
    Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(box[0] + box[2] / 2),
                                std::to_string(box[1] + box[3] / 2), "click", "3"});
    return accessibles(program->pid(), item);
  }
};

// The menus of a JPEG, on its page and on its tile, offer its editors but none for RAW photos.
TEST_F(PhotoPageProgram, TheRawEditorsAreOfferedOnlyForRawPhotos) {
  auto offers = [](const std::vector<std::string>& lines, const std::string& item) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("|" + item + "|") != std::string::npos && line.find("showing") != std::string::npos;
    });
  };
  auto lines = context_menu("|Open With...|");
  EXPECT_TRUE(offers(lines, "Open With...")) << joined(lines);
  EXPECT_FALSE(offers(lines, "Open With RAW Editor...")) << joined(lines);
  keys(window, "Escape");
  // The tile's menu, back on the grid.
  keys(window, "Escape");
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) != "Harbour"; }, 30s)) << display.title_of(window);
  keys(window, "shift+F10");
  lines = accessibles(program->pid(), "|Open With...|");
  EXPECT_TRUE(offers(lines, "Open With...")) << joined(lines);
  EXPECT_FALSE(offers(lines, "Open With RAW Editor...")) << joined(lines);
  keys(window, "Escape");
}

}  // namespace
