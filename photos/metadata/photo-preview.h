#pragma once
// One preview image embedded in a photo's metadata (a camera's JPEG inside a RAW file, say).
#include <cstdint>
#include <string>
#include <vector>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"

class PhotoPreview {
 public:
  PhotoPreview(std::string name, Dimensions dimensions, uint32_t size, std::string mime_type,
               std::string extension);
  virtual ~PhotoPreview() = default;

  // Where the metadata came from, for messages.
  const std::string& get_name() const { return name_; }
  Dimensions get_pixel_dimensions() const { return dimensions_; }
  uint32_t get_size() const { return size_; }
  const std::string& get_mime_type() const { return mime_type_; }
  const std::string& get_extension() const { return extension_; }

  // The preview's encoded bytes; raises when they cannot be had.
  virtual std::vector<uint8_t> flatten() const = 0;
  // The decoded preview. Errors of flatten() pass; a preview that does not decode is logged and
  // gives an empty pointer.
  virtual PixbufPtr get_pixbuf() const;

 private:
  std::string name_;
  Dimensions dimensions_;
  uint32_t size_;
  std::string mime_type_;
  std::string extension_;
};
