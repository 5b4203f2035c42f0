/*
 * Finds other programs' top-level windows by title or process id, waits for one to be mapped, and
 * asks windows to close or resize, all over its own X connection. Lookups walk the root's
 * children, keep the viewable ones and resolve each to its client window, which may sit inside a
 * frame. The private helpers neither check the display nor trap errors, so the public methods do
 * both before calling them.
 */
#include "tests/support/x-windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>

namespace Halcyra::Test {

namespace {

// Xlib's default handler ends the process on any error, and a window of another program can be
// destroyed between listing it and reading it. Errors inside the trap are dropped; the handler in
// place before (the toolkit's, in a test that also runs GTK) comes back afterwards.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Errors from earlier requests are delivered first, so they still reach the previous handler.
    XSync(display_, False);
    previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~ErrorTrap() {
    // X errors arrive asynchronously. This round trip sends what is still buffered and collects
    // its errors before the old handler returns.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_;
};

// Empty when the window has no children or is already gone.
std::vector<XWindows::Window> children_of(Display* display, XWindows::Window parent) {
  ::Window root_return = 0, parent_return = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<XWindows::Window> out;
  if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
    out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

// IsViewable also requires every ancestor to be mapped.
bool is_viewable(Display* display, XWindows::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::optional<unsigned long> cardinal_property(Display* display, XWindows::Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  // Asks for one 32-bit item. Xlib hands format 32 data over as unsigned long, even where that is
  // 64 bits wide, hence the cast below.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && items == 1 && format == 32)
    value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

}  // namespace

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) {
  // Selected on the root before any lookup, so a window mapped between a scan and the wait that
  // follows is still reported.
  if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

XWindows::~XWindows() {
  if (display_) XCloseDisplay(display_);
}

std::optional<std::string> XWindows::title_if_any(Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> title;
  // The length counts 32-bit units: 4096 of them read at most 16384 bytes of title.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 8)
    title.emplace(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  if (title) return title;
  // Without a UTF-8 title, the older WM_NAME property is used.
  char* name = nullptr;
  if (XFetchName(display_, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

std::optional<XWindows::Window> XWindows::client_of(Window top) {
  // A process id alone is enough for the top window itself, but a child must have a title.
  if (title_if_any(top) || cardinal_property(display_, top, "_NET_WM_PID")) return top;
  for (Window child : children_of(display_, top))
    if (title_if_any(child)) return child;
  return std::nullopt;
}

std::vector<XWindows::Window> XWindows::mapped_clients() {
  std::vector<Window> clients;
  for (Window top : children_of(display_, DefaultRootWindow(display_))) {
    if (!is_viewable(display_, top)) continue;
    if (auto client = client_of(top)) clients.push_back(*client);
  }
  return clients;
}

std::optional<XWindows::Window> XWindows::mapped_window_of(pid_t pid) {
  if (!display_) return std::nullopt;
  ErrorTrap trap(display_);
  // A window without the property yields nullopt, which equals no pid.
  for (Window client : mapped_clients())
    if (cardinal_property(display_, client, "_NET_WM_PID") == static_cast<unsigned long>(pid)) return client;
  return std::nullopt;
}

std::optional<XWindows::Window> XWindows::wait_for_mapped(const std::string& title,
                                                          std::chrono::milliseconds timeout) {
  if (!display_) return std::nullopt;
  {
    ErrorTrap trap(display_);
    for (Window client : mapped_clients())
      if (title_if_any(client) == title) return client;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Empty Xlib's queue before polling: events it has already read no longer make the descriptor
    // readable, and poll would sleep past them.
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != MapNotify) continue;
      ErrorTrap trap(display_);
      // Under a reparenting window manager the mapped window can be the frame, so it is resolved
      // like a listed one.
      auto client = client_of(event.xmap.window);
      if (client && title_if_any(*client) == title) return client;
    }
    // Unrelated events wake the poll too, so the remainder is recomputed: with a 500 ms timeout, a
    // wake-up after 200 ms leaves 300.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

std::vector<std::string> XWindows::mapped_titles() {
  std::vector<std::string> titles;
  if (!display_) return titles;
  ErrorTrap trap(display_);
  for (Window client : mapped_clients())
    if (auto title = title_if_any(client)) titles.push_back(*title);
  // The server lists windows in stacking order, which changes as they are raised.
  std::sort(titles.begin(), titles.end());
  return titles;
}

std::string XWindows::title_of(Window window) {
  if (!display_) return {};
  ErrorTrap trap(display_);
  return title_if_any(window).value_or("");
}

void XWindows::close(Window window) {
  if (!display_) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  // Format 32 makes data.l the part of the union that is sent.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  ErrorTrap trap(display_);
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
}

void XWindows::resize(Window window, int width, int height) {
  if (!display_) return;
  ErrorTrap trap(display_);
  // A zero width or height is a BadValue error, which the trap drops, leaving the size unchanged.
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

}  // namespace Halcyra::Test
