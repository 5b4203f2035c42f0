// Stored colour adjustments come from the library database and may be damaged: reading any text as
// "key=value" lines must give a bundle that saves and renders without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/pixel-transformation-bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ExpansionTransformation::create_from_string(text);

  PixelTransformationBundle::Entries entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t equals = line.find('=');
    if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  auto bundle = PixelTransformationBundle::create();
  bundle->load(entries);
  bundle->save();

  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int i = 0; i < gdk_pixbuf_get_rowstride(pixbuf) * 16; ++i) pixels[i] = static_cast<guchar>(i * 7);
  bundle->generate_transformer()->transform_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return 0;
}
