#include "photos/photo/photo-import.h"

#include <giomm/fileinfo.h>
#include <glibmm/ustring.h>

#include <set>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/file-utilities.h"

namespace {

const std::set<std::string> IMAGE_EXTENSIONS = {
    "jpg", "jpeg", "jpe", "tiff", "tif", "png", "gif", "bmp", "ppm", "pgm", "pbm", "pnm", "thm", "tga",
    "ilbm", "pcx", "ecw", "img", "sid", "cd5", "fits", "pgf", "cgm", "svg", "odg", "eps", "pdf", "swf",
    "wmf", "emf", "xps", "pns", "jps", "mpo", "3fr", "arw", "srf", "sr2", "bay", "crw", "cr2", "cap",
    "iiq", "eip", "dcs", "dcr", "drf", "k25", "kdc", "dng", "erf", "fff", "mef", "mos", "mrw", "nef",
    "nrw", "orf", "ptx", "pef", "pxn", "r3d", "raf", "raw", "rw2", "rwl", "rwz", "x3f", "srw"};

constexpr const char* FILE_ATTRIBUTES = "standard::*,time::*,id::file,id::filesystem,etag::value";

}  // namespace

bool photo_is_file_image(const Glib::RefPtr<Gio::File>& file) {
  if (photo_file_format_is_file_supported(file)) return true;
  auto [name, extension] = disassemble_filename(file->get_basename());
  return extension && IMAGE_EXTENSIONS.count(Glib::ustring(*extension).lowercase()) > 0;
}

ImportResult photo_prepare_for_import(PhotoImportParams& params) {
  const std::string path = params.file->get_path();
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = params.file->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  } catch (const Glib::Error&) {
    return ImportResult::FILE_ERROR;
  }
  if (info->get_file_type() != Gio::FILE_TYPE_REGULAR) return ImportResult::NOT_A_FILE;
  if (!photo_is_file_image(params.file)) {
    HLOG_MESSAGE("Not importing %s: Not an image file", path.c_str());
    return ImportResult::NOT_AN_IMAGE;
  }
  if (!photo_file_format_is_file_supported(params.file)) {
    HLOG_MESSAGE("Not importing %s: Unsupported extension", path.c_str());
    return ImportResult::UNSUPPORTED_FORMAT;
  }
  const int64_t timestamp = info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED);
  if (params.exif_md5 && params.thumbnail_md5 && params.full_md5)
    params.sniffer_options = PhotoFileSnifferOptions::NO_MD5;

  std::shared_ptr<DetectedPhotoInformation> detected;
  try {
    PhotoFileInterrogator interrogator(params.file, params.sniffer_options);
    interrogator.interrogate();
    detected = interrogator.get_detected_photo_information();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to interrogate photo file %s: %s", path.c_str(), error.what().c_str());
    return ImportResult::DECODE_ERROR;
  }
  if (!detected) return ImportResult::UNSUPPORTED_FORMAT;
  if (params.sniffer_options == PhotoFileSnifferOptions::NO_MD5) {
    detected->exif_md5 = params.exif_md5;
    detected->thumbnail_md5 = params.thumbnail_md5;
    detected->md5 = params.full_md5;
  }

  std::optional<std::string> title = "", comment = "";
  int64_t exposure_time = 0;
  Orientation orientation = Orientation::TOP_LEFT;
  Rating rating = Rating::UNRATED;
  if (auto metadata = detected->metadata) {
    if (auto date_time = metadata->get_exposure_date_time()) exposure_time = date_time->get_timestamp();
    orientation = metadata->get_orientation();
    title = metadata->get_title();
    comment = metadata->get_comment();
    rating = metadata->get_rating();
    params.keywords = metadata->get_keywords();
  }
  if (detected->colorspace != GDK_COLORSPACE_RGB || detected->channels < 3 || detected->bits_per_channel != 8) {
    HLOG_MESSAGE("Not importing %s: Unsupported color format", path.c_str());
    return ImportResult::UNSUPPORTED_FORMAT;
  }

  PhotoRow& row = params.row;
  row.photo_id = PhotoID();
  row.master.filepath = path;
  row.master.dim = detected->image_dim;
  row.master.filesize = info->get_size();
  row.master.timestamp = timestamp;
  row.master.original_orientation = orientation;
  row.master.file_format = detected->file_format;
  row.exposure_time = exposure_time;
  row.orientation = orientation;
  row.import_id = params.import_id;
  row.event_id = EventID();
  row.transformations.reset();
  row.md5 = detected->md5;
  row.thumbnail_md5 = detected->thumbnail_md5;
  row.exif_md5 = detected->exif_md5;
  row.time_created = 0;
  row.flags = 0;
  row.rating = rating;
  row.title = title;
  row.comment = comment;

  if (params.thumbnails) {
    try {
      auto reader = photo_file_format_create_reader(row.master.file_format, path);
      ThumbnailCache::generate_for_photo(*params.thumbnails, *reader, row.orientation, row.master.dim);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to make the thumbnails of %s: %s", path.c_str(), error.what().c_str());
      return ImportResult::FILE_ERROR;
    }
  }
  return ImportResult::SUCCESS;
}

bool photo_is_duplicate(const Glib::RefPtr<Gio::File>& file, const std::optional<std::string>& thumbnail_md5,
                        const std::optional<std::string>& full_md5, PhotoFileFormat format) {
  return PhotoTable::get_instance()->has_duplicate(file ? std::optional(file->get_path()) : std::nullopt,
                                                   thumbnail_md5, full_md5, format);
}

std::vector<PhotoID> photo_get_duplicate_ids(const Glib::RefPtr<Gio::File>& file,
                                             const std::optional<std::string>& thumbnail_md5,
                                             const std::optional<std::string>& full_md5, PhotoFileFormat format) {
  return PhotoTable::get_instance()->get_duplicate_ids(file ? std::optional(file->get_path()) : std::nullopt,
                                                       thumbnail_md5, full_md5, format);
}
