#pragma once
// Finding and closing the photo program's top-level windows on an X display, for the tests and the
// start-up benchmark that drive the built program from outside. Windows are matched by the process id
// GTK sets on them, since other programs may share the display.
#include <sys/types.h>

#include <optional>
#include <string>

namespace PhotosX11 {

class XWindows {
 public:
  // The display DISPLAY names.
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The process's mapped top-level window, as an X window id.
  std::optional<unsigned long> mapped_window_of(pid_t pid);
  std::string title_of(unsigned long window);
  // What a window manager sends when the user closes the window.
  void close(unsigned long window);

 private:
  void* display_;
};

}  // namespace PhotosX11
