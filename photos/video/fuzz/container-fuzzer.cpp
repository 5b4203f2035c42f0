// Arbitrary bytes as a video file, through both container readers: the QuickTime and AVI tests, both
// creation-time walks and the date parser on the bytes as text.
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "photos/video/video-metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Gio::init();
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
        nullptr);
    return true;
  }();
  (void)ready;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ContainerOpener opener = [&bytes]() -> Glib::RefPtr<Gio::InputStream> {
    auto stream = Gio::MemoryInputStream::create();
    stream->add_data(bytes.data(), gssize(bytes.size()), nullptr);
    return stream;
  };
  QuickTimeMetadataLoader quicktime(opener, "fuzz");
  quicktime.is_supported();
  quicktime.get_creation_date_time();
  AVIMetadataLoader avi(opener, "fuzz");
  avi.is_supported();
  avi.get_creation_date_time();
  AVIMetadataLoader::parse_date(bytes.substr(0, 256));
  VideoMetadata metadata;
  try {
    metadata.read_from_opener(opener, "fuzz");
  } catch (const Glib::Error&) {
  }
  return 0;
}
