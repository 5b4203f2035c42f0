/*
 * Reads what the library needs to know about one image file and, for a photo already in the
 * library, brings its row back in step with its file. For an import, the file's type and format
 * are checked first, then the sniffer opens it, and what it detects fills params.row and, on
 * request, the thumbnails. The Photo methods further down write the database before the in-memory
 * row, under the row lock, and announce the change once the lock is released. The persistent
 * setters write the file first, then the library, and finish with file_exif_updated, since the
 * write changes the size, time and checksums that the row records.
 */
#include "photos/photo/photo-import.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/fileinfo.h>
#include <glibmm/ustring.h>

#include <set>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/media/transaction-controller.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo.h"
#include "photos/util/string-utilities.h"
#include "photos/util/file-utilities.h"

namespace {

// Lower case and without a dot, because the lookup lowercases the extension first: "scan.PCX" is
// found as "pcx". Being listed does not make a format readable; it makes the import answer
// UNSUPPORTED_FORMAT instead of NOT_AN_IMAGE.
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
  // The extension is optional, so a name without one is no image unless the format check above has
  // already accepted the file.
  auto [name, extension] = disassemble_filename(file->get_basename());
  return extension && IMAGE_EXTENSIONS.count(Glib::ustring(*extension).lowercase()) > 0;
}

