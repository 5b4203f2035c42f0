// Arbitrary bytes as the start of a TIFF file.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>

#include "photos/formats/lossless-formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = (Gio::init(), true);
  (void)initialized;
  auto stream = Gio::MemoryInputStream::create();
  stream->add_data(data, static_cast<gssize>(size));
  try {
    photos_is_tiff(stream);
  } catch (const Glib::Error&) {
  }
  return 0;
}
