#pragma once
// JPEG: the markers that recognise a file, and the format's driver, properties and adapters.
#include <giomm/inputstream.h>

#include <cstdint>

#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/photo-file-sniffer.h"

// The byte after 0xFF; a marker read from a file may be any byte, named here or not.
enum class JpegMarker : uint8_t { INVALID = 0, SOI = 0xD8, EOI = 0xD9, APP0 = 0xE0, APP1 = 0xE1 };

inline uint8_t jpeg_marker_get_byte(JpegMarker marker) { return static_cast<uint8_t>(marker); }

// Reads the marker the stream is at: the number of payload bytes after the segment's length field,
// 0 for SOI and EOI, -1 for a byte that is not a marker (INVALID) or a length below 2. Raises the
// stream's error, also when it ends before a needed byte.
int32_t jpeg_read_marker(const Glib::RefPtr<Gio::InputStream>& fins, JpegMarker& marker);
// Whether the file's first marker is SOI; raises the file's read error.
bool jpeg_is_jpeg(const Glib::RefPtr<Gio::File>& file);

class JfifFileFormatProperties : public PhotoFileFormatProperties {
 public:
  PhotoFileFormat get_file_format() const override { return PhotoFileFormat::JFIF; }
  std::string get_default_extension() const override { return "jpg"; }
  std::vector<std::string> get_known_extensions() const override { return {"jpg", "jpeg", "jpe"}; }
  std::string get_default_mime_type() const override { return "image/jpeg"; }
  std::vector<std::string> get_mime_types() const override { return {"image/jpeg"}; }
  std::string get_user_visible_name() const override;
};

class JfifFileFormatDriver : public PhotoFileFormatDriver {
 public:
  // Creates the driver and its properties and installs them for JFIF.
  static void init();

  std::shared_ptr<PhotoFileFormatProperties> get_properties() const override { return properties_; }
  std::shared_ptr<PhotoFileReader> create_reader(const std::string& filepath) const override;
  bool can_write_image() const override { return true; }
  bool can_write_metadata() const override { return true; }
  std::shared_ptr<PhotoFileWriter> create_writer(const std::string& filepath) const override;
  std::shared_ptr<PhotoFileMetadataWriter> create_metadata_writer(const std::string& filepath) const override;
  std::shared_ptr<PhotoFileSniffer> create_sniffer(const Glib::RefPtr<Gio::File>& file,
                                                   PhotoFileSnifferOptions options) const override;

 private:
  std::shared_ptr<PhotoFileFormatProperties> properties_ = std::make_shared<JfifFileFormatProperties>();
};

class JfifReader : public GdkReader {
 public:
  explicit JfifReader(const std::string& filepath) : GdkReader(filepath, PhotoFileFormat::JFIF) {}
  // Straight from the file by the JPEG decoder, which reads the declared size itself.
  PixbufPtr scaled_read(const Dimensions& full, const Dimensions& scaled) override;
  // A file whose rows are all there but whose end marker is not is read by the JPEG decoder too:
  // the loader leaves its last rows out (or fails on a progressive one).
  PixbufPtr unscaled_read() override;
  std::optional<Dimensions> reduced_size(const Dimensions& full, const Dimensions& scaled) const override;

 protected:
  void check_complete() const override;
};

// The loader's CORRUPT_IMAGE for a file whose image data ends early.
[[noreturn]] void raise_truncated_image(const std::string& path);

class JfifWriter : public PhotoFileWriter {
 public:
  explicit JfifWriter(const std::string& filepath) : PhotoFileWriter(filepath, PhotoFileFormat::JFIF) {}
  void write(GdkPixbuf* pixbuf, JpegQuality quality) override;
};

// Writes the metadata into the file in place of what it had.
class MetadataFileWriter : public PhotoFileMetadataWriter {
 public:
  MetadataFileWriter(const std::string& filepath, PhotoFileFormat format)
      : PhotoFileMetadataWriter(filepath, format) {}
  void write_metadata(PhotoMetadata& metadata) override { metadata.write_to_file(get_file()); }
};

class JfifMetadataWriter : public MetadataFileWriter {
 public:
  explicit JfifMetadataWriter(const std::string& filepath)
      : MetadataFileWriter(filepath, PhotoFileFormat::JFIF) {}
};

class JfifSniffer : public GdkSniffer {
 public:
  using GdkSniffer::GdkSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;
};
