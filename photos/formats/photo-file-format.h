#pragma once
// The image file formats the photo program handles. The number is what the library database stores
// for every photo and backing file; every other part of the program reaches a format's reader,
// writer and sniffer through these operations, never through a concrete driver.
#include <giomm/file.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error-domain.h"

enum class PhotoFileFormat { JFIF = 0, RAW = 1, PNG = 2, TIFF = 3, BMP = 4, UNKNOWN = 5 };
enum class PhotoFileFormatFlags { NONE = 0 };

// "photo_format_error-quark": a writer asked of a format that has none.
struct PhotoFormatError {
  enum Code { READ_ONLY = 0 };
  static const Halcyra::ErrorDomain& domain();
};

enum class PhotoFileSnifferOptions { GET_ALL = 0, NO_MD5 = 1 };

class PhotoFileFormatDriver;
class PhotoFileFormatProperties;
class PhotoFileReader;
class PhotoFileWriter;
class PhotoFileMetadataWriter;
class PhotoFileSniffer;
class PhotoMetadata;

// "jfif", ... "unknown"; and "PHOTO_FILE_FORMAT_JFIF" and the like for messages.
std::string to_string(PhotoFileFormat format);
std::string value_name(PhotoFileFormat format);

// Creates the driver and properties of every supported format whose code is built in. Run once at
// start-up, before any worker thread uses a format.
void photos_init();

// JFIF, RAW, PNG, TIFF, BMP: every search over formats runs in this order.
std::vector<PhotoFileFormat> photo_file_format_get_supported();
std::vector<PhotoFileFormat> photo_file_format_get_writeable();
std::vector<PhotoFileFormat> photo_file_format_get_image_writeable();
std::vector<PhotoFileFormat> photo_file_format_get_metadata_writeable();
PhotoFileFormat photo_file_format_get_system_default_format();

// The stored number: 0 to 4, -1 for UNKNOWN; every other stored number reads as UNKNOWN.
int photo_file_format_serialize(PhotoFileFormat format);
PhotoFileFormat photo_file_format_unserialize(int value);
// A camera's MIME type, and the image loader's format name ("jpeg", ...).
PhotoFileFormat photo_file_format_from_gphoto_type(const std::string& type);
PhotoFileFormat photo_file_format_from_pixbuf_name(const std::string& name);

// The format's driver, or null (logged) for UNKNOWN and for a format whose support is not built.
std::shared_ptr<PhotoFileFormatDriver> photo_file_format_get_driver(PhotoFileFormat format);
std::shared_ptr<PhotoFileFormatProperties> photo_file_format_get_properties(PhotoFileFormat format);
// The same without the log: null when the format's support is not built in.
std::shared_ptr<PhotoFileFormatDriver> photo_file_format_find_driver(PhotoFileFormat format);
// Installs a format's driver (what each driver's init does); replaces an earlier one.
void photo_file_format_set_driver(PhotoFileFormat format, std::shared_ptr<PhotoFileFormatDriver> driver);

std::shared_ptr<PhotoFileReader> photo_file_format_create_reader(PhotoFileFormat format,
                                                                 const std::string& filepath);
bool photo_file_format_can_write_image(PhotoFileFormat format);
bool photo_file_format_can_write_metadata(PhotoFileFormat format);
bool photo_file_format_can_write(PhotoFileFormat format);
// Raise READ_ONLY ("File format PHOTO_FILE_FORMAT_RAW is read-only", "... metadata is read-only").
std::shared_ptr<PhotoFileWriter> photo_file_format_create_writer(PhotoFileFormat format,
                                                                 const std::string& filepath);
std::shared_ptr<PhotoFileMetadataWriter> photo_file_format_create_metadata_writer(
    PhotoFileFormat format, const std::string& filepath);
std::shared_ptr<PhotoFileSniffer> photo_file_format_create_sniffer(PhotoFileFormat format,
                                                                   const Glib::RefPtr<Gio::File>& file,
                                                                   PhotoFileSnifferOptions options);
std::shared_ptr<PhotoMetadata> photo_file_format_create_metadata(PhotoFileFormat format);

std::string photo_file_format_get_default_basename(PhotoFileFormat format, const std::string& name);
// By extension, case-insensitively; UNKNOWN (false) for a name without one or of no known format.
PhotoFileFormat photo_file_format_get_by_basename_extension(const std::string& basename);
PhotoFileFormat photo_file_format_get_by_file_extension(const Glib::RefPtr<Gio::File>& file);
bool photo_file_format_is_basename_supported(const std::string& basename);
bool photo_file_format_is_file_supported(const Glib::RefPtr<Gio::File>& file);
std::string photo_file_format_get_default_mime_type(PhotoFileFormat format);
std::vector<std::string> photo_file_format_get_mime_types(PhotoFileFormat format);
// Every supported format's MIME types in format order, duplicates kept.
std::vector<std::string> photo_file_format_get_editable_mime_types();
