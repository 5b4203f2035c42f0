#pragma once
// The daemon's log writer, and its way out when start-up cannot go on.
#include <string>

#include "common/log.h"

namespace Vindle {

// Sends every log line to the standard streams, whatever a service manager left on them, so a
// bus-started daemon logs where its standard error goes.
void install_log_writer();

// Logs `message` at error level with the location prefix and ends the process with a failure
// status. An error-level line through GLib would abort and leave a core behind for what is a broken
// file or a refused bus, not a bug.
[[noreturn]] void exit_with_error(const char* file, int line, const std::string& message);

}  // namespace Vindle

#define VINDLE_EXIT_WITH_ERROR(...) \
  ::Vindle::exit_with_error(::Halcyra::Log::base_name(__FILE__), __LINE__, ::Halcyra::format(__VA_ARGS__))
