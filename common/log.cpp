#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <errno.h>

#include "common/leak-check.h"
#include "common/library-criticals.h"
#include "common/object-ledger.h"

namespace Halcyra::Log {

namespace {
std::atomic<LevelFilter> level_filter{nullptr};

// Under the window tests (tests/support/run-test sets the variable), a critical that a library logs
// through GLib (a failed check in GTK, GLib or GIO: a wrong call of ours) ends the program there, so
// the test that drove it fails at the fault. Every program of ours links this file, and it runs
// before main. The web engine's helper processes load a module of ours and are left as they are.
const bool criticals_fatal_under_test = [] {
  const char* wanted = std::getenv("HALCYRA_FATAL_CRITICALS");
  if (!wanted || std::strcmp(wanted, "1") != 0) return false;
  if (std::strncmp(program_invocation_short_name, "WebKit", 6) == 0) return false;
  make_library_criticals_fatal();
  return true;
}();

// The leak check's needs at start (see leak-check.h), in every program for the same reason.
const bool leak_check_prepared = [] {
  if (std::strncmp(program_invocation_short_name, "WebKit", 6) == 0) return false;
  start_object_ledger();
  prepare_leak_check();
  run_leak_probe();
  return true;
}();

void emit(const char* domain, GLogLevelFlags level, const std::string& message) {
  // Structured logging keeps the message intact for writers that route by field.
  const GLogField fields[] = {
      {"GLIB_DOMAIN", domain ? domain : "", domain ? -1 : 0},
      {"MESSAGE", message.c_str(), -1},
  };
  g_log_structured_array(level, domain ? fields : fields + 1, domain ? 2 : 1);
}
}  // namespace

void set_level_filter(LevelFilter filter) { level_filter.store(filter, std::memory_order_relaxed); }

bool enabled(const char* domain, GLogLevelFlags level) {
  const LevelFilter filter = level_filter.load(std::memory_order_relaxed);
  return !filter || filter(domain, level);
}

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

GLogWriterOutput write_standard(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* domain = nullptr;
  for (gsize i = 0; i < n_fields; ++i)
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_standard_streams(level, fields, n_fields, nullptr);
}

bool standard_level_filter(const char* domain, GLogLevelFlags level) {
  return (level & G_LOG_LEVEL_ERROR) || !g_log_writer_default_would_drop(level, domain);
}

void install_standard_writer() {
  g_log_set_writer_func(write_standard, nullptr, nullptr);
  set_level_filter(standard_level_filter);
}

void make_library_criticals_fatal() {
  // By domain: GLib's checks log through g_log in the library's domain, while our lines are structured
  // and left alone by these masks.
  for (const char* domain : {"GLib", "GLib-GObject", "GLib-GIO", "GModule", "GThread", "Gtk", "Gdk", "GdkPixbuf",
                             "Pango", "Atk", "GStreamer", "libsoup", "Json", "WebKit", "glibmm", "giomm", "gtkmm"})
    g_log_set_fatal_mask(domain, GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
}

void write_error_line(const char* file, int line, const std::string& message) {
  const std::string text = format("%s:%d: %s", file, line, message.c_str());
  const GLogField fields[] = {{"MESSAGE", text.c_str(), -1}};
  g_log_writer_standard_streams(G_LOG_LEVEL_ERROR, fields, G_N_ELEMENTS(fields), nullptr);
}

}  // namespace Halcyra::Log
