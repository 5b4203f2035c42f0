// Writes keywords read from one image into another file, as a separate process so a test can run it
// as an unprivileged user (a read-only file is writable to root). Prints the error and exits 1 when
// the write fails.
#include <giomm/file.h>
#include <giomm/init.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <gio/gio.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "photos/metadata/photo-metadata.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Gio::init();
#if defined(__SANITIZE_ADDRESS__)
  // As in the test programs: GIO's module scan keeps the record of the desktop's file-system module,
  // which another user's session lets go again, out of the leak check's reach.
  __lsan_disable();
  g_vfs_get_default();
  __lsan_enable();
#endif
  try {
    auto metadata = PhotoMetadata::create();
    metadata->read_from_file(Gio::File::create_for_path(argv[1]));
    metadata->set_keywords(std::vector<std::string>{"/Places/Paris", "cat"},
                           PhotoMetadataSetOption::ALL_DOMAINS);
    metadata->write_to_file(Gio::File::create_for_path(argv[2]));
  } catch (const Glib::Error& error) {
    std::fprintf(stderr, "%s\n", error.what().c_str());
    return 1;
  }
  return 0;
}
