#pragma once
// PNG, TIFF and BMP: three formats of one shape that differ only in their signature, saver options,
// huge-image reading and whether metadata can be written.
#include <giomm/inputstream.h>

#include "photos/formats/jfif-support.h"

// The signature tests; each reads from the start of the file and raises its read error. A TIFF
// header cut short is a read error; PNG and BMP simply do not match a short file.
bool png_sniffer_is_png_file(const Glib::RefPtr<Gio::File>& file);
bool photos_bmp_sniffer_is_bmp_file(const Glib::RefPtr<Gio::File>& file);
bool photos_is_tiff(const Glib::RefPtr<Gio::InputStream>& stream);

// A very large image wanted as a tiny thumbnail is decoded at 1000 pixels first and reduced from
// there, so the expensive filter runs on a small image only.
class HugeImageGdkReader : public GdkReader {
 public:
  PixbufPtr scaled_read(const Dimensions& full, const Dimensions& scaled) override;

 protected:
  using GdkReader::GdkReader;
};

// A large PNG wanted smaller is decoded row by row into the smaller size.
class PngReader : public HugeImageGdkReader {
 public:
  explicit PngReader(const std::string& filepath) : HugeImageGdkReader(filepath, PhotoFileFormat::PNG) {}

 protected:
  PixbufPtr decode_at_size(const Dimensions& declared, const Dimensions& scaled) override;
  void check_complete() const override;
};
class PhotosTiffReader : public GdkReader {
 public:
  explicit PhotosTiffReader(const std::string& filepath) : GdkReader(filepath, PhotoFileFormat::TIFF) {}
};
class PhotosBmpReader : public HugeImageGdkReader {
 public:
  explicit PhotosBmpReader(const std::string& filepath)
      : HugeImageGdkReader(filepath, PhotoFileFormat::BMP) {}
};

// Saves through the loader's saver with fixed options; the quality plays no part.
class SaverWriter : public PhotoFileWriter {
 public:
  SaverWriter(const std::string& filepath, PhotoFileFormat format, const char* saver, const char* option,
              const char* value)
      : PhotoFileWriter(filepath, format), saver_(saver), option_(option), value_(value) {}
  void write(GdkPixbuf* pixbuf, JpegQuality quality) override;

 private:
  const char* saver_;
  const char* option_;  // null for none
  const char* value_;
};

// A PNG whose form is kept (keep_form_of) stays grey or a palette of the colours it holds, where the
// picture lets it (its palette chosen anew only when the edit made more colours than it holds);
// any other is written by the loader's saver as RGB, with alpha where the picture has it.
// Its texts (tEXt, zTXt and iTXt chunks) come along as they are, for the metadata library to rewrite
// those it keeps itself.
class PngWriter : public SaverWriter {
 public:
  explicit PngWriter(const std::string& filepath)
      : SaverWriter(filepath, PhotoFileFormat::PNG, "png", "compression", "9") {}
  void keep_form_of(const std::string& source, Along along) override {
    form_source_ = source;
    along_ = along;
  }
  std::optional<int> depth_lost(const std::string& source) const override;
  void write(GdkPixbuf* pixbuf, JpegQuality quality) override;

 private:
  std::string form_source_;
  Along along_;
};
// Writes 8-bit RGB, with an alpha sample only when the picture has transparent pixels, LZW
// compressed; a TIFF whose form is kept (keep_form_of) gives its byte order, compression, predictor,
// colour and resolution tags, profile and page number, so that a photo saved over keeps them, a grey
// TIFF stays grey while its picture is, and a palette TIFF stays one as a PNG does. Its other pages
// come along behind the one written. Colours it cannot keep (CMYK, L*a*b*) it names (colours_lost).
class PhotosTiffWriter : public PhotoFileWriter {
 public:
  explicit PhotosTiffWriter(const std::string& filepath) : PhotoFileWriter(filepath, PhotoFileFormat::TIFF) {}
  void keep_form_of(const std::string& source, Along along) override {
    form_source_ = source;
    along_ = along;
  }
  std::optional<int> depth_lost(const std::string& source) const override;
  std::optional<std::string> colours_lost(const std::string& source) const override;
  void write(GdkPixbuf* pixbuf, JpegQuality quality) override;

 private:
  std::string form_source_;
  Along along_;
};
class PhotosBmpWriter : public SaverWriter {
 public:
  explicit PhotosBmpWriter(const std::string& filepath)
      : SaverWriter(filepath, PhotoFileFormat::BMP, "bmp", nullptr, nullptr) {}
};

