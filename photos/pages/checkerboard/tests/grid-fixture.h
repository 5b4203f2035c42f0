#pragma once
// The grid's page in a window of its own, over a library of real photos, for the window tests.
#include <gtkmm/window.h>

#include "photos/pages/checkerboard/tests/grid-library.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace GridTest {

// The page in a window of its own, over the library's sources.
class GridWindow {
 public:
  GridWindow(Library& library, int width, int height) {
    monitor_ = page.get_view()->monitor_source_collection(library.sources, std::make_shared<ThumbnailViewManager>(),
                                                          nullptr, library.sources->get_all());
    window.set_default_size(width, height);
    window.add(page);
    window.show_all();
    page.switched_to();
    Halcyra::Test::run_until([&] { return window.get_mapped(); }, 10000);
  }
  ~GridWindow() {
    page.switching_from();
    window.remove();
  }

  CheckerboardLayout& layout() { return page.get_checkerboard_layout(); }
  std::vector<std::shared_ptr<Thumbnail>> exposed() {
    std::vector<std::shared_ptr<Thumbnail>> out;
    for (const auto& item : layout().get_exposed_items()) out.push_back(std::static_pointer_cast<Thumbnail>(item));
    return out;
  }
  // Every tile on screen shows its full-quality image.
  bool sharp() {
    if (layout().get_columns() == 0 || layout().get_exposed_items().empty()) return false;
    for (const auto& item : layout().get_visible_items())
      if (!item->is_exposed() || !std::static_pointer_cast<Thumbnail>(item)->is_high_quality()) return false;
    return true;
  }
  bool wait_sharp(unsigned timeout_ms = 30000) {
    return Halcyra::Test::run_until([&] { return sharp(); }, timeout_ms);
  }

  GridPage page;
  Gtk::Window window;

 private:
  std::shared_ptr<ViewCollectionMonitor> monitor_;
};

}  // namespace GridTest
