// Any expression text ends in a result or in an output error, never in a crash or a hang.
#include <glibmm/ustring.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/calculator/core/evaluation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Halcyra::Calculator::Core::Evaluation::evaluate(Glib::ustring(text), 5);
  } catch (const Glib::Error&) {
  }
  return 0;
}
