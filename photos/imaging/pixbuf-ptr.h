#pragma once
// An owning reference to a GdkPixbuf: copies share the pixbuf, the last one releases it.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>

class PixbufPtr {
 public:
  PixbufPtr() = default;
  PixbufPtr(const PixbufPtr& other) : pixbuf_(other.pixbuf_) {
    if (pixbuf_) g_object_ref(pixbuf_);
  }
  PixbufPtr(PixbufPtr&& other) noexcept : pixbuf_(std::exchange(other.pixbuf_, nullptr)) {}
  PixbufPtr& operator=(PixbufPtr other) noexcept {
    std::swap(pixbuf_, other.pixbuf_);
    return *this;
  }
  ~PixbufPtr() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }

  // Takes over a reference the caller owns (what gdk-pixbuf's constructors return).
  static PixbufPtr adopt(GdkPixbuf* pixbuf) { return PixbufPtr(pixbuf); }
  // Adds a reference of its own.
  static PixbufPtr share(GdkPixbuf* pixbuf) {
    if (pixbuf) g_object_ref(pixbuf);
    return PixbufPtr(pixbuf);
  }

  GdkPixbuf* get() const { return pixbuf_; }
  explicit operator bool() const { return pixbuf_ != nullptr; }
  // Hands the reference to the caller.
  GdkPixbuf* release() { return std::exchange(pixbuf_, nullptr); }

 private:
  explicit PixbufPtr(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  GdkPixbuf* pixbuf_ = nullptr;
};
