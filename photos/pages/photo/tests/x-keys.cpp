// Apart from the tests: the X headers' macros clash with the test framework's names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace PhotoPageTest {

void x_key(guint keyval, bool down) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keyval), down, CurrentTime);
  XSync(dpy, False);
}

}  // namespace PhotoPageTest
