#pragma once
// Finding, watching and closing another process's top-level windows on the X display ($DISPLAY), for
// the program tests and start-up benchmarks that drive a built program from outside. Other programs
// may share the display and their windows come and go meanwhile: a window that vanishes between two
// requests is skipped, never an error that ends this process.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace Halcyra::Test {

class XWindows {
 public:
  using Window = unsigned long;

  // Opens the display and watches windows being mapped from now on.
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The process's mapped top-level window, matched by the process id the toolkit sets on it.
  std::optional<Window> mapped_window_of(pid_t pid);
  // A top-level window titled `title`, mapped before or within `timeout`; woken by map events.
  std::optional<Window> wait_for_mapped(const std::string& title, std::chrono::milliseconds timeout);
  // The titles of the mapped top-level windows, sorted.
  std::vector<std::string> mapped_titles();
  std::string title_of(Window window);

  // What a window manager sends when the user closes the window.
  void close(Window window);
  // As a user dragging the window's corner.
  void resize(Window window, int width, int height);

 private:
  // The mapped top-level client windows: children of the root or, under a reparenting window
  // manager, the first titled child of each frame.
  std::vector<Window> mapped_clients();
  std::optional<Window> client_of(Window top);
  std::optional<std::string> title_if_any(Window window);

  Display* display_ = nullptr;
};

}  // namespace Halcyra::Test
