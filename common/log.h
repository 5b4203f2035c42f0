#pragma once
// The suite's log lines: every line starts with "file:line: " from one macro, and goes through GLib's
// logging so each program's one log writer decides where it lands.
#include <glib.h>

#include "printf.h"

namespace Halcyra::Log {

// The basename of a __FILE__ path, so lines read "imap-client-session.cpp:120: ...".
constexpr const char* base_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') base = p + 1;
  return base;
}

// Whether a line at `level` in `domain` would be written anywhere. A program whose log writer drops
// levels installs the same decision here, so the HLOG_ macros skip formatting their arguments for
// lines that would be dropped; without a filter every line is formatted and handed to the writer.
using LevelFilter = bool (*)(const char* domain, GLogLevelFlags level);
void set_level_filter(LevelFilter filter);
bool enabled(const char* domain, GLogLevelFlags level);

// Writes one line at `level` in `domain` with the location prefix. A fatal level ends the process.
void write(const char* domain, GLogLevelFlags level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// The same with the message already formatted and without a location prefix (for texts that carry
// their own).
void write_plain(const char* domain, GLogLevelFlags level, const std::string& message);

[[noreturn]] void fatal(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A program's log writer for when it has no logger of its own: lines go to standard output and error
// as GLib's default writer would send them, and debug lines only as G_MESSAGES_DEBUG asks. GLib takes
// one writer per process, once.
void install_standard_writer();
// Its two halves, for a process whose one writer passes some lines on to it.
GLogWriterOutput write_standard(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer);
bool standard_level_filter(const char* domain, GLogLevelFlags level);

// An error-level line written straight to standard error with its location prefix; unlike g_log at
// that level it does not abort, so the caller chooses its exit.
void write_error_line(const char* file, int line, const std::string& message);

}  // namespace Halcyra::Log

#ifndef G_LOG_DOMAIN
#define HALCYRA_LOG_DOMAIN nullptr
#else
#define HALCYRA_LOG_DOMAIN G_LOG_DOMAIN
#endif

// The arguments are evaluated only when the line would be written.
#define HALCYRA_LOG_AT(level, ...)                                                                     \
  (::Halcyra::Log::enabled(HALCYRA_LOG_DOMAIN, level)                                                  \
       ? ::Halcyra::Log::write(HALCYRA_LOG_DOMAIN, level, ::Halcyra::Log::base_name(__FILE__), __LINE__, \
                               __VA_ARGS__)                                                            \
       : void())
#define HLOG_DEBUG(...) HALCYRA_LOG_AT(G_LOG_LEVEL_DEBUG, __VA_ARGS__)
#define HLOG_INFO(...) HALCYRA_LOG_AT(G_LOG_LEVEL_INFO, __VA_ARGS__)
#define HLOG_MESSAGE(...) HALCYRA_LOG_AT(G_LOG_LEVEL_MESSAGE, __VA_ARGS__)
#define HLOG_WARNING(...) HALCYRA_LOG_AT(G_LOG_LEVEL_WARNING, __VA_ARGS__)
#define HLOG_CRITICAL(...) HALCYRA_LOG_AT(G_LOG_LEVEL_CRITICAL, __VA_ARGS__)
// A broken invariant: logs and ends the process.
#define HLOG_FATAL(...) ::Halcyra::Log::fatal(::Halcyra::Log::base_name(__FILE__), __LINE__, __VA_ARGS__)
