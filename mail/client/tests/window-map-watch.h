#pragma once
// The program tests' and the start-up benchmark's view of the main window coming up in another
// process: the window found last is the one closed or resized.
#include <algorithm>
#include <chrono>
#include <string>

#include "tests/support/x-windows.h"

namespace MailClientTest {

class WindowMapWatch {
 public:
  bool ok() const { return windows_.ok(); }
  // True once a top-level window titled `title` is mapped (now or before), false after `timeout`.
  bool wait_for_mapped(const std::string& title, std::chrono::milliseconds timeout) {
    auto window = windows_.wait_for_mapped(title, timeout);
    if (window) found_ = *window;
    return window.has_value();
  }
  // Whether a top-level window titled `title` is mapped now.
  bool mapped(const std::string& title) {
    const auto titles = windows_.mapped_titles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
  void request_close() {
    if (found_) windows_.close(found_);
  }
  void resize(int width, int height) {
    if (found_) windows_.resize(found_, width, height);
  }

 private:
  Halcyra::Test::XWindows windows_;
  Halcyra::Test::XWindows::Window found_ = 0;
};

}  // namespace MailClientTest
