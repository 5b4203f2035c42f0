#pragma once
// The photo program's options, set once while the command line is parsed and read later (the library
// monitor follows no-runtime-monitoring).
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

struct CommandlineOptions {
  static std::optional<std::string> data_dir;
  static bool no_runtime_monitoring;
  static bool no_startup_progress;
  static bool show_version;
  static bool show_about;

  // A copy of the option table for the parser, closed by an empty entry; its texts are translated
  // when the table is first built.
  static std::vector<GOptionEntry> get_options();
  // Whether the parser saw --version (before take_parsed).
  static bool parsed_version();
  // Moves what the parser wrote into the fields above.
  static void take_parsed();
};
