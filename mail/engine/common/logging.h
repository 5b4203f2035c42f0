#pragma once
// Run-time log groups of the engine and its one log writer.
//
// A process-wide flag word switches families of debug output on and off; the calls below test it
// before formatting anything. Callers whose arguments cost something to compute use the MIREL_LOG_*
// macros, which skip even the argument evaluation when the group is off. Every line of the default
// log domain, whatever its level, goes to the stream set by log_to() (nothing when none is set) as
//   "<prefix> HH:MM:SS <seconds since the previous line> <message>".
#include <glib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Mirel {

enum class LoggingFlag : uint32_t {
  NONE = 1,  // a real bit, set from the start: lines under it pass until it is disabled
  NETWORK = 2,
  SERIALIZER = 4,
  REPLAY = 8,
  CONVERSATIONS = 16,
  PERIODIC = 32,
  SQL = 64,
  FOLDER_NORMALIZATION = 128,
  DESERIALIZER = 256,
};

constexpr LoggingFlag operator|(LoggingFlag a, LoggingFlag b) {
  return static_cast<LoggingFlag>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr LoggingFlag operator&(LoggingFlag a, LoggingFlag b) {
  return static_cast<LoggingFlag>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr LoggingFlag operator~(LoggingFlag a) { return static_cast<LoggingFlag>(~static_cast<uint32_t>(a)); }
constexpr uint32_t to_bits(LoggingFlag f) { return static_cast<uint32_t>(f); }

// The nick of one group ("network", "folder-normalization", ...), or "" for a combination.
const char* to_string(LoggingFlag flag);
std::optional<LoggingFlag> logging_flag_from_string(const std::string& nick);

namespace Logging {

// The flag word; written at start-up, read from any thread.
inline std::atomic<uint32_t> logging_flags{to_bits(LoggingFlag::NONE)};

constexpr bool flag_is_all_set(LoggingFlag flags, LoggingFlag required) {
  return (to_bits(flags) & to_bits(required)) == to_bits(required);
}
constexpr bool flag_is_any_set(LoggingFlag flags, LoggingFlag any) {
  return (to_bits(flags) & to_bits(any)) != 0;
}

inline LoggingFlag get_flags() {
  return static_cast<LoggingFlag>(logging_flags.load(std::memory_order_relaxed));
}
inline void set_flags(LoggingFlag flags) { logging_flags.store(to_bits(flags), std::memory_order_relaxed); }
inline void enable_flags(LoggingFlag flags) {
  logging_flags.fetch_or(to_bits(flags), std::memory_order_relaxed);
}
inline void disable_flags(LoggingFlag flags) {
  logging_flags.fetch_and(~to_bits(flags), std::memory_order_relaxed);
}
inline bool are_all_flags_set(LoggingFlag flags) { return flag_is_all_set(get_flags(), flags); }
// The one test every logging call makes before it formats.
inline bool is_any_enabled(LoggingFlag flags) {
  return (logging_flags.load(std::memory_order_relaxed) & to_bits(flags)) != 0;
}

// Each logs `fmt` at its level in the default domain when `flags` shares a bit with the flag word.
// error() ends the process when it logs.
void error(LoggingFlag flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void critical(LoggingFlag flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void warning(LoggingFlag flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void message(LoggingFlag flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void debug(LoggingFlag flags, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Counts its calls; the first one starts the entry timer and installs the writer with no stream,
// which silences the default domain until log_to() names one.
void init();
unsigned init_count();
// Sets the stream every default-domain line goes to (null: none). Starts the timer if init() has not.
void log_to(FILE* stream);
FILE* stream();
// Writes one line to the stream, if any, and restarts the entry timer.
void on_log(const char* prefix, const char* message);

// Test-only: the flag word, the init() count, the stream and the entry timer as a fresh process has
// them, for test programs that run many cases in one process. The writer GLib was given stays.
void reset_for_tests();

}  // namespace Logging
}  // namespace Mirel

#define MIREL_LOG_DEBUG(flags, ...)                                                           \
  do {                                                                                        \
    if (::Mirel::Logging::is_any_enabled(flags)) ::Mirel::Logging::debug(flags, __VA_ARGS__); \
  } while (0)
#define MIREL_LOG_MESSAGE(flags, ...)                                                           \
  do {                                                                                          \
    if (::Mirel::Logging::is_any_enabled(flags)) ::Mirel::Logging::message(flags, __VA_ARGS__); \
  } while (0)
