/*
 * Finds a process's top-level window on an X display by its process id, reads its title and asks
 * it to close. Each object opens its own display connection and closes it on destruction; the
 * other methods use that connection, so ok() must be true before they are called.
 */
#include "photos/main/x11/x-windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace PhotosX11 {

namespace {
::Display* dpy(void* d) { return static_cast<::Display*>(d); }
}  // namespace

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) {}

XWindows::~XWindows() {
  if (display_) XCloseDisplay(dpy(display_));
}

std::optional<unsigned long> XWindows::mapped_window_of(pid_t pid) {
  ::Display* d = dpy(display_);
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::optional<unsigned long> found;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Xlib hands back format-32 properties as an array of longs, even where a long has 64 bits, so
    // the value is read as an unsigned long and then narrowed to pid_t. A window without the
    // property yields no items and is passed over.
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

std::string XWindows::title_of(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(dpy(display_), window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

void XWindows::close(unsigned long window) {
  ::Display* d = dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  // XSendEvent only puts the request in Xlib's output buffer; without the flush it could stay
  // there while the caller waits for the window to go.
  XFlush(d);
}

}  // namespace PhotosX11
