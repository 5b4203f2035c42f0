#pragma once
// Captures the process's log lines for assertions. GLib allows one writer per process, which suits
// tests that each run in their own process: install() once, then read lines().
#include <glib.h>

#include <string>
#include <vector>

namespace Halcyra::Test {

struct LogLine {
  GLogLevelFlags level;
  std::string domain;
  std::string message;
};

class LogCapture {
 public:
  // Installs the capturing writer (idempotent). Fatal levels still abort; lines are also written to
  // standard error unless `quiet`.
  static void install(bool quiet = false);
  static std::vector<LogLine> lines();
  static void clear();
  // Whether some captured line at `level` (or any level when 0) contains `text`.
  static bool contains(const std::string& text, int level = 0);
};

}  // namespace Halcyra::Test
