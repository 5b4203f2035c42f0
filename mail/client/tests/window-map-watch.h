#pragma once
// Waits, on X events rather than on timers, until a top-level window with a given title is mapped:
// how the program tests and the start-up benchmark see the main window come up in another process.
#include <chrono>
#include <string>

typedef struct _XDisplay Display;

namespace MailClientTest {

class WindowMapWatch {
 public:
  // Watches the default display ($DISPLAY) from now on.
  WindowMapWatch();
  ~WindowMapWatch();
  WindowMapWatch(const WindowMapWatch&) = delete;
  WindowMapWatch& operator=(const WindowMapWatch&) = delete;

  bool ok() const { return display_ != nullptr; }
  // True once a top-level window titled `title` is mapped (now or before), false after `timeout`.
  bool wait_for_mapped(const std::string& title, std::chrono::milliseconds timeout);
  // Asks the window found last to close, as a window manager does when the user closes it.
  void request_close();
  // Resizes the window found last, as a user dragging its corner does.
  void resize(int width, int height);

 private:
  bool is_titled(unsigned long window, const std::string& title);
  Display* display_ = nullptr;
  unsigned long found_ = 0;
};

}  // namespace MailClientTest
