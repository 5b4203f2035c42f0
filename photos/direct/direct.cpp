#include "photos/direct/direct.h"

#include <thread>

#include "common/log.h"
#include "photos/direct/direct-photo.h"
#include "photos/direct/save-temporaries.h"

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

}  // namespace

namespace Direct {

void preconfigure(const Glib::RefPtr<Gio::File>& file) { initial_file() = file; }

void app_init() {
  if (!initial_file()) HLOG_FATAL("assertion failed: initial_file != null");
  DirectPhoto::init(initial_file());
  if (auto folder = initial_file()->get_parent(); folder && !folder_sweep().joinable())
    folder_sweep() = std::thread(SaveTemporaries::remove_stale, folder->get_path());
}

void app_terminate() {
  if (folder_sweep().joinable()) folder_sweep().join();
  // The folder's readers stop before the process's statics go.
  DirectPhoto::internal_reset();
}

}  // namespace Direct
