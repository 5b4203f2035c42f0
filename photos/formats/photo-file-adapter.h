#pragma once
// Small objects bound to one path and one format through which every image file is read and
// written: readers decode pixbufs and read metadata, writers encode pixbufs, metadata writers put
// metadata into an existing file. Readers are used from worker threads; only the file object is
// created lazily, under the adapter's lock.
#include <giomm/file.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "photos/formats/jpeg-quality.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/metadata/photo-metadata.h"

class PhotoFileAdapter {
 public:
  virtual ~PhotoFileAdapter() = default;

  // An existing regular file (or a link to one).
  bool file_exists() const;
  const std::string& get_filepath() const { return filepath_; }
  // The same object on every call.
  Glib::RefPtr<Gio::File> get_file() const;
  PhotoFileFormat get_file_format() const { return file_format_; }

 protected:
  PhotoFileAdapter(std::string filepath, PhotoFileFormat file_format)
      : filepath_(std::move(filepath)), file_format_(file_format) {}

 private:
  const std::string filepath_;
  const PhotoFileFormat file_format_;
  mutable std::recursive_mutex lock_;
  mutable Glib::RefPtr<Gio::File> file_;
};

class PhotoFileReader : public PhotoFileAdapter {
 public:
  // Errors of the loader and the metadata library reach the caller unchanged.
  virtual std::shared_ptr<PhotoMetadata> read_metadata() = 0;
  virtual PixbufPtr unscaled_read() = 0;
  // A pixbuf of exactly `scaled`; `full` is the image's own size.
  virtual PixbufPtr scaled_read(const Dimensions& full, const Dimensions& scaled);
  // The size of `full` that this reader decodes at on its own for a read at `scaled`, when it has
  // reductions of its own: a read at that size is not resampled, and one at `scaled` is that read
  // resampled once. None for a reader without (the default).
  virtual std::optional<Dimensions> reduced_size(const Dimensions& /*full*/,
                                                 const Dimensions& /*scaled*/) const {
    return std::nullopt;
  }

  // Raise READ_ONLY of PhotoFormatError for a format that cannot be written.
  std::shared_ptr<PhotoFileWriter> create_writer() const;
  std::shared_ptr<PhotoFileMetadataWriter> create_metadata_writer() const;

 protected:
  using PhotoFileAdapter::PhotoFileAdapter;
};

class PhotoFileWriter : public PhotoFileAdapter {
 public:
  // Only JPEG uses the quality.
  virtual void write(GdkPixbuf* pixbuf, JpegQuality quality) = 0;
  // What of the source comes along besides its encoding: its other pages (a TIFF's), for a picture
  // written at the source's size, and its texts (a PNG's), for one written with its metadata.
  struct Along {
    bool pages = false;
    bool texts = false;
  };
  // The file of this format whose picture is written anew (the photo saved over or exported): a
  // writer that can take over its encoding does so. Others ignore it.
  virtual void keep_form_of(const std::string& /*source*/, Along /*along*/) {}
  // The bits per sample of `source`, a file of this format, where a picture written by this writer
  // holds fewer: what writing over it would lose. None when it would lose no depth.
  virtual std::optional<int> depth_lost(const std::string& /*source*/) const { return std::nullopt; }
  // The name of the colours of `source`, a file of this format, where a picture written by this
  // writer would hold them as RGB instead ("CMYK"): what writing over it would change. None when it
  // keeps them.
  virtual std::optional<std::string> colours_lost(const std::string& /*source*/) const { return std::nullopt; }
  std::shared_ptr<PhotoFileReader> create_reader() const;

 protected:
  using PhotoFileAdapter::PhotoFileAdapter;
};

class PhotoFileMetadataWriter : public PhotoFileAdapter {
 public:
  virtual void write_metadata(PhotoMetadata& metadata) = 0;
  std::shared_ptr<PhotoFileReader> create_reader() const;

 protected:
  using PhotoFileAdapter::PhotoFileAdapter;
};

// Images of more pixels than this are refused before anything is decoded: a few bytes of a hostile
// file can declare a frame that takes gigabytes and minutes to fill. 20000 × 20000 is still read.
inline constexpr int64_t MAX_DECODED_PIXELS = int64_t(1) << 29;
// Raises the loader's INSUFFICIENT_MEMORY naming the file when width × height is beyond the bound.
void refuse_oversized_image(const std::string& path, int width, int height);

// The reader of every format the image loader decodes. Both reads first check the size the file
// declares against MAX_DECODED_PIXELS, and that the file is complete.
class GdkReader : public PhotoFileReader {
 public:
  std::shared_ptr<PhotoMetadata> read_metadata() override;
  PixbufPtr unscaled_read() override;
  // Decodes straight at `scaled`, aspect ratio not kept (the caller chose `scaled`).
  PixbufPtr scaled_read(const Dimensions& full, const Dimensions& scaled) override;

 protected:
  using PhotoFileReader::PhotoFileReader;
  // The decode at a size, once the declared size has passed; `declared` is the file's own.
  virtual PixbufPtr decode_at_size(const Dimensions& declared, const Dimensions& scaled);
  // The size the file declares, refused beyond the bound; none when the loader cannot tell.
  std::optional<Dimensions> check_declared_size() const;
  // Raises the loader's CORRUPT_IMAGE when the format can tell that the file's image data ends early,
  // which the loader itself would fill in without a word.
  virtual void check_complete() const {}
};

// Saves a pixbuf through the image loader's saver of that name with the given options; raises the
// saver's error.
void save_pixbuf(GdkPixbuf* pixbuf, const std::string& path, const char* saver,
                 const std::vector<std::pair<const char*, std::string>>& options);