// Cheap checks come first and decoding last. An early return leaves params.row as the caller
// passed it, but a failure in the thumbnails leaves a filled row behind, so the result has to be
// looked at before the row is used.
ImportResult photo_prepare_for_import(PhotoImportParams& params) {
  const std::string path = params.file->get_path();
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    // Links are not followed: a symbolic link is reported with its own type, so the next check
    // turns it away as NOT_A_FILE even when it points to a picture.
    info = params.file->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  } catch (const Glib::Error&) {
    return ImportResult::FILE_ERROR;
  }
  if (info->get_file_type() != Gio::FILE_TYPE_REGULAR) return ImportResult::NOT_A_FILE;
  if (!photo_is_file_image(params.file)) {
    HLOG_MESSAGE("Not importing %s: Not an image file", path.c_str());
    return ImportResult::NOT_AN_IMAGE;
  }
  // Reached with an unsupported file only when its extension is in IMAGE_EXTENSIONS, which is what
  // separates this result from the one above.
  if (!photo_file_format_is_file_supported(params.file)) {
    HLOG_MESSAGE("Not importing %s: Unsupported extension", path.c_str());
    return ImportResult::UNSUPPORTED_FORMAT;
  }
  const int64_t timestamp = info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED);
  // Hashing is skipped only when the caller supplies all three checksums. With two of them the
  // options stay as given, and the sniffer's own values go into the row.
  if (params.exif_md5 && params.thumbnail_md5 && params.full_md5)
    params.sniffer_options = PhotoFileSnifferOptions::NO_MD5;

  std::shared_ptr<DetectedPhotoInformation> detected;
  // An exception from the sniffer means a DECODE_ERROR, while a quiet end without a result means
  // that the format was not recognized.
  try {
    PhotoFileInterrogator interrogator(params.file, params.sniffer_options);
    interrogator.interrogate();
    detected = interrogator.get_detected_photo_information();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to interrogate photo file %s: %s", path.c_str(), error.what().c_str());
    return ImportResult::DECODE_ERROR;
  }
  if (!detected) return ImportResult::UNSUPPORTED_FORMAT;
  // The caller's checksums are put into the detected information so that the row below has one
  // source for both cases. The test is on the option, so a caller that passed NO_MD5 itself also
  // gets its own values here, unset ones included.
  if (params.sniffer_options == PhotoFileSnifferOptions::NO_MD5) {
    detected->exif_md5 = params.exif_md5;
    detected->thumbnail_md5 = params.thumbnail_md5;
    detected->md5 = params.full_md5;
  }

  // These defaults stand for a file without metadata. An exposure time of 0 also remains when
  // there is metadata but no date in it.
  std::optional<std::string> title = "", comment = "";
  int64_t exposure_time = 0;
  Orientation orientation = Orientation::TOP_LEFT;
  Rating rating = Rating::UNRATED;
  // Set before the metadata is looked at, so that a file without hierarchical keywords ends with
  // an empty list and not an unset one, which would mean that the file was not read. The plain
  // keywords, by contrast, keep the caller's value when there is no metadata.
  params.hierarchical_keywords.emplace();
  if (auto metadata = detected->metadata) {
    if (auto date_time = metadata->get_exposure_date_time()) exposure_time = date_time->get_timestamp();
    orientation = metadata->get_orientation();
    title = metadata->get_title();
    comment = metadata->get_comment();
    rating = metadata->get_rating();
    params.keywords = metadata->get_keywords();
    if (metadata->has_hierarchical_keywords()) params.hierarchical_keywords = metadata->get_hierarchical_keywords();
  }
  // Four channels of 8 bits pass, so an alpha channel is accepted; one grey channel or 16 bits per
  // channel is refused. The keywords in params have already been replaced by this point.
  if (detected->colorspace != GDK_COLORSPACE_RGB || detected->channels < 3 || detected->bits_per_channel != 8) {
    HLOG_MESSAGE("Not importing %s: Unsupported color format", path.c_str());
    return ImportResult::UNSUPPORTED_FORMAT;
  }

  PhotoRow& row = params.row;
  // The row is filled field by field and not replaced, so a field not named here, such as
  // developer, keeps what the caller put in it.
  row.photo_id = PhotoID();
  row.master.filepath = path;
  row.master.dim = detected->image_dim;
  row.master.filesize = info->get_size();
  row.master.timestamp = timestamp;
  row.master.original_orientation = orientation;
  row.master.file_format = detected->file_format;
  row.exposure_time = exposure_time;
  // Starts equal to the master's original orientation; the thumbnails below are made with this
  // value.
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
    // A failure here fails the whole import although the row is complete. Error codes are numbered
    // separately in each domain, so the code means a corrupt image only together with the
    // GdkPixbuf domain.
    try {
      auto reader = photo_file_format_create_reader(row.master.file_format, path);
      ThumbnailCache::generate_for_photo(*params.thumbnails, *reader, row.orientation, row.master.dim);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to make the thumbnails of %s: %s", path.c_str(), error.what().c_str());
      // A file whose decode fails part-way is reported as corrupt, not as a fault of the disk.
      return error.gobj()->domain == GDK_PIXBUF_ERROR && error.code() == GDK_PIXBUF_ERROR_CORRUPT_IMAGE
                 ? ImportResult::PIXBUF_CORRUPT_IMAGE
                 : ImportResult::FILE_ERROR;
    }
  }
  return ImportResult::SUCCESS;
}

// Sniffs for the file format alone and gives no result code: if sniffing fails or finds nothing,
// the row keeps JFIF. The dimensions stay 0 by 0, so they must not be used until the file has been
// read.
void photo_create_pre_import(PhotoImportParams& params) {
  PhotoRow& row = params.row;
  // Clears whatever an earlier use of the same params left in the row.
  row = PhotoRow();
  row.photo_id = PhotoID();
  row.master.filepath = params.file->get_path();
  row.master.dim = Dimensions(0, 0);
  row.master.original_orientation = Orientation::TOP_LEFT;
  row.master.file_format = PhotoFileFormat::JFIF;
  row.orientation = Orientation::TOP_LEFT;
  row.import_id = params.import_id;
  row.event_id = EventID();
  try {
    PhotoFileInterrogator interrogator(params.file, params.sniffer_options);
    interrogator.interrogate();
    if (auto detected = interrogator.get_detected_photo_information()) row.master.file_format = detected->file_format;
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Unable to interrogate photo file %s: %s", params.file->get_path().c_str(), error.what().c_str());
  }
}

