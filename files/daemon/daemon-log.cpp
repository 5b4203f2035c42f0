/*
 * Hands both jobs to Halcyra::Log; std::exit then ends the process without destroying locals still
 * on the stack.
 */
#include "daemon-log.h"

#include <cstdlib>

#include "common/log.h"

namespace Vindle {

void install_log_writer() { Halcyra::Log::install_standard_writer(); }

void exit_with_error(const char* file, int line, const std::string& message) {
  Halcyra::Log::write_error_line(file, line, message);
  std::exit(EXIT_FAILURE);
}

}  // namespace Vindle
