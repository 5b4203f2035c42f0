#pragma once
// The photo page in a real main window under the X server with the real colour, red-eye and
// straighten tools on its toolbar, over a library holding one real JPEG with a colour gradient, the
// tools' delays on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "photos/commands/command-manager.h"
#include "photos/core/view-collection.h"
#include "photos/editing/adjust-tool.h"
#include "photos/editing/redeye-tool.h"
#include "photos/editing/straighten-tool.h"
#include "photos/main/app-dirs.h"
#include "photos/media/photo-view.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "photos/pages/photo/tests/photo-page-window.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace EditingToolsTest {

// The program's folders as an installed program has them, with its icons (the histogram's nub).
inline void init_app_dirs() {
  const std::string bin = Halcyra::Test::make_temp_subdir("bin");
  Halcyra::Test::run_checked({"ln", "-s", PHOTOS_ICONS_DIR, bin + "/icons"});
  AppDirs::init(bin + "/halcyra-photos");
}

// Red rising to the right, green rising downwards, blue even: every colour step shows.
inline void write_gradient_jpeg(const std::string& path, int width, int height) {
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      p[0] = guchar(40 + 160 * x / width);
      p[1] = guchar(50 + 150 * y / height);
      p[2] = 110;
    }
  gdk_pixbuf_save(pixbuf.get(), path.c_str(), "jpeg", nullptr, "quality", "95", nullptr);
}

class ToolPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    init_app_dirs();
    Slideshow::init();
    const std::string path = library.dir() + "/gradient.jpg";
    write_gradient_jpeg(path, photo_size.width, photo_size.height);
    photo = library.record(path, photo_size);
    controller = std::make_shared<ViewCollection>("controller");
    controller->add(std::make_shared<PhotoView>(photo));
    EditingTools::AdjustTool::set_clock(clock);
    EditingTools::StraightenTool::set_clock(clock);

    page = std::make_unique<PhotoPageTest::ViewPage>(library.sources);
    window = std::make_unique<PhotoPageTest::HostWindow>(*page);
    window->show_all();
    window->set_current_page(*page);
    page->switched_to();
    ASSERT_TRUE(Halcyra::Test::run_until(
        [&] { return page->canvas.get_window() && page->viewport.get_allocated_width() > 100; }));
    page->display_copy_of(controller, photo);
    ASSERT_TRUE(Halcyra::Test::run_until([&] {
      auto ready = page->get_cache()->get_ready_pixbuf(*photo);
      return ready && page->get_unscaled_pixbuf().get() == ready.get();
    }));
    manager()->reset();
  }

  void TearDown() override {
    window.reset();
    page.reset();
    EditingTools::AdjustTool::set_clock({});
    EditingTools::StraightenTool::set_clock({});
    EditingHostPage::terminate();
    Halcyra::Test::drain_main_loop();
    Slideshow::terminate();
  }

  static std::shared_ptr<CommandManager> manager() { return AppWindow::get_command_manager(); }

  // The undo steps on the application window's history, counted by undoing and redoing them all.
  static int undo_steps() {
    int steps = 0;
    while (manager()->undo()) ++steps;
    for (int i = 0; i < steps; ++i) manager()->redo();
    return steps;
  }

  template <class Tool>
  std::shared_ptr<Tool> open(EditingHostPage::Tool which) {
    Gtk::ToggleToolButton& button = page->get_tool_button(which);
    button.set_active(true);
    auto tool = std::dynamic_pointer_cast<Tool>(page->get_current_tool());
    EXPECT_TRUE(tool) << "the toolbar started the tool";
    if (tool && tool->get_tool_window()) {
      EXPECT_TRUE(Halcyra::Test::run_until([&] { return tool->get_tool_window()->get_mapped(); }));
    }
    return tool;
  }

  // A pointer event on the page, as the X server delivers it, in the page's surface coordinates.
  void page_button(GdkEventType type, int x, int y) {
    Halcyra::Test::send_button(page->canvas.get_window()->gobj(), type, x, y, 1);
  }
  void page_motion(int x, int y) { Halcyra::Test::send_motion(page->canvas.get_window()->gobj(), x, y); }

  struct GtkReady {
    GtkReady() { Halcyra::Test::init_gtk(); }
  } gtk_ready;
  // Set by a derived fixture before SetUp.
  Dimensions photo_size{1600, 1200};
  PhotoPageTest::Library library{Halcyra::Test::make_temp_subdir("tools")};
  std::shared_ptr<PhotoPageTest::LibraryPhoto> photo;
  std::shared_ptr<ViewCollection> controller;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<PhotoPageTest::ViewPage> page;
  std::unique_ptr<PhotoPageTest::HostWindow> window;
};

}  // namespace EditingToolsTest
