/*
 * Poses as a window manager by writing window properties over an X connection of its own, separate
 * from the toolkit's. The constructor makes the claim on the root window, set_focused rewrites the
 * state of single windows, and the destructor withdraws the claim. No window is really managed.
 */
#include "apps/terminal/tests/fake-window-manager.h"

#include <gdk/gdkx.h>

// After the toolkit headers: Xlib defines common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace TerminalTest {

FakeWindowManager::FakeWindowManager() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  display_ = display;
  Window root = DefaultRootWindow(display);
  Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  // The check window must name itself too: clients follow the root's property to it and compare,
  // which exposes a claim left by a manager that has gone.
  XChangeProperty(display, check, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  Atom supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                      XInternAtom(display, "_NET_WM_STATE_FOCUSED", False), supporting};
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 3);
  // Waits until the server has handled the requests, so other clients' later reads see them.
  XSync(display, False);
}

void FakeWindowManager::set_focused(void* gdk_window, bool focused) {
  auto* display = static_cast<Display*>(display_);
  Window xid = gdk_x11_window_get_xid(GDK_WINDOW(gdk_window));
  Atom states[] = {XInternAtom(display, "_NET_WM_STATE_FOCUSED", False)};
  // Replaces the whole state list, so other states such as maximized are lost; a count of 0 leaves
  // an empty list.
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), focused ? 1 : 0);
  XSync(display, False);
}

FakeWindowManager::~FakeWindowManager() {
  if (!display_) return;
  // The root window's claims outlive this connection: a later case on the same display must not see a
  // window manager that is gone.
  auto* display = static_cast<Display*>(display_);
  Window root = DefaultRootWindow(display);
  XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
  XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False));
  // Closing the connection also destroys the check window.
  XCloseDisplay(display);
}

}  // namespace TerminalTest
