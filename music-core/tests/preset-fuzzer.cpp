// Stored preset texts come from the user's settings: reading one never fails, and what a read preset
// writes reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sonque-equalizer-preset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the interface takes C strings
  SonqueEqualizerPreset* first = sonque_equalizer_preset_new_from_string(text.c_str());
  if (first->gains->len < SONQUE_EQUALIZER_PRESET_BANDS) __builtin_trap();
  gchar* written = sonque_equalizer_preset_to_string(first);
  SonqueEqualizerPreset* again = sonque_equalizer_preset_new_from_string(written);
  gchar* rewritten = sonque_equalizer_preset_to_string(again);
  if (g_strcmp0(written, rewritten) != 0) __builtin_trap();
  g_free(written);
  g_free(rewritten);
  g_object_unref(first);
  g_object_unref(again);
  return 0;
}
