// Arbitrary bytes as a camera RAW file: identified, unpacked and measured as a sniff does, then
// developed at half size, with LibRaw's own memory limits. Bounded to small inputs, so one run stays
// fast whatever sizes the bytes claim.
#include <glib.h>

#include "photos/raw/graw-processed-image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  try {
    GRaw::Processor processor;
    processor.configure_for_rgb_display(true);
    processor.open_buffer(data, size);
    libraw_image_sizes_t sizes = processor.get_sizes();
    // A frame far beyond what the bytes could fill is only worth a size check, not a development.
    if (uint64_t(sizes.raw_width) * sizes.raw_height > 4 * 1024 * 1024) return 0;
    processor.unpack();
    processor.adjust_sizes_info_only();
    processor.process();
    processor.make_mem_image()->get_pixbuf_copy();
  } catch (const Glib::Error&) {
  }
  return 0;
}