// The two parts of the result come together: both are set on success and both are empty on a
// logged failure. The photo serves only to name itself in the log.
std::pair<std::optional<BackingPhotoRow>, std::shared_ptr<DetectedPhotoInformation>> photo_query_backing_photo_row(
    const Photo& photo, const Glib::RefPtr<Gio::File>& file, PhotoFileSnifferOptions options) {
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = file->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to read file information for %s: %s", file->get_path().c_str(), error.what().c_str());
    return {};
  }
  PhotoFileInterrogator interrogator(file, options);
  interrogator.interrogate();
  auto detected = interrogator.get_detected_photo_information();
  if (!detected) {
    HLOG_CRITICAL("Photo update: %s no longer a recognized image", photo.to_string().c_str());
    return {};
  }
  BackingPhotoRow row;
  row.filepath = file->get_path();
  row.timestamp = static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  row.filesize = info->get_size();
  row.file_format = detected->file_format;
  row.dim = detected->image_dim;
  // A picture without metadata counts as upright.
  row.original_orientation = detected->metadata ? detected->metadata->get_orientation() : Orientation::TOP_LEFT;
  return {row, detected};
}

// Makes the photo refer to another path; the file itself is not moved here. The row lock is taken
// before the readers lock, as in switch_raw_developer, and keeping that order prevents two threads
// from waiting for each other.
void Photo::set_master_file(const Glib::RefPtr<Gio::File>& file) {
  Glib::RefPtr<Gio::File> old_file;
  bool baseline = false, source = false, renamed = false;
  try {
    std::lock_guard lock(row_lock_);
    std::lock_guard readers(readers_lock_);
    old_file = Gio::File::create_for_path(master_reader_->get_filepath());
    if (old_file->equal(file)) return;
    // The table goes first: if it throws, no member has changed yet and memory still agrees with
    // the database.
    PhotoTable::get_instance()->set_filepath(row_.photo_id, file->get_path());
    row_.master.filepath = file->get_path();
    const std::string old_title = file_title_;
    file_title_ = file->get_basename();
    master_reader_ = photo_file_format_create_reader(row_.master.file_format, file->get_path());
    // The backing row may describe another file, such as a development or an editable copy, and
    // then its path must stay.
    if (backing_photo_row_.filepath == old_file->get_path()) backing_photo_row_.filepath = file->get_path();
    baseline = is_master_baseline();
    source = is_master_source();
    // The file name stands in for a missing title. An untitled photo going from a.jpg to b.jpg
    // changes its name; one that keeps its base name in another folder, or that has a title, does
    // not.
    renamed = is_string_empty(row_.title) && old_title != file_title_;
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  // The notifications run after both locks are released, so a handler may read the photo from
  // another thread without a deadlock.
  notify_master_replaced(old_file, file);
  if (baseline) notify_baseline_replaced();
  // Everything goes out as one alteration. For a renamed, untitled photo whose master is both
  // source and baseline the list is
  // "backing:master,metadata:name,backing:source,backing:baseline".
  std::string pairs = "backing:master";
  if (renamed) pairs += ",metadata:name";
  if (source) pairs += ",backing:source";
  if (baseline) pairs += ",backing:baseline";
  notify_altered(Alteration::from_list(pairs));
}

void Photo::set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info) {
  const int64_t timestamp = static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  try {
    std::lock_guard lock(row_lock_);
    // An unchanged time ends here, with no database write and no notification.
    if (row_.master.timestamp == timestamp) return;
    PhotoTable::get_instance()->update_timestamp(row_.photo_id, timestamp);
    row_.master.timestamp = timestamp;
    if (backing_photo_row_.filepath == row_.master.filepath) backing_photo_row_.timestamp = timestamp;
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  if (is_master_baseline())
    notify_altered(Alteration::from_list("metadata:master-timestamp,metadata:baseline-timestamp"));
  else
    notify_altered(Alteration::create("metadata", "master-timestamp"));
}

// Sniffs the file again after its metadata was written and stores the new size, time and
// checksums. GET_ALL is needed because the checksums are among them. Any failure before the store
// is logged and leaves the row as it was.
void Photo::file_exif_updated() {
  auto file = get_file();
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = file->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to read file information for %s: %s", to_string().c_str(), error.what().c_str());
    return;
  }
  std::shared_ptr<DetectedPhotoInformation> detected;
  try {
    PhotoFileInterrogator interrogator(file, PhotoFileSnifferOptions::GET_ALL);
    interrogator.interrogate();
    detected = interrogator.get_detected_photo_information();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to interrogate photo file %s: %s", file->get_path().c_str(), error.what().c_str());
    return;
  }
  if (!detected) {
    HLOG_CRITICAL("file_exif_updated: %s no longer an image", to_string().c_str());
    return;
  }
  bool stored;
  {
    std::lock_guard lock(row_lock_);
    stored = PhotoTable::get_instance()->master_exif_updated(
        row_.photo_id, info->get_size(), static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED)),
        detected->md5.value_or(""), detected->exif_md5, detected->thumbnail_md5, row_);
    // The backing row is a second copy of the master's data when both have the same path, so it is
    // refreshed after the master's row has been handled.
    if (stored && backing_photo_row_.filepath == row_.master.filepath) backing_photo_row_ = row_.master;
  }
  if (stored) notify_altered(Alteration::from_list("metadata:exif,metadata:md5"));
}

