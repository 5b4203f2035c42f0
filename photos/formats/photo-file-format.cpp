/*
 * Keeps one driver per image format in a table indexed by the format's number, and answers
 * questions about a format by looking up its driver and passing the call on. Drivers enter the
 * table through photo_file_format_set_driver, and photos_init has to run before the lookups can
 * find them. A lookup copies the shared pointer out under the lock and the driver is called after
 * the lock is released, so a driver may itself call these functions. One lookup logs a missing
 * driver, the other stays quiet for callers to whom a missing driver is an ordinary answer.
 * Searches by name walk the formats in a fixed order and the first match wins.
 */
#include "photo-file-format.h"

#include <array>
#include <mutex>

#include "common/log.h"
#include "photos/formats/jfif-support.h"
#include "photos/formats/lossless-formats.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/raw-support.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/file-utilities.h"
#include "photos/util/string-utilities.h"

namespace {

// The size of this array is also the bound is_real checks against, so the formats listed must be
// numbered from 0 without gaps and UNKNOWN must stay just past them.
constexpr std::array<PhotoFileFormat, 5> SUPPORTED = {PhotoFileFormat::JFIF, PhotoFileFormat::RAW,
                                                      PhotoFileFormat::PNG, PhotoFileFormat::TIFF,
                                                      PhotoFileFormat::BMP};

// Set at start-up before any worker runs, then only read; the lock keeps a late init safe.
std::mutex drivers_lock;
// Indexed by the enum's number, not by the position in SUPPORTED. A null slot means that no driver
// is installed for the format.
std::array<std::shared_ptr<PhotoFileFormatDriver>, 5> drivers;

// Guards every index into drivers: 0 to 4 pass, while UNKNOWN (5) and a number cast from outside
// the enum fail.
bool is_real(PhotoFileFormat format) {
  int value = static_cast<int>(format);
  return value >= 0 && value < static_cast<int>(SUPPORTED.size());
}

// The predicate runs once per supported format and the result keeps the order of SUPPORTED. The
// predicates take drivers_lock themselves, so this must not be called with the lock held.
std::vector<PhotoFileFormat> find_applicable(bool (*predicate)(PhotoFileFormat)) {
  std::vector<PhotoFileFormat> formats;
  for (PhotoFileFormat format : SUPPORTED)
    if (predicate(format)) formats.push_back(format);
  return formats;
}

}  // namespace

// The domain is built on the first call and shared from then on; both writer factories below raise
// through it.
const Halcyra::ErrorDomain& PhotoFormatError::domain() {
  static const Halcyra::ErrorDomain domain("photo_format_error-quark");
  return domain;
}

// The nicks are indexed by the enum's number, so a new format needs an entry at its own place here
// and in value_name, and the literal bound of 5 in both has to move with it.
std::string to_string(PhotoFileFormat format) {
  static const char* const nicks[] = {"jfif", "raw", "png", "tiff", "bmp", "unknown"};
  int value = static_cast<int>(format);
  return value >= 0 && value <= 5 ? nicks[value] : "unknown";
}

std::string value_name(PhotoFileFormat format) {
  static const char* const names[] = {"PHOTO_FILE_FORMAT_JFIF", "PHOTO_FILE_FORMAT_RAW",
                                      "PHOTO_FILE_FORMAT_PNG",  "PHOTO_FILE_FORMAT_TIFF",
                                      "PHOTO_FILE_FORMAT_BMP",  "PHOTO_FILE_FORMAT_UNKNOWN"};
  int value = static_cast<int>(format);
  // Error messages are built from this name for whatever format was passed in, so a number outside
  // the enum must fall back to the unknown name rather than index past the array.
  return value >= 0 && value <= 5 ? names[value] : "PHOTO_FILE_FORMAT_UNKNOWN";
}

void photos_init() {
  JfifFileFormatDriver::init();
  RawFileFormatDriver::init();
  PngFileFormatDriver::init();
  PhotosTiffFileFormatDriver::init();
  PhotosBmpFileFormatDriver::init();
}

std::vector<PhotoFileFormat> photo_file_format_get_supported() {
  return {SUPPORTED.begin(), SUPPORTED.end()};
}

std::vector<PhotoFileFormat> photo_file_format_get_writeable() {
  // Computed on the first call and kept for the life of the process. Asking before photos_init
  // would fix the list as empty, and a driver installed or replaced later does not change it. The
  // two lists below behave the same way.
  static const std::vector<PhotoFileFormat> formats = find_applicable(photo_file_format_can_write);
  return formats;
}

std::vector<PhotoFileFormat> photo_file_format_get_image_writeable() {
  static const std::vector<PhotoFileFormat> formats = find_applicable(photo_file_format_can_write_image);
  return formats;
}

std::vector<PhotoFileFormat> photo_file_format_get_metadata_writeable() {
  static const std::vector<PhotoFileFormat> formats = find_applicable(photo_file_format_can_write_metadata);
  return formats;
}

