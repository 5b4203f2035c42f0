#pragma once
// Owning holders for GMime's C objects (GObjects and the two option records), so every reference
// taken is released on every path.
#include <gmime/gmime.h>

#include <memory>

namespace Mirel::Mime {

// GMime refuses to work before its set-up; GMime counts its own calls, so one per process is enough.
inline void ensure_gmime() {
  static const bool done = (g_mime_init(), true);
  (void)done;
}

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};

// Holds one reference to a GObject-derived GMime object.
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a *_new result).
template <class T>
GRef<T> adopt(T* object) {
  return GRef<T>(object);
}
// Adds a reference to a borrowed object (a getter's result).
template <class T>
GRef<T> retain(T* object) {
  if (object) g_object_ref(object);
  return GRef<T>(object);
}

// Owned C strings from GMime and GLib.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using OwnedCString = std::unique_ptr<char, GFreeDeleter>;

// A g_malloc'ed string as std::string ("" for null); the memory is freed.
inline std::string take_string(char* str) {
  OwnedCString owned(str);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace Mirel::Mime
