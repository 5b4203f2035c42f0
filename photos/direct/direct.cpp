#include "photos/direct/direct.h"

#include "common/log.h"
#include "photos/direct/direct-photo.h"

namespace {

Glib::RefPtr<Gio::File>& initial_file() {
  static Glib::RefPtr<Gio::File> file;
  return file;
}

}  // namespace

namespace Direct {

void preconfigure(const Glib::RefPtr<Gio::File>& file) { initial_file() = file; }

void app_init() {
  if (!initial_file()) HLOG_FATAL("assertion failed: initial_file != null");
  DirectPhoto::init(initial_file());
}

void app_terminate() {
  // The folder's readers stop before the process's statics go.
  DirectPhoto::internal_reset();
}

}  // namespace Direct
