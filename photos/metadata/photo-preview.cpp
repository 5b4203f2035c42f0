/*
 * Decodes a preview by passing the bytes from the subclass's flatten() through an in-memory stream
 * to GdkPixbuf, which works out the image format from the bytes rather than from mime_type_.
 */
#include "photo-preview.h"

#include <gio/gio.h>

#include "common/log.h"

PhotoPreview::PhotoPreview(std::string name, Dimensions dimensions, uint32_t size, std::string mime_type,
                           std::string extension)
    : name_(std::move(name)),
      dimensions_(dimensions),
      size_(size),
      mime_type_(std::move(mime_type)),
      extension_(std::move(extension)) {}

PixbufPtr PhotoPreview::get_pixbuf() const {
  std::vector<uint8_t> bytes = flatten();
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream keeps its own reference to the bytes, so the local one can go now.
  g_bytes_unref(data);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
  g_object_unref(stream);
  if (!pixbuf) {
    HLOG_WARNING("Unable to decode thumbnail for %s: %s", name_.c_str(),
                 error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return {};
  }
  return PixbufPtr::adopt(pixbuf);
}
