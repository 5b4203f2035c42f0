#include "mail/client/bench/frame-watch.h"

// Xlib's macros (None, Status) clash with the toolkit's C++ headers: this file includes no other.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <stdexcept>

FrameWatch::FrameWatch() {
  display_ = XOpenDisplay(nullptr);
  int error = 0;
  if (!display_ || !XDamageQueryExtension(display_, &damage_event_, &error))
    throw std::runtime_error("no X display with the Damage extension");
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XFlush(display_);
}

FrameWatch::~FrameWatch() { XCloseDisplay(display_); }

void FrameWatch::pump(int timeout_ms) {
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  if (!XPending(display_)) poll(&fd, 1, timeout_ms);
  // Other programs' windows come and go: a request on one that is gone is no error of ours.
  auto* old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == CreateNotify) {
      XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == damage_event_ + XDamageNotify) {
      auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      frames_.push_back({damage->drawable, g_get_monotonic_time()});
      XDamageSubtract(display_, damage->damage, None, None);
    }
  }
  XSync(display_, False);
  XSetErrorHandler(old);
}

gint64 FrameWatch::frame_of(unsigned long window, gint64 after) const {
  for (const auto& frame : frames_)
    if (frame.window == window && frame.at >= after) return frame.at;
  return 0;
}
