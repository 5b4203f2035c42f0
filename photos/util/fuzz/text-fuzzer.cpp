// Stored map texts and metadata texts come from files: no input may crash their readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "photos/util/input-text.h"
#include "photos/util/key-value-map.h"
#include "photos/util/string-utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  KeyValueMap map("fuzz");
  map.set_string("k", text);
  (void)map.get_int("k", 0);
  (void)map.get_double("k", 0);
  (void)map.get_point("k", {});
  // Steps of 7 run through ten option sets from 0 to 63 in which each of the six bits is both set
  // and clear. The limit is 0 to 63, never negative, so a 70-byte text gets limit 6 and reaches
  // the cutting code.
  for (unsigned options = 0; options <= 63; options += 7)
    (void)prepare_input_text(text, static_cast<PrepareInputTextOptions>(options), static_cast<int>(size % 64));
  (void)string_strip_leading_zeroes(text);
  (void)string_remove_diacritics(text);
  (void)guarded_markup_escape_text(text);
  return 0;
}
