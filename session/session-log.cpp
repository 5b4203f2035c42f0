#include "session/session-log.h"

#include <glib.h>

#include <cstring>

#include "common/log.h"

namespace Halcyra::Session {

namespace {
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* domain = nullptr;
  for (gsize i = 0; i < n_fields; ++i)
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_standard_streams(level, fields, n_fields, nullptr);
}
}  // namespace

void install_log_writer() { g_log_set_writer_func(write_log, nullptr, nullptr); }

void log_error(const char* file, int line, const std::string& message) {
  const std::string text = Halcyra::format("%s:%d: %s", file, line, message.c_str());
  const GLogField fields[] = {{"MESSAGE", text.c_str(), -1}};
  // Straight to the streams: g_log at the error level would abort.
  g_log_writer_standard_streams(G_LOG_LEVEL_ERROR, fields, G_N_ELEMENTS(fields), nullptr);
}

}  // namespace Halcyra::Session
