#pragma once
// The photo half of importing one file: whether it is an image we take, and everything its new row
// needs, read from the file with its thumbnails, without touching the library. Runs on any thread.
#include <giomm/file.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/photo-table.h"
#include "photos/photo/thumbnail-cache.h"

// The outcome of importing one file; its texts and error mapping are in photos/import/import-result.h.
enum class ImportResult {
  SUCCESS = 0,
  FILE_ERROR = 1,
  DECODE_ERROR = 2,
  DATABASE_ERROR = 3,
  USER_ABORT = 4,
  NOT_A_FILE = 5,
  PHOTO_EXISTS = 6,
  UNSUPPORTED_FORMAT = 7,
  NOT_AN_IMAGE = 8,
  DISK_FAILURE = 9,
  DISK_FULL = 10,
  CAMERA_ERROR = 11,
  FILE_WRITE_ERROR = 12,
  PIXBUF_CORRUPT_IMAGE = 13,
};

struct PhotoImportParams {
  Glib::RefPtr<Gio::File> file;
  Glib::RefPtr<Gio::File> associated_file;
  ImportID import_id;
  PhotoFileSnifferOptions sniffer_options = PhotoFileSnifferOptions::GET_ALL;
  std::optional<std::string> exif_md5, thumbnail_md5, full_md5;
  // Filled when given.
  std::shared_ptr<Thumbnails> thumbnails;
  PhotoRow row;
  std::optional<std::vector<std::string>> keywords;
  // The file's hierarchical keyword paths, read with the rest at preparation (empty for none); unset
  // when the file was not read, and then the library reads them from the file itself.
  std::optional<std::vector<std::string>> hierarchical_keywords;
};

class Photo;
struct DetectedPhotoInformation;

// A supported format, or an image extension of a format we do not read.
bool photo_is_file_image(const Glib::RefPtr<Gio::File>& file);
ImportResult photo_prepare_for_import(PhotoImportParams& params);
// The row the direct-edit mode opens a file with before it is read.
void photo_create_pre_import(PhotoImportParams& params);
// The backing row a file would have (no id yet) and what sniffing found; none for a file that cannot
// be read or is no longer a picture. Raises the sniffing's Glib::Error.
std::pair<std::optional<BackingPhotoRow>, std::shared_ptr<DetectedPhotoInformation>> photo_query_backing_photo_row(
    const Photo& photo, const Glib::RefPtr<Gio::File>& file, PhotoFileSnifferOptions options);
// Whether a row has the file's path, or one of the checksums and (unless UNKNOWN) the format.
bool photo_is_duplicate(const Glib::RefPtr<Gio::File>& file, const std::optional<std::string>& thumbnail_md5,
                        const std::optional<std::string>& full_md5, PhotoFileFormat format);
std::vector<PhotoID> photo_get_duplicate_ids(const Glib::RefPtr<Gio::File>& file,
                                             const std::optional<std::string>& thumbnail_md5,
                                             const std::optional<std::string>& full_md5, PhotoFileFormat format);
