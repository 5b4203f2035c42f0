#pragma once
// Driving the built program's library window as a user would: keys and clicks through the X server,
// and what a screen reader finds, read over AT-SPI.
#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace LibraryProgramTest {

// What a screen reader finds in the program's windows, once a line holds `until`.
inline std::vector<std::string> accessibles(pid_t pid, const std::string& until) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_ACCESSIBLES, std::to_string(pid), "--until", until});
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Keys as the X server delivers them to the window under the pointer (there is no window manager).
inline void keys(unsigned long window, const std::string& keys) {
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "200", "200"});
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "20", keys});
}

// Where a screen reader puts the object with that role and name on the screen ("not found" when it
// never shows).
inline std::pair<std::string, std::string> center_of(pid_t pid, const std::string& role, const std::string& name) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, ACCESSIBLE_CENTER, std::to_string(pid), role, name});
  std::istringstream in(result.out);
  std::string x, y;
  in >> x >> y;
  return {x, y};
}

}  // namespace LibraryProgramTest
