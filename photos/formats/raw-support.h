#pragma once
// Camera RAW files: read-only masters decoded through LibRaw. A RAW photo is shown and edited through
// a JPEG development that lives beside the RAW file; the developers name who makes it.
#include <array>
#include <optional>
#include <string>

#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/photo-file-sniffer.h"

class RawFileFormatProperties : public PhotoFileFormatProperties {
 public:
  PhotoFileFormat get_file_format() const override { return PhotoFileFormat::RAW; }
  std::string get_default_extension() const override { return "raw"; }
  std::vector<std::string> get_known_extensions() const override;
  std::string get_default_mime_type() const override { return "image/x-dcraw"; }
  std::vector<std::string> get_mime_types() const override;
  std::string get_user_visible_name() const override;
};

// No writers: asking PhotoFileFormat for one raises READ_ONLY.
class RawFileFormatDriver : public PhotoFileFormatDriver {
 public:
  static void init();

  std::shared_ptr<PhotoFileFormatProperties> get_properties() const override { return properties_; }
  std::shared_ptr<PhotoFileReader> create_reader(const std::string& filepath) const override;
  bool can_write_image() const override { return false; }
  bool can_write_metadata() const override { return false; }
  std::shared_ptr<PhotoFileWriter> create_writer(const std::string&) const override { return nullptr; }
  std::shared_ptr<PhotoFileMetadataWriter> create_metadata_writer(const std::string&) const override {
    return nullptr;
  }
  std::shared_ptr<PhotoFileSniffer> create_sniffer(const Glib::RefPtr<Gio::File>& file,
                                                   PhotoFileSnifferOptions options) const override;

 private:
  std::shared_ptr<PhotoFileFormatProperties> properties_ = std::make_shared<RawFileFormatProperties>();
};

// Each read decodes with a LibRaw processor of its own, without rotation: orientation stays a matter
// of the metadata. Decoder failures are GRaw::Exception errors.
class RawReader : public PhotoFileReader {
 public:
  explicit RawReader(const std::string& filepath) : PhotoFileReader(filepath, PhotoFileFormat::RAW) {}

  std::shared_ptr<PhotoMetadata> read_metadata() override;
  PixbufPtr unscaled_read() override;
  // Decodes at half size (no demosaicing, a quarter of the pixels) when `scaled` is below half of
  // `full` in both directions, then scales to exactly `scaled`.
  PixbufPtr scaled_read(const Dimensions& full, const Dimensions& scaled) override;
  static bool is_half_size(const Dimensions& full, const Dimensions& scaled);
};

// Stops at LibRaw's size computation: a sniff never develops. A file LibRaw does not support, or cannot
// identify for want of data, is not RAW (none, no error); every other decoder failure is the sniff's
// error.
class RawSniffer : public PhotoFileSniffer {
 public:
  using PhotoFileSniffer::PhotoFileSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;
};

enum class RawDeveloper { LUMBRA = 0, CAMERA = 1, EMBEDDED = 2 };

std::array<RawDeveloper, 3> raw_developer_as_array();
// The stored form ("LUMBRA", "CAMERA", "EMBEDDED"), kept in the photo table and the settings.
std::string raw_developer_to_string(RawDeveloper developer);
// Exactly one of the three stored texts, case-sensitive; none for any other.
std::optional<RawDeveloper> raw_developer_from_string(const std::string& text);
// Translated; EMBEDDED reads "Camera" as CAMERA does: to the user both are the camera's development.
std::string raw_developer_get_label(RawDeveloper developer);
// Equal, or one CAMERA and the other EMBEDDED.
bool raw_developer_is_equivalent(RawDeveloper a, RawDeveloper b);
// "IMG_0001_CR2_lumbra.jpg" for IMG_0001.CR2 and LUMBRA, "IMG_0001_CR2.jpg" for CAMERA.
std::string raw_developer_get_development_name(RawDeveloper developer, const std::string& raw_basename);

// The quality of every development this program writes.
constexpr JpegQuality RAW_DEVELOPMENT_QUALITY = JpegQuality::HIGH;

// Writes the development of the RAW master into `development_path` (a file reserved for it): LUMBRA
// decodes the master at its full size, EMBEDDED takes the last preview embedded in its metadata; both
// are saved as JPEG at RAW_DEVELOPMENT_QUALITY with the master's metadata. CAMERA's development is the
// camera's own JPEG, which is never written here (invalid argument).
void raw_developer_write_development(RawDeveloper developer, const std::string& master_path,
                                     const std::string& development_path);
