/*
 * Routes GLib's structured log through one writer, which sends the program's own lines to the log
 * file or the console and hands the rest to GLib's default writer. init picks the streams, builds
 * the level mask and installs the writer along with a filter that stops unwanted lines before they
 * are formatted. Writer, filter and is_enabled all read the same mask, so they agree on what is
 * written.
 */
#include "debug.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "common/log.h"
#include "common/printf.h"
#include "photos/main/app-dirs.h"

namespace {

int log_mask = 0;
std::string version_prefix;
// Null until a log file is open. While it is set, log_out and log_err both point to it.
std::FILE* log_file_stream = nullptr;
std::FILE* log_out = stdout;
std::FILE* log_err = stderr;

// The program's own lines: no domain, or one of the photo libraries' own.
bool is_own_domain(const char* domain) {
  // Only the first six characters are compared, so a domain such as "photos-import" counts as
  // well.
  return !domain || !*domain || std::strncmp(domain, "photos", 6) == 0;
}

GLogWriterOutput write_line(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  gssize message_length = -1;
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
      message = static_cast<const char*>(fields[i].value);
      // GLib gives -1 for a text that ends in a null byte; any other length must be kept to, as
      // the text may have no terminator.
      message_length = fields[i].length;
    }
  }
  const int bits = level & G_LOG_LEVEL_MASK;
  // Error lines go to GLib even from the program's own domains, and so does a record with no
  // MESSAGE field, which has nothing to print here.
  if (!is_own_domain(domain) || (bits & G_LOG_LEVEL_ERROR) || !message)
    return g_log_writer_default(level, fields, n_fields, nullptr);
  const std::string text = message_length < 0 ? std::string(message) : std::string(message, message_length);
  struct Route {
    int bit;
    const char* tag;
    bool out;
  };
  static constexpr Route routes[] = {{G_LOG_LEVEL_INFO, "INF", true},
                                     {G_LOG_LEVEL_DEBUG, "DBG", true},
                                     {G_LOG_LEVEL_MESSAGE, "MSG", false},
                                     {G_LOG_LEVEL_WARNING, "WRN", false},
                                     {G_LOG_LEVEL_CRITICAL, "CRT", false}};
  for (const Route& route : routes) {
    if (!(bits & route.bit)) continue;
    // A level outside the mask is reported as handled, which drops the line. With only
    // LUMBRA_WARNING set on the console, a warning passes and a debug line ends here.
    if (!(log_mask & route.bit)) return G_LOG_WRITER_HANDLED;
    Debug::log(route.out ? log_out : log_err, route.tag, text);
    // With a log file open the line above went to that file, so a critical one is repeated on the
    // console.
    if (route.bit == G_LOG_LEVEL_CRITICAL && log_file_stream) Debug::log(stderr, route.tag, text);
    return G_LOG_WRITER_HANDLED;
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

namespace Debug {

void log(std::FILE* stream, const char* prefix, const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A tm counts years from 1900 and months from 0, so tm_year 116 and tm_mon 2 print as 2016-03.
  const std::string when =
      Halcyra::format("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
  // One formatted write per line, so lines of worker threads do not interleave within a line.
  std::fprintf(stream, "%s %d %s [%s] %s\n", version_prefix.c_str(), static_cast<int>(getpid()), when.c_str(),
               prefix, message.c_str());
  std::fflush(stream);
}

bool is_enabled(GLogLevelFlags levels) { return (log_mask & levels) > 0; }

void init(const std::string& app_version_prefix) {
  version_prefix = app_version_prefix;
  log_out = stdout;
  log_err = stderr;
  std::string problem;
  bool log_file_chosen = false;
  if (app_version_prefix == "L") {
    if (Glib::RefPtr<Gio::File> file = AppDirs::get_log_file()) {
      log_file_chosen = true;
      Glib::RefPtr<Gio::File> folder = file->get_parent();
      if (folder && !folder->query_exists()) {
        try {
          if (!folder->make_directory_with_parents())
            problem = Halcyra::format("Unable to create data directory %s", folder->get_path().c_str());
        } catch (const Glib::Error& error) {
          problem = error.what();
        }
      }
      if (log_file_stream) std::fclose(log_file_stream);
      // Mode "w" empties the log of the previous run. If the file cannot be opened, both streams
      // stay on the console.
      log_file_stream = std::fopen(file->get_path().c_str(), "w");
      if (log_file_stream) {
        log_out = log_err = log_file_stream;
      } else {
        problem = Halcyra::format("Unable to open or create log file %s", file->get_path().c_str());
      }
    }
  }
  // Only the presence of a variable counts, so an empty value switches it on too. Without
  // LUMBRA_LOG the single switches add up: LUMBRA_INFO and LUMBRA_DEBUG together give both levels.
  if (g_getenv("LUMBRA_LOG")) {
    log_mask = G_LOG_LEVEL_MASK;
  } else {
    const struct {
      const char* variable;
      int bit;
    } switches[] = {{"LUMBRA_INFO", G_LOG_LEVEL_INFO},
                    {"LUMBRA_DEBUG", G_LOG_LEVEL_DEBUG},
                    {"LUMBRA_MESSAGE", G_LOG_LEVEL_MESSAGE},
                    {"LUMBRA_WARNING", G_LOG_LEVEL_WARNING},
                    {"LUMBRA_CRITICAL", G_LOG_LEVEL_CRITICAL}};
    for (const auto& s : switches)
      if (g_getenv(s.variable)) log_mask |= s.bit;
  }
  g_log_set_writer_func(write_line, nullptr, nullptr);
  // write_line drops the program's own lines outside the mask: such lines are not formatted at all.
  Halcyra::Log::set_level_filter([](const char* domain, GLogLevelFlags level) {
    // The mask is read at each call, so the default set just below still takes effect.
    return !is_own_domain(domain) || (level & G_LOG_LEVEL_ERROR) || (log_mask & level & G_LOG_LEVEL_MASK);
  });
  // With no switch set, library mode writes messages, warnings and criticals; direct-edit mode
  // stays silent.
  if (log_mask == 0 && log_file_chosen)
    log_mask = G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE;
  // Trouble with the log file is held back until now, when the writer and the mask are in place to
  // report it.
  if (!problem.empty()) HLOG_WARNING("%s", problem.c_str());
}

}  // namespace Debug