PhotoFileFormat photo_file_format_get_system_default_format() { return PhotoFileFormat::JFIF; }

int photo_file_format_serialize(PhotoFileFormat format) {
  return is_real(format) ? static_cast<int>(format) : -1;
}

// The check comes before the cast, so a stored 5 or -1 gives UNKNOWN. The bound 4 is written out
// and does not follow SUPPORTED. Because these numbers are stored, renumbering the enum would
// change what existing records mean.
PhotoFileFormat photo_file_format_unserialize(int value) {
  return value >= 0 && value <= 4 ? static_cast<PhotoFileFormat>(value) : PhotoFileFormat::UNKNOWN;
}

// The comparison is exact and case-sensitive, so "IMAGE/JPEG" gives UNKNOWN. Two different types
// lead to RAW.
PhotoFileFormat photo_file_format_from_gphoto_type(const std::string& type) {
  if (type == "image/jpeg") return PhotoFileFormat::JFIF;
  if (type == "image/x-raw" || type == "image/x-canon-raw") return PhotoFileFormat::RAW;
  if (type == "image/png") return PhotoFileFormat::PNG;
  if (type == "image/tiff") return PhotoFileFormat::TIFF;
  if (type == "image/bmp") return PhotoFileFormat::BMP;
  return PhotoFileFormat::UNKNOWN;
}

// RAW is never an answer here. The sniffer passes an empty string when the loader names no format,
// which falls through to UNKNOWN.
PhotoFileFormat photo_file_format_from_pixbuf_name(const std::string& name) {
  if (name == "jpeg") return PhotoFileFormat::JFIF;
  if (name == "png") return PhotoFileFormat::PNG;
  if (name == "tiff") return PhotoFileFormat::TIFF;
  if (name == "bmp") return PhotoFileFormat::BMP;
  return PhotoFileFormat::UNKNOWN;
}

std::shared_ptr<PhotoFileFormatDriver> photo_file_format_get_driver(PhotoFileFormat format) {
  if (is_real(format)) {
    std::lock_guard<std::mutex> hold(drivers_lock);
    if (drivers[static_cast<size_t>(format)]) return drivers[static_cast<size_t>(format)];
  }
  // Reached for UNKNOWN as well as for an empty slot, and with the lock already released, so
  // logging does not hold up other lookups.
  HLOG_WARNING("Unsupported file format %s", value_name(format).c_str());
  return nullptr;
}

void photo_file_format_set_driver(PhotoFileFormat format, std::shared_ptr<PhotoFileFormatDriver> driver) {
  if (!is_real(format)) {
    HLOG_CRITICAL("Unsupported file format %s", value_name(format).c_str());
    return;
  }
  std::lock_guard<std::mutex> hold(drivers_lock);
  // Replacing a driver drops only the table's reference; a caller that obtained the earlier one
  // keeps it alive until done.
  drivers[static_cast<size_t>(format)] = std::move(driver);
}

std::shared_ptr<PhotoFileFormatDriver> photo_file_format_find_driver(PhotoFileFormat format) {
  std::lock_guard<std::mutex> hold(drivers_lock);
  return is_real(format) ? drivers[static_cast<size_t>(format)] : nullptr;
}

namespace {

// Name and MIME lookups simply skip a format whose support is not built in.
std::shared_ptr<PhotoFileFormatDriver> installed_driver(PhotoFileFormat format) {
  return photo_file_format_find_driver(format);
}

}  // namespace

std::shared_ptr<PhotoFileFormatProperties> photo_file_format_get_properties(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatDriver> driver = photo_file_format_get_driver(format);
  return driver ? driver->get_properties() : nullptr;
}

std::shared_ptr<PhotoFileReader> photo_file_format_create_reader(PhotoFileFormat format,
                                                                 const std::string& filepath) {
  std::shared_ptr<PhotoFileFormatDriver> driver = photo_file_format_get_driver(format);
  return driver ? driver->create_reader(filepath) : nullptr;
}

bool photo_file_format_can_write_image(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format);
  return driver && driver->can_write_image();
}

bool photo_file_format_can_write_metadata(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format);
  return driver && driver->can_write_metadata();
}

bool photo_file_format_can_write(PhotoFileFormat format) {
  // RAW, PNG or any other format counts as writeable only if its driver says yes to both image and
  // metadata. A missing driver gives false without a log entry.
  return photo_file_format_can_write_image(format) && photo_file_format_can_write_metadata(format);
}

std::shared_ptr<PhotoFileWriter> photo_file_format_create_writer(PhotoFileFormat format,
                                                                 const std::string& filepath) {
  std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format);
  std::shared_ptr<PhotoFileWriter> writer = driver ? driver->create_writer(filepath) : nullptr;
  // An uninstalled format, UNKNOWN and a driver that returns null all end here alike, so the error
  // does not tell a missing driver from a read-only one.
  if (!writer)
    PhotoFormatError::domain().raise(PhotoFormatError::READ_ONLY,
                                     "File format " + value_name(format) + " is read-only");
  return writer;
}

