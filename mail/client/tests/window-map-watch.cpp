/*
 * Finds a top-level X window by its title and remembers it in found_, which request_close() and
 * resize() then act on. The constructor subscribes to the root window's events before any search,
 * so a window mapped during the scan in wait_for_mapped() still turns up as a queued event.
 * Without a display, the methods do nothing or return false.
 */
#include "mail/client/tests/window-map-watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace MailClientTest {

WindowMapWatch::WindowMapWatch() : display_(XOpenDisplay(nullptr)) {
  if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

WindowMapWatch::~WindowMapWatch() {
  if (display_) XCloseDisplay(display_);
}

// The whole title must match: "Mail" does not match "Mail 2". A window without a name gives no
// match.
bool WindowMapWatch::is_titled(unsigned long window, const std::string& title) {
  char* name = nullptr;
  const bool match = XFetchName(display_, window, &name) && name && title == name;
  if (name) XFree(name);
  return match;
}

bool WindowMapWatch::wait_for_mapped(const std::string& title, std::chrono::milliseconds timeout) {
  if (!display_) return false;
  // A window mapped before the watch began.
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children, &count)) {
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      found = XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
              is_titled(children[i], title);
      if (found) found_ = children[i];
    }
    if (children) XFree(children);
    if (found) return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Empties Xlib's own queue before sleeping: events already read from the socket would not wake
    // poll().
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify && is_titled(event.xmap.window, title)) {
        found_ = event.xmap.window;
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Whole milliseconds are cut down, so 0.4 ms left counts as 0 and ends the wait. This also
    // keeps a negative value from poll(), which would wait forever.
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

// Asks the program to close its window, as a window manager does, so its own close handling runs.
void WindowMapWatch::request_close() {
  if (!display_ || !found_) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = found_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, found_, False, NoEventMask, &event);
  // Sends the buffered request now, as no later Xlib call here would.
  XFlush(display_);
}

void WindowMapWatch::resize(int width, int height) {
  if (!display_ || !found_) return;
  XResizeWindow(display_, found_, unsigned(width), unsigned(height));
  XFlush(display_);
}

}  // namespace MailClientTest
