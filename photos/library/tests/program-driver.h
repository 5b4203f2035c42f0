#pragma once
// Driving the built program as a user does: what a screen reader reads in its windows, where it puts
// an object on the screen, keys and clicks through the X server, and screenshots kept for a look.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace ProgramDriver {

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

inline void type(const std::string& text) { Halcyra::Test::run_checked({"xdotool", "type", "--delay", "10", text}); }

// Where a screen reader puts the object with that role and name on the screen ("not" when nowhere).
inline std::pair<std::string, std::string> center_of(pid_t pid, const std::string& role, const std::string& name) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, ACCESSIBLE_CENTER, std::to_string(pid), role, name});
  std::istringstream in(result.out);
  std::string x, y;
  in >> x >> y;
  return {x, y};
}

// The screen box of the object with that role and name (x, y, width, height); empty when nowhere.
inline std::vector<int> extents_of(pid_t pid, const std::string& role, const std::string& name) {
  auto result =
      Halcyra::Test::run_command({SYSTEM_PYTHON, ACCESSIBLE_CENTER, std::to_string(pid), role, name, "--extents"});
  std::istringstream in(result.out);
  std::vector<int> box(4);
  if (!(in >> box[0] >> box[1] >> box[2] >> box[3])) return {};
  return box;
}

// A click on the object with that role and name; false when a screen reader does not find it.
inline bool click(pid_t pid, const std::string& role, const std::string& name) {
  const auto [x, y] = center_of(pid, role, name);
  if (x == "not") return false;
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "1"});
  return true;
}

// Opens the list of the combo box showing `shown` with a click, as a user does, until its item `item`
// shows; false when it never does. The toolkit gives up a popup whose grab it cannot take, which a
// loaded display makes happen, and leaves the user to click again: keys typed for a list that is not
// open would change the combo box itself, and Return would open the list after all.
inline bool open_list(pid_t pid, const std::string& shown, const std::string& item) {
  const std::string line = "menu item|" + item + "|sensitive,showing";
  for (int click_number = 0; click_number < 3; ++click_number) {
    if (!click(pid, "combo box", shown)) return false;
    if (has(accessibles(pid, line), line)) return true;
  }
  return false;
}

// A screen reader's action (its name, "click", "toggle", "press") on the object with that role and
// name; `extra` takes accessible-action.py's "--in ROLE NAME" and "--row-check". False when it finds
// no such object with that action.
inline bool act(pid_t pid, const std::string& role, const std::string& name, const std::string& action,
                const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv{SYSTEM_PYTHON, ACCESSIBLE_ACTION, std::to_string(pid), role, name, action};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return Halcyra::Test::run_command(argv).out == "done\n";
}

// How many pixels of a screen box are coloured rather than grey, white or black. The toolkit's
// missing-icon picture is grey: a button that shows one has none.
inline int coloured_pixels(const std::vector<int>& box) {
  if (box.size() != 4) return 0;
  const std::string geometry = std::to_string(box[2]) + "x" + std::to_string(box[3]) + "+" +
                               std::to_string(box[0]) + "+" + std::to_string(box[1]);
  const std::string rgb =
      Halcyra::Test::run_command({"import", "-window", "root", "-crop", geometry, "-depth", "8", "rgb:-"}).out;
  int coloured = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const auto [low, high] = std::minmax({uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])});
    if (high - low > 60) ++coloured;
  }
  return coloured;
}

// A click in the middle of the box a screen reader is given for a sidebar row's name; false when it
// finds none.
inline bool click_row(pid_t pid, const std::string& name) {
  const auto box = extents_of(pid, "table cell", name);
  if (box.empty()) return false;
  Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(box[0] + box[2] / 2),
                              std::to_string(box[1] + box[3] / 2), "click", "1"});
  return true;
}

// The full accessible name of the first tile whose name begins with `title` and ", " (a tile reads as
// its title, its date and its rating); empty when none shows.
inline std::string tile_name(pid_t pid, const std::string& title) {
  const std::string prefix = "icon|" + title + ", ";
  for (const auto& line : accessibles(pid, prefix))
    if (line.rfind(prefix, 0) == 0) return line.substr(5, line.rfind('|') - 5);
  return "";
}

// A click in the middle of that tile, with a key held when `held` is given ("ctrl"); false when a
// screen reader does not find it.
inline bool click_tile(pid_t pid, const std::string& title, const std::string& held = "") {
  const std::string name = tile_name(pid, title);
  if (name.empty()) return false;
  const auto [x, y] = center_of(pid, "icon", name);
  if (x == "not") return false;
  std::vector<std::string> argv{"xdotool", "mousemove", x, y};
  if (!held.empty()) argv.insert(argv.end(), {"keydown", held});
  argv.insert(argv.end(), {"click", "1"});
  if (!held.empty()) argv.insert(argv.end(), {"keyup", held});
  Halcyra::Test::run_checked(argv);
  return true;
}

// The tiles on screen by their names, each with whether it is selected, in the grid's order.
inline std::vector<std::pair<std::string, bool>> shown_tiles(pid_t pid) {
  // The reader lies beside the one that finds where an object is.
  const std::string script = (std::filesystem::path(ACCESSIBLE_CENTER).parent_path() / "shown-tiles.py").string();
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, script, std::to_string(pid)});
  std::vector<std::pair<std::string, bool>> tiles;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) {
    const size_t bar = line.rfind('|');
    if (bar != std::string::npos) tiles.emplace_back(line.substr(0, bar), line.substr(bar + 1) == "selected");
  }
  return tiles;
}

// Whether the tile of that title shows selected.
inline bool tile_selected(pid_t pid, const std::string& title) {
  for (const auto& [name, selected] : shown_tiles(pid))
    if (name.rfind(title + ", ", 0) == 0) return selected;
  return false;
}

// The description a screen reader reads for the object with that role and name ("not found" when
// none shows); with `focus` it first moves the keyboard focus to it.
inline std::string description_of(pid_t pid, const std::string& role, const std::string& name, bool focus = false) {
  const std::string script =
      (std::filesystem::path(ACCESSIBLE_CENTER).parent_path() / "accessible-description.py").string();
  std::vector<std::string> argv{SYSTEM_PYTHON, script, std::to_string(pid), role, name};
  if (focus) argv.push_back("--focus");
  std::string out = Halcyra::Test::run_command(argv).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The whole screen, kept beside the test's binaries.
inline void screenshot(const std::string& name) {
  std::filesystem::create_directories(ARTIFACT_DIR);
  Halcyra::Test::run_command({"import", "-window", "root", std::string(ARTIFACT_DIR) + "/" + name + ".png"});
}

}  // namespace ProgramDriver
