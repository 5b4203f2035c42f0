/*
 * Turns GLib log records of the default domain into timed lines on one chosen stream. The level
 * calls test the flag word, format their text and hand it to GLib, which calls writer(); that
 * picks out domain and message and passes default-domain lines to on_log(). init() and log_to()
 * install the writer once and set the stream, which is atomic so that worker threads can read it
 * without the lock. The entry timer is shared by all lines and guarded by line_mutex.
 */
#include "mail/engine/common/logging.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/log.h"
#include "common/printf.h"

namespace Mirel {

namespace {

struct Nick {
  LoggingFlag flag;
  const char* nick;
};
constexpr Nick nicks[] = {
    {LoggingFlag::NONE, "none"},
    {LoggingFlag::NETWORK, "network"},
    {LoggingFlag::SERIALIZER, "serializer"},
    {LoggingFlag::REPLAY, "replay"},
    {LoggingFlag::CONVERSATIONS, "conversations"},
    {LoggingFlag::PERIODIC, "periodic"},
    {LoggingFlag::SQL, "sql"},
    {LoggingFlag::FOLDER_NORMALIZATION, "folder-normalization"},
    {LoggingFlag::DESERIALIZER, "deserializer"},
};

std::atomic<unsigned> init_calls{0};
std::atomic<FILE*> out_stream{nullptr};
std::once_flag writer_installed;

// The entry timer and the write share one lock: lines may come from worker threads, and each
// line's figure must be the gap to the line written just before it.
std::mutex line_mutex;
bool timer_started = false;
std::chrono::steady_clock::time_point entry_time;

void start_timer_locked() {
  entry_time = std::chrono::steady_clock::now();
  timer_started = true;
}

// Bits are tested from the most severe down, not compared for equality, because GLib can add flags
// such as G_LOG_FLAG_FATAL to the level.
const char* prefix_for(GLogLevelFlags level) {
  if (level & G_LOG_LEVEL_ERROR) return "![err]";
  if (level & G_LOG_LEVEL_CRITICAL) return "![crt]";
  if (level & G_LOG_LEVEL_WARNING) return "*[wrn]";
  if (level & G_LOG_LEVEL_MESSAGE) return " [msg]";
  if (level & G_LOG_LEVEL_INFO) return " [inf]";
  return " [deb]";
}

GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  const char* domain = nullptr;
  const char* text = nullptr;
  std::string owned;
  for (gsize i = 0; i < n; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
      // A negative length marks a null-terminated string; otherwise the bytes may lack a
      // terminator, so they are copied into owned, which outlives the on_log() call below.
      if (fields[i].length < 0) {
        text = static_cast<const char*>(fields[i].value);
      } else {
        owned.assign(static_cast<const char*>(fields[i].value), fields[i].length);
        text = owned.c_str();
      }
    }
  }
  // Other libraries' domains keep GLib's own handling.
  if (domain && *domain) return g_log_writer_default(level, fields, n, nullptr);
  if (!out_stream.load(std::memory_order_acquire)) {
    // A line that ends the process still says why, even when no debug output was asked for.
    if (level & G_LOG_LEVEL_ERROR) return g_log_writer_standard_streams(level, fields, n, nullptr);
    return G_LOG_WRITER_HANDLED;
  }
  Logging::on_log(prefix_for(level), text ? text : "");
  return G_LOG_WRITER_HANDLED;
}

void vlog(GLogLevelFlags level, const char* fmt, va_list args) {
  Halcyra::Log::write_plain(nullptr, level, Halcyra::vformat(fmt, args));
}

}  // namespace

// Matches the whole value, so NETWORK | SQL (2 + 64 = 66) equals no table entry and gives the
// empty string.
const char* to_string(LoggingFlag flag) {
  for (auto& n : nicks)
    if (n.flag == flag) return n.nick;
  return "";
}

std::optional<LoggingFlag> logging_flag_from_string(const std::string& nick) {
  for (auto& n : nicks)
    if (nick == n.nick) return n.flag;
  return std::nullopt;
}

namespace Logging {

// The flag test comes first, so a call for a disabled group returns before fmt is checked or the
// arguments are read.
#define MIREL_LOGGING_CALL(name, level)                \
  void name(LoggingFlag flags, const char* fmt, ...) { \
    if (!is_any_enabled(flags)) return;                \
    g_return_if_fail(fmt != nullptr);                  \
    va_list args;                                      \
    va_start(args, fmt);                               \
    vlog(level, fmt, args);                            \
    va_end(args);                                      \
  }
MIREL_LOGGING_CALL(critical, G_LOG_LEVEL_CRITICAL)
MIREL_LOGGING_CALL(warning, G_LOG_LEVEL_WARNING)
MIREL_LOGGING_CALL(message, G_LOG_LEVEL_MESSAGE)
MIREL_LOGGING_CALL(debug, G_LOG_LEVEL_DEBUG)
#undef MIREL_LOGGING_CALL

void error(LoggingFlag flags, const char* fmt, ...) {
  if (!is_any_enabled(flags)) return;
  g_return_if_fail(fmt != nullptr);
  va_list args;
  va_start(args, fmt);
  vlog(G_LOG_LEVEL_ERROR, fmt, args);  // GLib ends the process after an error-level line
  va_end(args);
  std::abort();
}

void init() {
  // fetch_add() returns the old count, so just the first caller sees 0 and goes on; later calls
  // only raise the count.
  if (init_calls.fetch_add(1) != 0) return;
  {
    std::lock_guard lock(line_mutex);
    start_timer_locked();
  }
  // Clears any stream set earlier, so a log_to() meant to last has to come after the first init().
  log_to(nullptr);
}

unsigned init_count() { return init_calls.load(); }

void log_to(FILE* stream) {
  {
    std::lock_guard lock(line_mutex);
    if (!timer_started) start_timer_locked();
  }
  out_stream.store(stream, std::memory_order_release);
  // GLib takes one writer per process, so a second call only changes the stream.
  std::call_once(writer_installed, [] { g_log_set_writer_func(writer, nullptr, nullptr); });
}

FILE* stream() { return out_stream.load(std::memory_order_acquire); }

void on_log(const char* prefix, const char* message) {
  // These checks must stay before the lock: a failed one logs through GLib, which can lead back
  // into this function and would then block on line_mutex.
  g_return_if_fail(prefix != nullptr);
  g_return_if_fail(message != nullptr);
  FILE* out = out_stream.load(std::memory_order_acquire);
  if (!out) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::lock_guard lock(line_mutex);
  auto at = std::chrono::steady_clock::now();
  // A line begun 1.5 s after the previous one was finished shows 1.500000; with no timer running
  // the figure is 0.
  double elapsed = timer_started ? std::chrono::duration<double>(at - entry_time).count() : 0.0;
  // One formatted write per line, so lines from several threads never interleave within themselves.
  fprintf(out, "%s %02d:%02d:%02d %lf %s\n", prefix, local.tm_hour, local.tm_min, local.tm_sec, elapsed,
          message);
  fflush(out);
  // Read again after the flush, so the time spent writing this line is not charged to the next.
  entry_time = std::chrono::steady_clock::now();
  timer_started = true;
}

void reset_for_tests() {
  set_flags(LoggingFlag::NONE);
  init_calls.store(0);
  out_stream.store(nullptr, std::memory_order_release);
  std::lock_guard lock(line_mutex);
  timer_started = false;
}

}  // namespace Logging
}  // namespace Mirel
