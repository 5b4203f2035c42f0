// The slideshow of the built program as a user watches it: a landscape photo and then a portrait
// one, each drawn alone on the show's black, nothing of the slide before left around it. The photos
// are of two shapes, which the library maker of the other program tests does not make.
#include <glib/gstdio.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/pages/photo/tests/drawn-picture.h"

// Last: its macros would meet the names above.
#include <X11/Xlib.h>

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

  // The top-level window under the pointer (there is no window manager); 0 when none is.
  static unsigned long window_under_pointer() {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 0;
    ::Window root = 0, child = 0;
    int root_x, root_y, x_in, y_in;
    unsigned int mask;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &x_in, &y_in, &mask);
    XCloseDisplay(x);
    return child;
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
  Halcyra::Test::run_checked({"xdotool", "key", "Escape"});
  // Keys go to the window under the pointer: the quit waits, as a user does, for the library to be
  // back in place of the show (typed while the show's window is still up, it went with that window).
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "200", "200"});
  EXPECT_TRUE(wait_for([&] { return window_under_pointer() == window; }, std::chrono::seconds(30)))
      << window_under_pointer() << " under the pointer, not " << window;
  ProgramDriver::keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

}  // namespace
