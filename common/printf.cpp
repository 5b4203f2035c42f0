/*
 * Formats printf-style text into a std::string, with a second pass only for text over 255
 * characters.
 */
#include "printf.h"

#include <cstdio>

namespace Halcyra {

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // The first vsnprintf uses up the list it is given, so args stays untouched for the second pass.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

}  // namespace Halcyra
