#include "log.h"

#include <cstdarg>
#include <cstdlib>

namespace Halcyra::Log {

namespace {
void emit(const char* domain, GLogLevelFlags level, const std::string& message) {
  // Structured logging keeps the message intact for writers that route by field.
  const GLogField fields[] = {
      {"GLIB_DOMAIN", domain ? domain : "", domain ? -1 : 0},
      {"MESSAGE", message.c_str(), -1},
  };
  g_log_structured_array(level, domain ? fields : fields + 1, domain ? 2 : 1);
}
}  // namespace

void write(const char* domain, GLogLevelFlags level, const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  emit(domain, level, format("%s:%d: ", file, line) + text);
}

void write_plain(const char* domain, GLogLevelFlags level, const std::string& message) {
  emit(domain, level, message);
}

void fatal(const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  // g_log_structured with G_LOG_LEVEL_ERROR aborts after writing.
  emit(nullptr, G_LOG_LEVEL_ERROR, format("%s:%d: ", file, line) + text);
  std::abort();
}

}  // namespace Halcyra::Log