std::shared_ptr<PhotoFileMetadataWriter> photo_file_format_create_metadata_writer(
    PhotoFileFormat format, const std::string& filepath) {
  std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format);
  std::shared_ptr<PhotoFileMetadataWriter> writer =
      driver ? driver->create_metadata_writer(filepath) : nullptr;
  if (!writer)
    PhotoFormatError::domain().raise(PhotoFormatError::READ_ONLY,
                                     "File format " + value_name(format) + " metadata is read-only");
  return writer;
}

std::shared_ptr<PhotoFileSniffer> photo_file_format_create_sniffer(PhotoFileFormat format,
                                                                   const Glib::RefPtr<Gio::File>& file,
                                                                   PhotoFileSnifferOptions options) {
  std::shared_ptr<PhotoFileFormatDriver> driver = photo_file_format_get_driver(format);
  return driver ? driver->create_sniffer(file, options) : nullptr;
}

std::shared_ptr<PhotoMetadata> photo_file_format_create_metadata(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatDriver> driver = photo_file_format_get_driver(format);
  return driver ? driver->create_metadata() : nullptr;
}

// The extension is appended, not exchanged: with a default of "jpg", the name "pic.png" becomes
// "pic.png.jpg". Without a driver the name comes back unchanged.
std::string photo_file_format_get_default_basename(PhotoFileFormat format, const std::string& name) {
  std::shared_ptr<PhotoFileFormatProperties> properties = photo_file_format_get_properties(format);
  return properties ? name + "." + properties->get_default_extension() : name;
}

PhotoFileFormat photo_file_format_get_by_basename_extension(const std::string& basename) {
  std::optional<std::string> ext = disassemble_filename(basename).second;
  // A missing and an empty extension are both turned away here, so no driver is asked about an
  // empty string.
  if (!ext || ext->empty()) return PhotoFileFormat::UNKNOWN;
  for (PhotoFileFormat format : SUPPORTED)
    if (std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format))
      if (driver->get_properties()->is_recognized_extension(*ext)) return format;
  return PhotoFileFormat::UNKNOWN;
}

PhotoFileFormat photo_file_format_get_by_file_extension(const Glib::RefPtr<Gio::File>& file) {
  return photo_file_format_get_by_basename_extension(file->get_basename());
}

bool photo_file_format_is_basename_supported(const std::string& basename) {
  return photo_file_format_get_by_basename_extension(basename) != PhotoFileFormat::UNKNOWN;
}

// Judges by the name alone and does not open the file; finding out what the content is falls to
// the sniffers.
bool photo_file_format_is_file_supported(const Glib::RefPtr<Gio::File>& file) {
  return photo_file_format_is_basename_supported(file->get_basename());
}

std::string photo_file_format_get_default_mime_type(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatProperties> properties = photo_file_format_get_properties(format);
  return properties ? properties->get_default_mime_type() : std::string();
}

std::vector<std::string> photo_file_format_get_mime_types(PhotoFileFormat format) {
  std::shared_ptr<PhotoFileFormatProperties> properties = photo_file_format_get_properties(format);
  return properties ? properties->get_mime_types() : std::vector<std::string>();
}

// Takes in every installed driver without asking whether it can write, so types of read-only
// formats are listed too. The strings can be moved because get_mime_types returns its vector by
// value.
std::vector<std::string> photo_file_format_get_editable_mime_types() {
  std::vector<std::string> types;
  for (PhotoFileFormat format : SUPPORTED)
    if (std::shared_ptr<PhotoFileFormatDriver> driver = installed_driver(format))
      for (std::string& type : driver->get_properties()->get_mime_types()) types.push_back(std::move(type));
  return types;
}

bool PhotoFileFormatProperties::is_recognized_extension(const std::string& ext) const {
  return is_in_ci_array(ext, get_known_extensions());
}

Glib::RefPtr<Gio::File> PhotoFileFormatProperties::convert_file_extension(
    const Glib::RefPtr<Gio::File>& file) const {
  auto [name, ext] = disassemble_filename(file->get_basename());
  // A recognized extension returns the same file object, keeping its spelling and case. A name
  // with no extension goes on and gains the default one.
  if (ext && is_recognized_extension(*ext)) return file;
  Glib::RefPtr<Gio::File> parent = file->get_parent();
  std::string renamed = name + "." + get_default_extension();
  // Builds a file handle and renames nothing on disk. A file without a parent gets a path relative
  // to the current directory.
  return parent ? parent->get_child(renamed) : Gio::File::create_for_path(renamed);
}

// The default for drivers that need no metadata type of their own; a driver may override it.
std::shared_ptr<PhotoMetadata> PhotoFileFormatDriver::create_metadata() const {
  return PhotoMetadata::create();
}
