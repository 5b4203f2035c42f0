/*
 * Both functions forward to Halcyra::Log, and an error keeps the file and line its caller passed.
 */
#include "session/session-log.h"

#include "common/log.h"

namespace Halcyra::Session {

void install_log_writer() { Halcyra::Log::install_standard_writer(); }

void log_error(const char* file, int line, const std::string& message) {
  Halcyra::Log::write_error_line(file, line, message);
}

}  // namespace Halcyra::Session
