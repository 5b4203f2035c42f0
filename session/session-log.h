#pragma once
// The log writer of the session's one-shot programs: every line to standard error, debug lines only
// where G_MESSAGES_DEBUG asks for them.
#include <string>

namespace Halcyra::Session {

void install_log_writer();

// An error the program cannot go on from: written at the error level (without aborting, so the
// caller chooses the exit status). The message carries its own location prefix.
void log_error(const char* file, int line, const std::string& message);

}  // namespace Halcyra::Session

#define SESSION_LOG_ERROR(message) \
  ::Halcyra::Session::log_error(::Halcyra::Log::base_name(__FILE__), __LINE__, (message))
