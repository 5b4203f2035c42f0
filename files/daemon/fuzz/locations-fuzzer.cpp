// RecordUris arguments as a peer might serialize them: any bytes read as an "av".
#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVariant* value =
      g_variant_new_from_data(G_VARIANT_TYPE("av"), g_memdup2(data, size), size, FALSE, g_free, nullptr);
  Glib::VariantBase locations(g_variant_ref_sink(value), false);
  std::string error;
  const auto decoded = Vindle::Tags::locations_from_variant(locations, error);
  // Either every location came out, or the reason why not.
  if (!decoded && error.empty()) __builtin_trap();
  if (decoded && decoded->size() != g_variant_n_children(value)) __builtin_trap();
  return 0;
}
