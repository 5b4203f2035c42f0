#pragma once
// One owned reference on a GObject of the plug-in interface, released with the holder.
#include <glib-object.h>

// A reference on a GObject that releases it.
template <class T>
struct GObjectHolder {
  T* object = nullptr;
  GObjectHolder() = default;
  explicit GObjectHolder(T* adopted) : object(adopted) {}
  GObjectHolder(const GObjectHolder&) = delete;
  GObjectHolder& operator=(const GObjectHolder&) = delete;
  ~GObjectHolder() { reset(); }
  void reset(T* adopted = nullptr) {
    if (object) g_object_unref(object);
    object = adopted;
  }
  T* get() const { return object; }
  explicit operator bool() const { return object != nullptr; }
};