class PngMetadataWriter : public MetadataFileWriter {
 public:
  explicit PngMetadataWriter(const std::string& filepath)
      : MetadataFileWriter(filepath, PhotoFileFormat::PNG) {}
};
// A TIFF of several pages gets its metadata written into its first page alone, the others put back
// behind it as they were: the metadata library keeps at most four pages, and of those it is told the
// tags of without their image data it makes pages that no reader can read.
class PhotosTiffMetadataWriter : public MetadataFileWriter {
 public:
  explicit PhotosTiffMetadataWriter(const std::string& filepath)
      : MetadataFileWriter(filepath, PhotoFileFormat::TIFF) {}
  void write_metadata(PhotoMetadata& metadata) override;
};
// BMP carries no metadata: the call is accepted and writes nothing.
class PhotosBmpMetadataWriter : public PhotoFileMetadataWriter {
 public:
  explicit PhotosBmpMetadataWriter(const std::string& filepath)
      : PhotoFileMetadataWriter(filepath, PhotoFileFormat::BMP) {}
  void write_metadata(PhotoMetadata&) override {}
};

class PngSniffer : public GdkSniffer {
 public:
  using GdkSniffer::GdkSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;
};
class PhotosTiffSniffer : public GdkSniffer {
 public:
  using GdkSniffer::GdkSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;
};
class PhotosBmpSniffer : public GdkSniffer {
 public:
  using GdkSniffer::GdkSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;
};

// The properties and driver of one of the three, from its table of answers.
struct LosslessFormatTraits {
  PhotoFileFormat format;
  const char* default_extension;
  std::vector<std::string> extensions;
  const char* mime_type;
  const char* user_visible_name;
  bool can_write_metadata;
};

class LosslessFileFormatProperties : public PhotoFileFormatProperties {
 public:
  explicit LosslessFileFormatProperties(const LosslessFormatTraits& traits) : traits_(traits) {}
  PhotoFileFormat get_file_format() const override { return traits_.format; }
  std::string get_default_extension() const override { return traits_.default_extension; }
  std::vector<std::string> get_known_extensions() const override { return traits_.extensions; }
  std::string get_default_mime_type() const override { return traits_.mime_type; }
  std::vector<std::string> get_mime_types() const override { return {traits_.mime_type}; }
  std::string get_user_visible_name() const override;

 private:
  const LosslessFormatTraits& traits_;
};

template <const LosslessFormatTraits& Traits, class Reader, class Writer, class MetadataWriter, class Sniffer>
class LosslessFileFormatDriver : public PhotoFileFormatDriver {
 public:
  static void init() {
    photo_file_format_set_driver(Traits.format, std::make_shared<LosslessFileFormatDriver>());
  }

  std::shared_ptr<PhotoFileFormatProperties> get_properties() const override { return properties_; }
  std::shared_ptr<PhotoFileReader> create_reader(const std::string& filepath) const override {
    return std::make_shared<Reader>(filepath);
  }
  bool can_write_image() const override { return true; }
  bool can_write_metadata() const override { return Traits.can_write_metadata; }
  std::shared_ptr<PhotoFileWriter> create_writer(const std::string& filepath) const override {
    return std::make_shared<Writer>(filepath);
  }
  std::shared_ptr<PhotoFileMetadataWriter> create_metadata_writer(
      const std::string& filepath) const override {
    return std::make_shared<MetadataWriter>(filepath);
  }
  std::shared_ptr<PhotoFileSniffer> create_sniffer(const Glib::RefPtr<Gio::File>& file,
                                                   PhotoFileSnifferOptions options) const override {
    return std::make_shared<Sniffer>(file, options);
  }

 private:
  std::shared_ptr<PhotoFileFormatProperties> properties_ =
      std::make_shared<LosslessFileFormatProperties>(Traits);
};

extern const LosslessFormatTraits PNG_TRAITS;
extern const LosslessFormatTraits TIFF_TRAITS;
extern const LosslessFormatTraits BMP_TRAITS;

using PngFileFormatDriver =
    LosslessFileFormatDriver<PNG_TRAITS, PngReader, PngWriter, PngMetadataWriter, PngSniffer>;
using PhotosTiffFileFormatDriver = LosslessFileFormatDriver<TIFF_TRAITS, PhotosTiffReader, PhotosTiffWriter,
                                                            PhotosTiffMetadataWriter, PhotosTiffSniffer>;
using PhotosBmpFileFormatDriver = LosslessFileFormatDriver<BMP_TRAITS, PhotosBmpReader, PhotosBmpWriter,
                                                           PhotosBmpMetadataWriter, PhotosBmpSniffer>;
