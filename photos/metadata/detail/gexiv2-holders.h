#pragma once
// Owning holders for what the two metadata libraries hand out. Internal to photos/metadata.
#include <gexiv2/gexiv2.h>
#include <glib.h>

#include <memory>

namespace MetadataDetail {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A fresh gexiv2 object, after the library's one-time set-up (thread-safe XMP toolkit, and its
// messages on damaged files routed to our debug log rather than standard error), to open an image
// with. gexiv2 must open at most once per object: a second open leaks what the first one set up.
GExiv2Metadata* new_unopened_exiv2();
// The same holding an empty EXIF block, so tags can be set and saved without an image read first.
GExiv2Metadata* new_exiv2();

}  // namespace MetadataDetail
