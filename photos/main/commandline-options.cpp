/*
 * Collects the command line in two steps: GLib's parser writes into the file's own variables, then
 * take_parsed copies them to the public fields. The order is get_options, the caller's parse,
 * take_parsed; until the last of these the public fields keep their defaults.
 */
#include "commandline-options.h"

#include <glib/gi18n-lib.h>

namespace {
// The option table holds the addresses of these variables, so they must outlive the parse. The
// switches are gboolean because G_OPTION_ARG_NONE stores a whole gboolean, which is wider than a
// bool.
gchar* parsed_data_dir = nullptr;
gboolean parsed_no_runtime_monitoring = FALSE;
gboolean parsed_no_startup_progress = FALSE;
gboolean parsed_show_version = FALSE;
gboolean parsed_show_about = FALSE;
}  // namespace

std::optional<std::string> CommandlineOptions::data_dir;
bool CommandlineOptions::no_runtime_monitoring = false;
bool CommandlineOptions::no_startup_progress = false;
bool CommandlineOptions::show_version = false;
bool CommandlineOptions::show_about = false;

std::vector<GOptionEntry> CommandlineOptions::get_options() {
  static const std::vector<GOptionEntry> entries = {
      {"datadir", 'd', 0, G_OPTION_ARG_FILENAME, &parsed_data_dir, _("Path to Lumbra's private data"),
       _("DIRECTORY")},
      {"no-runtime-monitoring", 0, 0, G_OPTION_ARG_NONE, &parsed_no_runtime_monitoring,
       _("Do not monitor library directory at runtime for changes"), nullptr},
      {"no-startup-progress", 0, 0, G_OPTION_ARG_NONE, &parsed_no_startup_progress,
       _("Don't display startup progress meter"), nullptr},
      {"version", 'V', 0, G_OPTION_ARG_NONE, &parsed_show_version, _("Show the application's version"),
       nullptr},
      {"about", 'a', 0, G_OPTION_ARG_NONE, &parsed_show_about, _("Show About dialog"), nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  return entries;
}

bool CommandlineOptions::parsed_version() { return parsed_show_version; }

void CommandlineOptions::take_parsed() {
  // Without --datadir the pointer is null and data_dir is left alone. GLib allocated the string,
  // so it is copied, freed and set to null, and a second call cannot free it again.
  if (parsed_data_dir) data_dir = std::string(parsed_data_dir);
  g_free(parsed_data_dir);
  parsed_data_dir = nullptr;
  no_runtime_monitoring = parsed_no_runtime_monitoring;
  no_startup_progress = parsed_no_startup_progress;
  show_version = parsed_show_version;
  show_about = parsed_show_about;
}
