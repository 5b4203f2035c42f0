#pragma once
// Checked printf-style formatting into std::string, for texts that must come out exactly
// ("%04X/%s", "(%s) [%d] - %s").
#include <cstdarg>
#include <string>

namespace Halcyra {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace Halcyra
