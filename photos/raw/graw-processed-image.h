#pragma once
// An image LibRaw made in memory (the developed picture or the embedded thumbnail) with a pixbuf for
// it. The memory image is LibRaw's and goes back to LibRaw when the object goes.
#include <cstdint>
#include <memory>

#include "photos/imaging/pixbuf-ptr.h"
#include "photos/raw/graw-processor.h"

namespace GRaw {

class ProcessedImage {
 public:
  // The developed image; its pixbuf shares the image's bytes. Raises LibRaw's error, and DATA_ERROR
  // for an image that is not 8-bit RGB.
  static std::shared_ptr<ProcessedImage> create(Processor& processor);
  // The thumbnail, decoded by the image loader into a pixbuf of its own; a thumbnail the loader cannot
  // decode is UNSUPPORTED_THUMBNAIL. The numbers then describe the decoded pixbuf.
  static std::shared_ptr<ProcessedImage> create_from_thumb(Processor& processor);
  ~ProcessedImage();
  ProcessedImage(const ProcessedImage&) = delete;
  ProcessedImage& operator=(const ProcessedImage&) = delete;

  int get_width() const { return width_; }
  int get_height() const { return height_; }
  int get_colors() const { return colors_; }
  int get_bits() const { return bits_; }
  unsigned get_data_size() const { return image_->data_size; }
  const uint8_t* get_data() const { return image_->data; }

  // A pixbuf of its own, valid after this object is gone.
  PixbufPtr get_pixbuf_copy() const;

 private:
  explicit ProcessedImage(libraw_processed_image_t* image);

  libraw_processed_image_t* image_;
  int width_, height_, colors_, bits_;
  PixbufPtr pixbuf_;
};

}  // namespace GRaw
