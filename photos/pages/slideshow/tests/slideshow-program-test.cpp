// The slideshow of the built program as a user watches it: a landscape photo and then a portrait
// one, each drawn alone on the show's black, nothing of the slide before left around it. The photos
// are of two shapes, which the library maker of the other program tests does not make.
#include <glib/gstdio.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/pages/photo/tests/drawn-picture.h"

namespace {

using namespace PhotosTest;

class SlideshowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    ProgramDriver::first_start(display);
    if (HasFatalFailure()) return;
    const std::string dir = Halcyra::Test::make_temp_subdir("pictures");
    const struct {
      int id;
      const char *name, *size;
    } photos[] = {{1, "Wide", "1000x600"}, {2, "Tall", "600x1000"}};
    for (const auto& p : photos) {
      const std::string file = dir + "/" + p.name + ".jpg";
      Halcyra::Test::run_checked({"convert", "-size", p.size, "gradient:teal-orange", file});
      GStatBuf st;
      ASSERT_EQ(g_stat(file.c_str(), &st), 0);
      const std::string size = p.size;
      const std::string width = size.substr(0, size.find('x')), height = size.substr(size.find('x') + 1);
      execute(db_path(),
              "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
              "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) "
              "VALUES (" + std::to_string(p.id) + ", '" + file + "', " + width + ", " + height + ", " +
                  std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) + ", " +
                  std::to_string(1500000000 + p.id) + ", 1, 1, 1, -1, 'md5" + std::to_string(p.id) + "', 1, 0, 0, 0, '" +
                  p.name + "')");
    }
    program = std::make_unique<Program>(std::vector<std::string>{});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ProgramDriver::accessibles(program->pid(), "icon|Wide,");
  }
  void TearDown() override {
    if (HasFailure()) ProgramDriver::screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // The slide on screen once it is drawn alone with the given shape, or what is drawn after 20 s.
  Drawn slide_of_shape(double aspect) {
    Drawn drawn;
    wait_for(
        [&] {
          drawn = drawn_in(ProgramDriver::extents_of(program->pid(), "drawing area", ""));
          return drawn.one_picture && std::abs(double(drawn.width) / drawn.height - aspect) < 0.02;
        },
        std::chrono::seconds(20));
    return drawn;
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(SlideshowProgram, EachSlideIsDrawnAlone) {
  ProgramDriver::keys(window, "Right");
  ProgramDriver::keys(window, "F5");
  const Drawn wide = slide_of_shape(1000.0 / 600.0);
  EXPECT_TRUE(wide.one_picture) << wide.width << "x" << wide.height;
  const Drawn tall = slide_of_shape(600.0 / 1000.0);
  EXPECT_TRUE(tall.one_picture && tall.width < tall.height) << tall.width << "x" << tall.height;
  // A quit typed right behind the Escape that ends the show reaches the program.
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "0", "Escape", "ctrl+q"});
  const std::optional<int> status = program->wait(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "still running after the quit\n" << program->output();
  EXPECT_EQ(*status, 0) << program->output();
  EXPECT_EQ(program->output().find("CRITICAL"), std::string::npos) << program->output();
}

}  // namespace
