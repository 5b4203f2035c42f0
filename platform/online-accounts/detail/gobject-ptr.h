#pragma once
// An owning reference to a GObject of the accounts or sign-on libraries.
#include <glib-object.h>

#include <memory>

namespace Halcyra::OnlineAccounts::detail {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to `object`.
template <class T>
GObjectPtr<T> ref(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

}  // namespace Halcyra::OnlineAccounts::detail
