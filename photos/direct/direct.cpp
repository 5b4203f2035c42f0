#include "photos/direct/direct.h"

#include <gdk/gdk.h>

#include <thread>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/direct/direct-photo-source-collection.h"
#include "photos/direct/direct-photo.h"
#include "photos/direct/save-temporaries.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/imaging/scaling.h"

namespace {

Glib::RefPtr<Gio::File>& initial_file() {
  static Glib::RefPtr<Gio::File> file;
  return file;
}

// Clears the folder of what saves killed in an earlier run left, off the main loop. Joined at the
// latest when the process ends, also when it ends early.
struct FolderSweep {
  std::thread thread;
  ~FolderSweep() {
    if (thread.joinable()) thread.join();
  }
};

std::thread& folder_sweep() {
  static FolderSweep sweep;
  return sweep.thread;
}

std::thread& first_read() {
  static FolderSweep read;
  return read.thread;
}

// The largest the window's photo can be shown at when it opens: the window's stored size, or the
// screen's work area for a maximized one.
Dimensions opening_canvas() {
  const auto state = ConfigFacade::get_instance()->get_direct_window_state();
  if (!state.maximize) return state.dimensions;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Dimensions(area.width, area.height);
}

// The photo's first picture, decoded while the window is built instead of once it is shown. A read
// that fails is left to the page's own, which says why.
void read_first_picture(const std::shared_ptr<DirectPhoto>& photo, const Dimensions& canvas) {
  try {
    photo->read_ahead(Scaling::for_widget(canvas, false));
  } catch (const Glib::Error&) {
  }
}

}  // namespace

namespace Direct {

void preconfigure(const Glib::RefPtr<Gio::File>& file) { initial_file() = file; }

void app_init() {
  if (!initial_file()) HLOG_FATAL("assertion failed: initial_file != null");
  DirectPhoto::init(initial_file());
  const Dimensions canvas = opening_canvas();
  if (auto photo = DirectPhoto::global()->get_file_source(initial_file());
      photo && canvas.has_area() && !first_read().joinable())
    first_read() = std::thread(read_first_picture, photo, canvas);
  if (auto folder = initial_file()->get_parent(); folder && !folder_sweep().joinable())
    folder_sweep() = std::thread(SaveTemporaries::remove_stale, folder->get_path());
}

void app_terminate() {
  if (folder_sweep().joinable()) folder_sweep().join();
  if (first_read().joinable()) {
    // Nobody waits for the picture any more.
    jpeg_abandon_reads(true);
    first_read().join();
    jpeg_abandon_reads(false);
  }
  jpeg_end_read_ahead();
  // The folder's readers stop before the process's statics go.
  DirectPhoto::internal_reset();
}

}  // namespace Direct
