#pragma once
// The frames another process draws, seen from outside: an X Damage report for every new top-level
// window from now on, so a window's first frame is seen however soon after its mapping it comes. An
// event's time is when this process read it (the monotonic clock).
#include <glib.h>

#include <vector>

typedef struct _XDisplay Display;

class FrameWatch {
 public:
  // Throws std::runtime_error without a display that has the Damage extension.
  FrameWatch();
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Reads what the server sent within `timeout_ms`: new windows get watched, frames are noted.
  void pump(int timeout_ms);
  // The time of the first frame of `window` read at or after `after`; 0 when none yet.
  gint64 frame_of(unsigned long window, gint64 after) const;
  void forget() { frames_.clear(); }

 private:
  struct Frame {
    unsigned long window;
    gint64 at;
  };
  Display* display_ = nullptr;
  int damage_event_ = 0;
  std::vector<Frame> frames_;
};
