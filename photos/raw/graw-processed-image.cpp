/*
 * Turns what a Processor has decoded into a picture with a pixbuf, by one of two routes. Both ask
 * LibRaw for a memory image, with exceptions turned into result codes, and park it in a holder
 * until the new object takes it over. The developed route lays the pixbuf straight over LibRaw's
 * bytes, so it first checks their format and length. The thumbnail route feeds the bytes to a
 * GdkPixbufLoader and keeps the pixbuf that comes out. The processor must have got far enough
 * beforehand: unpack and process for the first route, unpack_thumb for the second.
 */
#include "graw-processed-image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <new>
#include <utility>

#include "common/printf.h"

namespace GRaw {

namespace {

// Owns a memory image until a ProcessedImage takes it; LibRaw allocated it and frees it.
struct ImageHolder {
  libraw_processed_image_t* image = nullptr;
  ~ImageHolder() {
    if (image) libraw_dcraw_clear_mem(image);
  }
  // Leaves null behind, so the destructor has nothing left to free and the image keeps a single
  // owner.
  libraw_processed_image_t* release() { return std::exchange(image, nullptr); }
};

// The same guard as the processor's: an exception of LibRaw's is a failed result.
libraw_processed_image_t* make_guarded(libraw_processed_image_t* (*make)(libraw_data_t*, int*),
                                       Processor& processor, int& result) {
  try {
    return make(processor.get(), &result);
  } catch (const std::bad_alloc&) {
    result = LIBRAW_UNSUFFICIENT_MEMORY;
  } catch (...) {
    result = LIBRAW_UNSPECIFIED_ERROR;
  }
  return nullptr;
}

}  // namespace

ProcessedImage::ProcessedImage(libraw_processed_image_t* image)
    : image_(image),
      width_(image->width),
      height_(image->height),
      colors_(image->colors),
      bits_(image->bits) {}

ProcessedImage::~ProcessedImage() {
  // The pixbuf may point into the image's bytes: it goes first.
  pixbuf_ = PixbufPtr();
  libraw_dcraw_clear_mem(image_);
}

std::shared_ptr<ProcessedImage> ProcessedImage::create(Processor& processor) {
  int result = LIBRAW_SUCCESS;
  ImageHolder holder{make_guarded(libraw_dcraw_make_mem_image, processor, result)};
  throw_exception("ProcessedImage", result);
  if (!holder.image) Exception::domain().raise(Exception::UNSPECIFIED, "ProcessedImage: no image was made");
  const libraw_processed_image_t* image = holder.image;
  // The pixbuf below reads width × height × 3 bytes of the image: anything else is refused, never read.
  uint64_t needed = uint64_t(image->width) * image->height * 3;
  // A 48 x 32 frame needs 48 * 32 * 3 = 4608 bytes. The product is formed in 64 bits because two
  // 16-bit sides can exceed 32 bits: 65535 * 65535 * 3 is about 12.9 billion. Zero sides are
  // refused by name, since they need 0 bytes and would pass the length test.
  if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8 || image->width == 0 ||
      image->height == 0 || image->data_size < needed)
    Exception::domain().raise(
        Exception::DATA_ERROR,
        Halcyra::format("ProcessedImage: unsupported image of %d colours at %d bits, %ux%u", image->colors,
                        image->bits, image->width, image->height));
  std::shared_ptr<ProcessedImage> processed(new ProcessedImage(holder.release()));
  // No destroy function is given, so the pixbuf merely borrows the bytes. If wrapping fails, the
  // raise below unwinds the shared pointer, which frees the image.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(processed->image_->data, GDK_COLORSPACE_RGB, FALSE, 8, processed->width_,
                               processed->height_, processed->width_ * 3, nullptr, nullptr);
  if (!pixbuf)
    Exception::domain().raise(Exception::OUT_OF_MEMORY, "ProcessedImage: unable to wrap the image");
  processed->pixbuf_ = PixbufPtr::adopt(pixbuf);
  return processed;
}

std::shared_ptr<ProcessedImage> ProcessedImage::create_from_thumb(Processor& processor) {
  int result = LIBRAW_SUCCESS;
  ImageHolder holder{make_guarded(libraw_dcraw_make_mem_thumb, processor, result)};
  throw_exception("ProcessedImage.from_thumb", result);
  if (!holder.image)
    Exception::domain().raise(Exception::UNSPECIFIED, "ProcessedImage.from_thumb: no thumbnail was made");
  std::shared_ptr<ProcessedImage> processed(new ProcessedImage(holder.release()));

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  // Closing tells the loader that no more bytes will come, so a thumbnail cut short may fail only
  // there.
  bool decoded =
      gdk_pixbuf_loader_write(loader, processed->image_->data, processed->image_->data_size, &error) &&
      gdk_pixbuf_loader_close(loader, &error);
  if (!decoded) {
    if (!error) gdk_pixbuf_loader_close(loader, nullptr);
    // The text is copied before the error is freed, and the loader is released before the raise,
    // which does not come back.
    std::string message = error ? error->message : "the thumbnail could not be decoded";
    if (error) g_error_free(error);
    g_object_unref(loader);
    Exception::domain().raise(Exception::UNSUPPORTED_THUMBNAIL, "ProcessedImage.from_thumb: " + message);
  }
  // The loader owns its pixbuf and is dropped on the next line, so a reference of our own must be
  // taken first.
  processed->pixbuf_ = PixbufPtr::share(gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
  if (!processed->pixbuf_)
    Exception::domain().raise(Exception::UNSUPPORTED_THUMBNAIL,
                              "ProcessedImage.from_thumb: the thumbnail could not be decoded");
  GdkPixbuf* pixbuf = processed->pixbuf_.get();
  // These replace the numbers the constructor took from the memory image. get_data and
  // get_data_size still give the undecoded thumbnail.
  processed->width_ = gdk_pixbuf_get_width(pixbuf);
  processed->height_ = gdk_pixbuf_get_height(pixbuf);
  processed->colors_ = gdk_pixbuf_get_n_channels(pixbuf);
  processed->bits_ = gdk_pixbuf_get_bits_per_sample(pixbuf);
  return processed;
}

PixbufPtr ProcessedImage::get_pixbuf_copy() const {
  GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf_.get());
  if (!copy) Exception::domain().raise(Exception::OUT_OF_MEMORY, "ProcessedImage: unable to copy the image");
  return PixbufPtr::adopt(copy);
}

}  // namespace GRaw
