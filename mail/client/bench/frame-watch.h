#pragma once
// The frames another process draws, seen from outside: an X Damage report for every new top-level
// window from now on, so a window's first frame is seen however soon after its mapping it comes. An
// event's time is when this process read it (the monotonic clock); its area is on the screen: the
// parts of what was repainted whose pixels changed, boxes in bands of lines. A toolkit repaints the box
// around all it redraws in a frame, so a spinner in one corner and a button in another would
// otherwise count as a change of everything between them. A repaint that changed no pixel is no frame.
#include <glib.h>

#include <atomic>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;

class FrameWatch {
 public:
  // A part of the screen; an empty one stands for all of it.
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool meets(const Area& other) const;
  };

  // Throws std::runtime_error without a display that has the Damage extension.
  FrameWatch();
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Reads what the server sent within `timeout_ms`: new windows get watched, frames are noted.
  void pump(int timeout_ms);
  // The time of the first frame of `window` read at or after `after`; 0 when none yet.
  gint64 frame_of(unsigned long window, gint64 after) const;
  // The time of the last frame of `window` that changed `area` (any part of the window when it is
  // empty), read at or after `after`; 0 when none.
  gint64 last_frame_of(unsigned long window, const Area& area, gint64 after) const;
  // Pumps until `window` has changed nothing in `area` for `quiet_ms` after its last change since
  // `after`, or until `deadline`: answers the time of that last change (0 when none came).
  gint64 settled_frame_of(unsigned long window, const Area& area, gint64 after, int quiet_ms, gint64 deadline);
  // Forgets the frames read so far, and the screen: the next frame of any part of it is a change.
  void forget();
  // The frames of `window` read at or after `after`, one line each: seconds since `after` and area.
  std::string describe(unsigned long window, gint64 after) const;
  // From now on a thread of its own reads the server's events as they come, so their times stay true
  // while the caller is busy; pump() is then not to be called.
  void pump_in_background();
  // Where the top-level `window` is on the screen.
  Area geometry(unsigned long window);
  // Sends a click of the first button at (x, y) on the screen, as the pointer would (XTEST).
  void click(int x, int y);

 private:
  struct Frame {
    unsigned long window;
    gint64 at;
    Area area;
  };
  void read_events();
  static constexpr int BAND = 8, GAP = 8;
  // The parts of `area` (on the screen) whose pixels differ from when they were last read: in each
  // band of BAND lines, a box around each run of changed columns.
  std::vector<Area> changed_parts(const Area& area);

  Display* display_ = nullptr;
  int damage_event_ = 0;
  // Guards display_ and frames_ once a thread pumps.
  mutable std::recursive_mutex lock_;
  std::vector<Frame> frames_;
  std::map<unsigned long, std::pair<int, int>> origins_;
  // The screen as last read, a pixel a word.
  std::vector<unsigned> shadow_;
  int screen_width_ = 0, screen_height_ = 0;
  std::atomic<bool> pumping_{false};
  std::thread pump_thread_;
};
