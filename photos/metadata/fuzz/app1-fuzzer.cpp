// Arbitrary bytes as a JPEG's APP1 segment, through the reading path a sniffed file takes: every
// field read, the EXIF block flattened both ways, the previews listed.
#include <glibmm/error.h>

#include <cstddef>
#include <cstdint>

#include "photos/metadata/photo-metadata.h"

// Reads an APP1 payload with a metadata object created for this one input, so no field read from
// an earlier input carries over. The values read are dropped: what counts is that the calls run to
// their end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser installs the log writer on the first input only; the writer swallows each
  // message.
  static const bool quiet = [] {
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
        nullptr);
    return true;
  }();
  (void)quiet;
  auto metadata = PhotoMetadata::create();
  try {
    metadata->read_from_app1_segment(std::span<const uint8_t>(data, size));
  } catch (const Glib::Error&) {
    // A Glib::Error is an ordinary outcome for malformed bytes; another exception type would go
    // uncaught and end the run.
    return 0;
  }
  metadata->get_all_tags();
  metadata->get_creation_date_time();
  metadata->get_modification_date_time();
  metadata->get_title();
  metadata->get_comment();
  metadata->get_keywords();
  if (metadata->has_hierarchical_keywords()) metadata->get_hierarchical_keywords();
  metadata->get_orientation();
  metadata->get_rating();
  metadata->get_pixel_dimensions();
  double longitude, latitude, altitude;
  std::optional<std::string> longitude_ref, latitude_ref;
  metadata->get_gps(longitude, longitude_ref, latitude, latitude_ref, altitude);
  metadata->get_exposure_string();
  metadata->get_aperture_string(true);
  metadata->get_iso_string();
  metadata->get_camera_make();
  metadata->get_artist();
  metadata->flatten_exif(true);
  metadata->flatten_exif(false);
  metadata->flatten_exif_preview();
  // The limit of four bounds the time one input can take.
  for (int i = 0; i < metadata->get_preview_count() && i < 4; ++i) {
    try {
      metadata->get_preview(i)->flatten();
    } catch (const Glib::Error&) {
    }
  }
  return 0;
}