// Reads the existing metadata, changes it and writes the whole set back, so the tags that the
// change does not touch are carried over. Returns false when the format has no metadata writer;
// errors in reading or writing go to the caller as exceptions.
bool Photo::write_source_metadata(const std::function<void(PhotoMetadata&)>& change) {
  auto reader = get_source_reader();
  if (!photo_file_format_can_write_metadata(reader->get_file_format())) {
    HLOG_WARNING("No photo file writer available for %s", reader->get_filepath().c_str());
    return false;
  }
  auto metadata = reader->read_metadata();
  if (!metadata) metadata = PhotoMetadata::create();
  change(*metadata);
  photo_file_format_create_metadata_writer(reader->get_file_format(), reader->get_filepath())->write_metadata(*metadata);
  return true;
}

// The library gets the title even when the format cannot hold it. If the write throws, set_title
// is not reached, so the library does not claim a title that the file failed to take.
void Photo::set_title_persistent(const std::optional<std::string>& title) {
  bool written = write_source_metadata(
      [&](PhotoMetadata& metadata) { metadata.set_title(title, PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN); });
  set_title(title);
  if (written) file_exif_updated();
}

// Follows the same order as the title: file, library, then the checksums if the file was written.
void Photo::set_comment_persistent(const std::optional<std::string>& comment) {
  bool written = write_source_metadata([&](PhotoMetadata& metadata) { metadata.set_comment(comment); });
  set_comment(comment);
  if (written) file_exif_updated();
}

// The file receives the time wrapped as a MetadataDateTime, the library the plain number.
void Photo::set_exposure_time_persistent(int64_t time) {
  bool written = write_source_metadata([&](PhotoMetadata& metadata) {
    metadata.set_exposure_date_time(MetadataDateTime(time), PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
  });
  set_exposure_time(time);
  if (written) file_exif_updated();
}

// Without a file there is no path to compare, and the search rests on the checksums and the
// format.
bool photo_is_duplicate(const Glib::RefPtr<Gio::File>& file, const std::optional<std::string>& thumbnail_md5,
                        const std::optional<std::string>& full_md5, PhotoFileFormat format) {
  return PhotoTable::get_instance()->has_duplicate(file ? std::optional(file->get_path()) : std::nullopt,
                                                   thumbnail_md5, full_md5, format);
}

// Takes the same criteria as photo_is_duplicate, for callers that need to know which rows match.
std::vector<PhotoID> photo_get_duplicate_ids(const Glib::RefPtr<Gio::File>& file,
                                             const std::optional<std::string>& thumbnail_md5,
                                             const std::optional<std::string>& full_md5, PhotoFileFormat format) {
  return PhotoTable::get_instance()->get_duplicate_ids(file ? std::optional(file->get_path()) : std::nullopt,
                                                       thumbnail_md5, full_md5, format);
}
