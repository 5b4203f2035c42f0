/*
 * Turns GLib's structured log messages into lines on standard error. initialize stores the program
 * name and hooks write into GLib; write then maps a message's flags to a level, compares that with
 * display_level and prints. The level is atomic because messages can come from several threads,
 * and name_lock guards the name.
 */
#include "platform/obsidra/services/logger.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Obsidra::Services {

namespace {

std::mutex name_lock;
std::string program_name;
std::atomic<int> display_level{static_cast<int>(Logger::LogLevel::WARN)};

// Tested from the gravest flag down, so the gravest wins when several are set; a message with none
// of them counts as DEBUG.
Logger::LogLevel level_of(GLogLevelFlags flags) {
  if (flags & G_LOG_LEVEL_ERROR) return Logger::LogLevel::FATAL;
  if (flags & G_LOG_LEVEL_CRITICAL) return Logger::LogLevel::ERROR;
  if (flags & G_LOG_LEVEL_WARNING) return Logger::LogLevel::WARN;
  if (flags & G_LOG_LEVEL_MESSAGE) return Logger::LogLevel::NOTIFY;
  if (flags & G_LOG_LEVEL_INFO) return Logger::LogLevel::INFO;
  return Logger::LogLevel::DEBUG;
}

const char* level_name(Logger::LogLevel level) {
  // Indexed by the enum's value, so the order must follow LogLevel: WARN is 3 and gives "WARNING".
  static const char* names[] = {"DEBUG", "INFO", "NOTIFY", "WARNING", "ERROR", "FATAL"};
  return names[static_cast<int>(level)];
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
  const auto level = level_of(flags);
  // At the default WARN (3) a g_message, NOTIFY (2), is dropped; one flagged fatal is printed
  // whatever the level, since GLib ends the program after it.
  if (static_cast<int>(level) < display_level.load() && !(flags & G_LOG_FLAG_FATAL))
    return G_LOG_WRITER_HANDLED;
  const char* message = nullptr;
  const char* domain = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
  }
  GDateTime* now = g_date_time_new_now_local();
  char* time = g_date_time_format(now, "%H:%M:%S");
  g_date_time_unref(now);
  {
    std::lock_guard lock(name_lock);
    std::fprintf(stderr, "[%s %s] %s%s%s%s\n", level_name(level), time, program_name.c_str(),
                 domain ? " " : "", domain ? domain : "",
                 message ? (std::string(": ") + message).c_str() : "");
  }
  g_free(time);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void Logger::initialize(const std::string& app_name) {
  static std::once_flag installed;
  {
    std::lock_guard lock(name_lock);
    program_name = app_name;
  }
  // GLib accepts a writer function only once per process, hence the once_flag.
  std::call_once(installed, [] { g_log_set_writer_func(write, nullptr, nullptr); });
}

void Logger::set_DisplayLevel(LogLevel level) { display_level = static_cast<int>(level); }

Logger::LogLevel Logger::get_DisplayLevel() { return static_cast<LogLevel>(display_level.load()); }

}  // namespace Obsidra::Services
