// The X calls of the notification test, apart from the test framework, whose names X's macros clash with.
#include <X11/Xlib.h>

namespace MailClientTest {

bool move_focus_away() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  const int screen = DefaultScreen(display);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, screen) - 2,
               DisplayHeight(display, screen) - 2);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace MailClientTest
