#include "mail/client/bench/frame-watch.h"

// Xlib's macros (None, Status) clash with the toolkit's C++ headers: this file includes no other.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

bool FrameWatch::Area::meets(const Area& other) const {
  if (empty() || other.empty()) return true;
  return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
}

FrameWatch::FrameWatch() {
  display_ = XOpenDisplay(nullptr);
  int error = 0;
  if (!display_ || !XDamageQueryExtension(display_, &damage_event_, &error))
    throw std::runtime_error("no X display with the Damage extension");
  // Other programs' windows come and go: a request on one that is gone is no error of ours. The
  // handler is the process's, and stays: set and put back around each read, it raced with the window
  // lister's own trap on the main thread, which could put Xlib's back (ending the process) meanwhile.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  screen_width_ = DisplayWidth(display_, DefaultScreen(display_));
  screen_height_ = DisplayHeight(display_, DefaultScreen(display_));
  // No pixel (24 bits) matches: what a window first draws counts whatever was on the screen before.
  shadow_.assign(size_t(screen_width_) * screen_height_, ~0u);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XFlush(display_);
}

FrameWatch::~FrameWatch() {
  pumping_ = false;
  if (pump_thread_.joinable()) pump_thread_.join();
  XCloseDisplay(display_);
}

void FrameWatch::pump_in_background() {
  pumping_ = true;
  pump_thread_ = std::thread([this] {
    while (pumping_) {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 5);
      read_events();
    }
  });
}

void FrameWatch::forget() {
  std::lock_guard lock(lock_);
  frames_.clear();
  std::fill(shadow_.begin(), shadow_.end(), ~0u);
}

FrameWatch::Area FrameWatch::geometry(unsigned long window) {
  std::lock_guard lock(lock_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

void FrameWatch::click(int x, int y) {
  std::lock_guard lock(lock_);
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void FrameWatch::pump(int timeout_ms) {
  if (pumping_) {
    g_usleep(gulong(timeout_ms) * 1000);
    return;
  }
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  if (!XPending(display_)) poll(&fd, 1, timeout_ms);
  read_events();
}

void FrameWatch::read_events() {
  std::lock_guard lock(lock_);
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == CreateNotify) {
      // Each drawing's own rectangle, so a change is placed in the window.
      XDamageCreate(display_, event.xcreatewindow.window, XDamageReportRawRectangles);
      origins_[event.xcreatewindow.window] = {event.xcreatewindow.x, event.xcreatewindow.y};
    } else if (event.type == ConfigureNotify) {
      origins_[event.xconfigure.window] = {event.xconfigure.x, event.xconfigure.y};
    } else if (event.type == damage_event_ + XDamageNotify) {
      auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      const auto [x, y] = origins_[damage->drawable];
      Area area{x + damage->area.x, y + damage->area.y, damage->area.width, damage->area.height};
      const gint64 now = g_get_monotonic_time();
      for (const Area& part : changed_parts(area)) frames_.push_back({damage->drawable, now, part});
    }
  }
  XSync(display_, False);
}

std::vector<FrameWatch::Area> FrameWatch::changed_parts(const Area& area) {
  const int left = std::max(area.x, 0), top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, screen_width_);
  const int bottom = std::min(area.y + area.height, screen_height_);
  if (right <= left || bottom <= top) return {};
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, unsigned(right - left),
                            unsigned(bottom - top), AllPlanes, ZPixmap);
  // Unread: counted as changed, as the report says.
  if (!image) return {area};
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return {area};
  }
  std::vector<Area> parts;
  // Per column of a band, the first and last line that changed.
  std::vector<int> first(size_t(right - left)), last(size_t(right - left));
  for (int band = top; band < bottom; band += BAND) {
    std::fill(first.begin(), first.end(), bottom);
    std::fill(last.begin(), last.end(), -1);
    for (int y = band; y < std::min(band + BAND, bottom); ++y) {
      const auto* row =
          reinterpret_cast<const unsigned*>(image->data + size_t(y - top) * image->bytes_per_line);
      unsigned* seen = shadow_.data() + size_t(y) * screen_width_;
      for (int x = left; x < right; ++x) {
        const unsigned pixel = row[x - left] & 0xffffff;
        if (seen[x] == pixel) continue;
        seen[x] = pixel;
        first[x - left] = std::min(first[x - left], y);
        last[x - left] = y;
      }
    }
    // Changes further apart than GAP columns are parts of their own: a button and a list beside it.
    for (int x = left; x < right;) {
      if (last[x - left] < 0) {
        ++x;
        continue;
      }
      int y0 = bottom, y1 = -1, end = x, gap = 0;
      for (int c = x; c < right && gap <= GAP; ++c) {
        if (last[c - left] < 0) {
          ++gap;
          continue;
        }
        gap = 0;
        end = c;
        y0 = std::min(y0, first[c - left]);
        y1 = std::max(y1, last[c - left]);
      }
      parts.push_back({x, y0, end - x + 1, y1 - y0 + 1});
      x = end + 1;
    }
  }
  XDestroyImage(image);
  return parts;
}

std::string FrameWatch::describe(unsigned long window, gint64 after) const {
  std::lock_guard lock(lock_);
  std::string out;
  char line[128];
  for (const auto& frame : frames_)
    if (frame.window == window && frame.at >= after) {
      std::snprintf(line, sizeof line, "%.3f %d,%d %dx%d\n", double(frame.at - after) / 1e6, frame.area.x,
                    frame.area.y, frame.area.width, frame.area.height);
      out += line;
    }
  return out;
}

gint64 FrameWatch::frame_of(unsigned long window, gint64 after) const {
  std::lock_guard lock(lock_);
  for (const auto& frame : frames_)
    if (frame.window == window && frame.at >= after) return frame.at;
  return 0;
}

gint64 FrameWatch::last_frame_of(unsigned long window, const Area& area, gint64 after) const {
  std::lock_guard lock(lock_);
  gint64 last = 0;
  for (const auto& frame : frames_)
    if (frame.window == window && frame.at >= after && frame.area.meets(area)) last = std::max(last, frame.at);
  return last;
}

gint64 FrameWatch::settled_frame_of(unsigned long window, const Area& area, gint64 after, int quiet_ms,
                                    gint64 deadline) {
  for (;;) {
    pump(5);
    const gint64 now = g_get_monotonic_time();
    const gint64 last = last_frame_of(window, area, after);
    if (last && now - last >= gint64(quiet_ms) * 1000) return last;
    if (now >= deadline) return last;
  }
}
