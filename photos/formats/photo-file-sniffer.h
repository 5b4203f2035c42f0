#pragma once
// What a file really is, whatever its name: its format, size, colour layout, metadata and the
// checksums by which the library finds duplicates. One sniffer per format; the interrogator asks
// them in format order and keeps the first answer.
#include <giomm/file.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/formats/photo-file-format.h"
#include "photos/imaging/dimensions.h"
#include "photos/metadata/photo-metadata.h"

struct DetectedPhotoInformation {
  PhotoFileFormat file_format = PhotoFileFormat::UNKNOWN;
  std::shared_ptr<PhotoMetadata> metadata;   // none when it could not be read
  std::optional<std::string> md5;            // of the whole file
  std::optional<std::string> exif_md5;       // of the EXIF block without its thumbnail
  std::optional<std::string> thumbnail_md5;  // of the EXIF thumbnail
  std::optional<std::string> format_name;    // the image loader's name ("jpeg", "png", ...)
  Dimensions image_dim;
  int colorspace = 0;  // GdkColorspace; 0 is RGB
  int channels = 0;
  int bits_per_channel = 0;
};

class PhotoFileSniffer {
 public:
  PhotoFileSniffer(Glib::RefPtr<Gio::File> file, PhotoFileSnifferOptions options)
      : file(std::move(file)), options(options), calc_md5(options != PhotoFileSnifferOptions::NO_MD5) {}
  virtual ~PhotoFileSniffer() = default;

  // None when the file is not of this sniffer's format; raises file and decoder errors.
  virtual std::shared_ptr<DetectedPhotoInformation> sniff() = 0;

 protected:
  const Glib::RefPtr<Gio::File> file;
  const PhotoFileSnifferOptions options;
  const bool calc_md5;
};

// Feeds the file to an incremental image loader only until it has announced the size and the first
// pixel area (8 KiB at a time), reading on to the end only for the checksum (64 KiB at a time).
class GdkSniffer : public PhotoFileSniffer {
 public:
  using PhotoFileSniffer::PhotoFileSniffer;
  std::shared_ptr<DetectedPhotoInformation> sniff() override;

 protected:
  // What a format's sniffer returns once its signature test has passed: the common result when the
  // loader agrees on the format, else none.
  std::shared_ptr<DetectedPhotoInformation> sniff_as(PhotoFileFormat format);
  // The file's metadata; none when it cannot be read.
  std::shared_ptr<PhotoMetadata> read_file_metadata() const;
  // With checksums asked for, those of the metadata's EXIF block and thumbnail.
  void take_metadata_checksums(DetectedPhotoInformation& detected) const;

 public:
  struct LoaderState;  // what the loader's signals report

 private:
  // Raises once the loader has reported a size beyond what can be decoded.
  void refuse_oversized(const LoaderState& state) const;
};

class PhotoFileInterrogator {
 public:
  PhotoFileInterrogator(Glib::RefPtr<Gio::File> file, PhotoFileSnifferOptions options)
      : file_(std::move(file)), options_(options) {}

  // A sniffer's error ends it and reaches the caller; a file of no supported format is no error.
  void interrogate();
  std::shared_ptr<DetectedPhotoInformation> get_detected_photo_information() const { return detected_; }

 private:
  Glib::RefPtr<Gio::File> file_;
  PhotoFileSnifferOptions options_;
  std::shared_ptr<DetectedPhotoInformation> detected_;
};
