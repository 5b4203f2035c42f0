#pragma once
// Captures the process's log lines for assertions. GLib allows one writer per process, which suits
// tests that each run in their own process: install() once, then read lines().
#include <glib.h>

#include <initializer_list>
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
  // The captured warnings and criticals of our own code, for a test that fails on any: lines without
  // a domain or in one of `own_domains`, and criticals of every domain (a library's failed
  // precondition is a wrong call of ours). Warnings that modules from the machine log in our process
  // about services of their own (a volume monitor that is not supported here) are not ours.
  static std::vector<LogLine> own_warnings(std::initializer_list<const char*> own_domains = {});
};

// From now on a critical that a library logs through GLib fails the running case with its text (the
// test main does this for the tests with a display), unless an ExpectedCriticals lives.
void fail_cases_on_criticals();

// Criticals the running case provokes on purpose (a wrong argument refused with one, as the convention
// of the C interfaces asks): while one of these lives, criticals whose text holds `containing` (any,
// when it is empty) are counted and fail nothing.
class ExpectedCriticals {
 public:
  explicit ExpectedCriticals(std::string containing = {});
  ~ExpectedCriticals();
  ExpectedCriticals(const ExpectedCriticals&) = delete;
  ExpectedCriticals& operator=(const ExpectedCriticals&) = delete;
  // How many came while this one lived.
  int count() const;
  // Whether an expectation that lives now takes the critical (and counts it).
  static bool expected(const char* message);

 private:
  std::string containing_;
  int seen_ = 0;
  GLogLevelFlags fatal_before_;
  ExpectedCriticals* outer_;
};

}  // namespace Halcyra::Test
