/*
 * Reads the path, size and metadata texts of one media item into fields and prints them as lines.
 * Any MediaSource gives the file facts; the metadata part needs a Photo, so a video stops after
 * them. Where a metadata text is absent its field becomes empty, and a missing position is held as
 * -1.0.
 */
#include "photos/metadata-pane/extended-properties.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/media/media-source.h"
#include "photos/metadata/metadata-date-time.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo.h"

std::string ExtendedProperties::get_header_title() { return _("Extended Details"); }

void ExtendedProperties::clear_properties() {
  Properties::clear_properties();
  file_path_.clear();
  filesize_ = 0;
  metadata_dimensions_ = Dimensions(0, 0);
  for (std::string* s : {&camera_make_, &camera_model_, &flash_, &focal_length_, &gps_lat_ref_, &gps_long_ref_,
                         &artist_, &copyright_, &software_, &exposure_bias_, &exposure_date_, &exposure_time_,
                         &development_path_})
    s->clear();
  gps_lat_ = gps_long_ = -1.0;
  is_raw_ = false;
}

void ExtendedProperties::get_single_properties(DataView& view) {
  auto media = std::dynamic_pointer_cast<MediaSource>(view.get_source());
  if (!media) return;
  file_path_ = media->get_master_file()->get_path();
  // For a RAW photo this path is printed as the developer line; for others it is read but not
  // shown.
  development_path_ = media->get_file()->get_path();
  filesize_ = media->get_master_filesize();

  auto* photo = dynamic_cast<Photo*>(media.get());
  if (!photo) return;
  std::shared_ptr<PhotoMetadata> metadata;
  try {
    // The master file's metadata comes first. If reading it throws, the photo's own metadata
    // stands in; if that throws too, the error is logged and the path and size already read are
    // kept.
    metadata = photo->get_master_metadata();
  } catch (const Glib::Error&) {
    try {
      metadata = photo->get_metadata();
    } catch (const Glib::Error& error) {
      HLOG_CRITICAL("file %s: line %d: uncaught error: %s (%s, %d)", __FILE__, __LINE__, error.what().c_str(),
                    g_quark_to_string(error.domain()), error.code());
      return;
    }
  }
  // A null result is no error and gets no second try; the fields below keep their values.
  if (!metadata) return;
  is_raw_ = photo->get_master_file_format() == PhotoFileFormat::RAW;
  metadata_dimensions_ = metadata->get_pixel_dimensions();
  camera_make_ = metadata->get_camera_make().value_or("");
  camera_model_ = metadata->get_camera_model().value_or("");
  flash_ = metadata->get_flash_string().value_or("");
  focal_length_ = metadata->get_focal_length_string().value_or("");
  double altitude = 0;
  std::optional<std::string> long_ref, lat_ref;
  if (metadata->get_gps(gps_long_, long_ref, gps_lat_, lat_ref, altitude)) {
    gps_long_ref_ = long_ref.value_or("");
    gps_lat_ref_ = lat_ref.value_or("");
  } else {
    // Puts back the no-position value, whatever the call left in the coordinates.
    gps_long_ = gps_lat_ = -1.0;
  }
  artist_ = metadata->get_artist().value_or("");
  copyright_ = metadata->get_copyright().value_or("");
  software_ = metadata->get_software().value_or("");
  exposure_bias_ = metadata->get_exposure_bias().value_or("");
  // Without an exposure date the file's own time stands in; the metadata, which may be the photo's
  // own, is left as it is.
  const auto exposure = metadata->get_exposure_date_time();
  const int64_t exposed = exposure ? exposure->get_timestamp() : photo->get_timestamp();
  exposure_date_ = get_prettyprint_date(exposed);
  exposure_time_ = get_prettyprint_time_with_seconds(exposed);
}

void ExtendedProperties::internal_update_properties(Page& page) {
  Properties::internal_update_properties(page);
  std::string location;
  for (char c : file_path_) location += c == '&' ? std::string("&amp;") : std::string(1, c);
  add_line(_("Location:"), location);
  if (filesize_ != 0) {
    // GLib hands over a new string, to be released with g_free after add_line has read it. The
    // default units go by thousands, so 1500000 bytes print as "1.5 MB".
    gchar* size = g_format_size_full(filesize_, G_FORMAT_SIZE_DEFAULT);
    add_line(_("File size:"), size);
    g_free(size);
  }
  if (is_raw_) add_line(_("Developer:"), development_path_);
  // The optional is empty when the metadata gives no size and holds 0 by 0 after a clear; neither
  // prints.
  if (metadata_dimensions_ && metadata_dimensions_->has_area())
    add_line(_("Original size:"),
             Halcyra::format("%d &#215; %d", metadata_dimensions_->width, metadata_dimensions_->height));
  add_line(_("Camera make:"), camera_make_);
  add_line(_("Camera model:"), camera_model_);
  add_line(_("Flash:"), flash_);
  add_line(_("Focal length:"), focal_length_);
  add_line(_("Exposure date:"), exposure_date_);
  add_line(_("Exposure time:"), exposure_time_);
  add_line(_("Exposure bias:"), exposure_bias_);
  // A coordinate is printed together with its reference or not at all: 48.5 with "N" becomes
  // "48.500000 °N".
  if (gps_lat_ != -1.0 && !gps_lat_ref_.empty())
    add_line(_("GPS latitude:"), Halcyra::format("%f °%s", gps_lat_, gps_lat_ref_.c_str()));
  if (gps_long_ != -1.0 && !gps_long_ref_.empty())
    add_line(_("GPS longitude:"), Halcyra::format("%f °%s", gps_long_, gps_long_ref_.c_str()));
  add_line(_("Artist:"), artist_);
  add_line(_("Copyright:"), copyright_);
  add_line(_("Software:"), software_);
}
