// Arbitrary bytes as a JPEG file's segment chain, walked marker by marker as far as it goes.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>

#include "photos/formats/jfif-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = (Gio::init(), true);
  (void)initialized;
  auto stream = Gio::MemoryInputStream::create();
  stream->add_data(data, static_cast<gssize>(size));
  try {
    for (int segments = 0; segments < 64; ++segments) {
      JpegMarker marker;
      int32_t length = jpeg_read_marker(stream, marker);
      if (length < 0 || marker == JpegMarker::EOI) break;
      if (length > 0) stream->skip(length);
    }
  } catch (const Glib::Error&) {
  }
  return 0;
}
