#pragma once
// The built program's window as a user meets it, on the case's private bus and display under a window
// manager: driven by keys and clicks (xdotool), read as a screen reader reads it (AT-SPI), with its
// settings in a key file so that what it saves at the end is there at the next start.
#include <giomm/file.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace FilesWindowTest {

using Halcyra::Test::ChildProcess;
using Halcyra::Test::run_command;
using namespace std::chrono_literals;

using Lines = std::vector<std::string>;

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A tab's name as shown: the program marks every name when it runs as the superuser.
inline std::string named(const std::string& name) { return getuid() == 0 ? name + " (as Administrator)" : name; }

inline bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

inline std::string contents(const std::string& path) {
  try {
    return Glib::file_get_contents(path);
  } catch (const Glib::Error&) {
    return "(none)";
  }
}

// Waits until `check` holds, for what the file system shows rather than the window.
inline ::testing::AssertionResult eventually(const std::function<bool()>& check, const std::string& what,
                                             std::chrono::seconds within = 30s) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(50ms);
  }
  return ::testing::AssertionFailure() << "never so: " << what;
}

inline std::string joined(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// How the program is started: in a mount namespace of its own (whose files the case reads through
// on_disk()), after shell commands run in that process first (mounting there, say), under a command
// that lowers its rights.
struct Start {
  bool private_mounts = false;
  std::string setup;
  std::vector<std::string> under;
};

// Environment variables a case changes, given back at its end: a later case of the process starts
// from what the process had.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class FilesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_environment = std::make_unique<SavedEnvironment>(std::vector<std::string>{
        "NO_AT_BRIDGE", "GTK_A11Y", "GSETTINGS_BACKEND", "GIO_USE_VFS", "DBUS_SESSION_BUS_ADDRESS",
        "AT_SPI_BUS_ADDRESS"});
    // The window is read through the accessibility bus, which the test environment turns off.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ASSERT_NO_FATAL_FAILURE(start_bus());
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "files-output.txt");
    folder = Halcyra::Test::make_temp_subdir("tree");
    for (const char* sub : {"/a/b/c", "/x"}) g_mkdir_with_parents((folder + sub).c_str(), 0700);
    for (const char* file : {"/a/one.txt", "/.hidden"}) Glib::file_set_contents(folder + file, "1");
    ChildProcess::Options options;
    options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "openbox.txt");
    window_manager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, options);
    // The pointer starts away from where the window comes, as on a display of its own: left where an
    // earlier case put it, over a row a case hovers later, it would never enter that row.
    run_command({"xdotool", "mousemove", "1279", "1023"});
  }
  void TearDown() override {
    if (program && !program->running()) ended_status = program->exit_status();
    if (program && program->running()) {
      run_command({FILES_PROGRAM, "--quit"});
      program->wait_for_exit(20s);
    }
    if (HasFailure()) {
      std::cerr << "last seen:\n" << joined(last) << last_read_error;
      if (ended_status) std::cerr << "the program had ended before the case did, with status " << *ended_status << "\n";
      std::cerr << "program said:\n" << printed();
    }
    program.reset();
    // Only the bus is ended: the services it started end on their own once it is gone, as at the end
    // of a session, the file-system daemons with their mount in the case's runtime folder.
    if (bus && bus->running()) {
      const pid_t group = bus->pid();
      kill(group, SIGTERM);
      bus->wait_for_exit(10s);
      // Killed meanwhile, the file system's daemon would leave its mount behind, which no one removes.
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (kill(-group, 0) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    }
    bus.reset();
    saved_environment.reset();
  }

  // A session bus of the case's own, started in the case's folders: the services it starts for the
  // program (the thumbnail service, the file-system daemons that hold a mount, the accessibility bus)
  // keep their files where this case and its program look, not in the folders of the process's first
  // case, as a bus shared by the cases of a process would.
  void start_bus() {
    const std::string address = "unix:path=" + Glib::build_filename(Glib::get_user_runtime_dir(), "bus");
    ChildProcess::Options options;
    options.stdout_pipe = true;
    options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "bus.txt");
    bus = std::make_unique<ChildProcess>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                  "--nopidfile", "--address=" + address,
                                                                  "--print-address=1"},
                                         options);
    // The address is printed once the bus listens.
    ASSERT_TRUE(bus->read_line(60s)) << "the case's session bus did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The accessibility bus of this session, named outright: the display still carries the address an
    // earlier case's bus published on it.
    auto asked = run_command({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                              "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"});
    const auto open = asked.out.find('\''), close = asked.out.rfind('\'');
    ASSERT_TRUE(asked.exit_status == 0 && open != std::string::npos && close > open)
        << "no accessibility bus: " << asked.out << asked.err;
    setenv("AT_SPI_BUS_ADDRESS", asked.out.substr(open + 1, close - open - 1).c_str(), 1);
  }

  void start(const std::vector<std::string>& args, const Start& how = {}) {
    std::string line = how.setup + (how.setup.empty() ? "" : " && ") + "exec";
    for (const auto& u : how.under) line += " " + quoted(u);
    line += " " + quoted(FILES_PROGRAM);
    for (const auto& a : args) line += " " + quoted(a);
    ChildProcess::Options options;
    options.output_path = output;
    options.under_test = "the file manager";
    std::vector<std::string> argv = {"sh", "-c", line};
    // unshare execs the shell, which execs the program: one process id throughout.
    if (how.private_mounts) argv.insert(argv.begin(), {"unshare", "--mount", "--propagation", "private"});
    private_mounts = how.private_mounts;
    program = std::make_unique<ChildProcess>(argv, options);
  }
  // A path as the program sees it.
  std::string on_disk(const std::string& path) const {
    return private_mounts ? "/proc/" + std::to_string(program->pid()) + "/root" + path : path;
  }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  std::string settings() {
    try {
      return Glib::file_get_contents(
          Glib::build_filename(Glib::get_user_config_dir(), "glib-2.0", "settings", "keyfile"));
    } catch (const Glib::Error&) {
      return {};
    }
  }

  // What the program shows now, read through AT-SPI (see read-window.py).
  Lines read() {
    std::vector<std::string> argv = {SYSTEM_PYTHON, READ_WINDOW_SCRIPT, std::to_string(program->pid())};
    if (read_places_at) argv.push_back("--places-at");
    if (read_rows_at) argv.push_back("--rows-at");
    if (read_hidden_lists) argv.push_back("--hidden-lists");
    auto r = run_command(argv);
    last_read_error = r.err;
    if (r.exit_status != 0) last_read_error += "the reader ended with status " + std::to_string(r.exit_status) + "\n";
    Lines lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Waits until what is shown satisfies `check`.
  ::testing::AssertionResult shows(const std::function<bool(const Lines&)>& check, const char* what) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      last = read();
      if (check(last)) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << "never shown: " << what;
  }
  // The lines that start with `prefix`.
  static Lines with(const Lines& lines, const std::string& prefix) {
    Lines found;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }
  // The tabs, the current one marked with "*".
  ::testing::AssertionResult tabs_are(const Lines& expected) {
    return shows(
        [&](const Lines& l) {
          Lines tabs;
          for (const auto& t : with(l, "tab"))
            tabs.push_back(t.substr(t.find(' ') + 1) + (t[3] == '*' ? "*" : ""));
          return tabs == expected;
        },
        ("tabs " + joined(expected)).c_str());
  }
  // The folder lists on screen, one per column in the column view, each with its names in
  // alphabetical order (`expected` gives them so): the order of the rows is the views' own business.
  ::testing::AssertionResult columns_are(const Lines& expected) {
    return shows(
        [&](const Lines& l) {
          Lines columns;
          for (const auto& c : with(l, "column ")) {
            Lines names;
            std::istringstream in(c.substr(7));
            for (std::string n; std::getline(in, n, '|');) names.push_back(n);
            std::sort(names.begin(), names.end());
            std::string column;
            for (const auto& n : names) column += (column.empty() ? "" : "|") + n;
            columns.push_back(column);
          }
          return columns == expected;
        },
        ("folder lists " + joined(expected)).c_str());
  }
  ::testing::AssertionResult window_count_is(size_t n) {
    return shows([&](const Lines& l) { return with(l, "window ").size() == n; },
                 ("windows: " + std::to_string(n)).c_str());
  }
  ::testing::AssertionResult setting_is(const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (settings().find(line + "\n") != std::string::npos) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "the settings never held " << line << ":\n" << settings();
  }
  // Keys as typed on the keyboard, into the program's active window.
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "80"};
    argv.insert(argv.end(), names.begin(), names.end());
    auto r = run_command(argv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // A real FTP server on loopback serving `dir`, with `login` (user and password) when given; its port,
  // 0 when it did not start.
  uint16_t start_ftp(const std::string& dir, const std::vector<std::string>& login) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const uint16_t candidate = Halcyra::Test::free_loopback_ports(1).front();
      ChildProcess::Options options;
      options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "ftpd.txt");
      std::vector<std::string> argv = {
          SYSTEM_PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(candidate), "-d", dir};
      if (login.size() == 2) argv.insert(argv.end(), {"-u", login[0], "-P", login[1]});
      ftp_server = std::make_unique<ChildProcess>(argv, options);
      // Until it greets, or ends because another process took the port meanwhile.
      const auto end = std::chrono::steady_clock::now() + 30s;
      while (ftp_server->running() && std::chrono::steady_clock::now() < end) {
        if (Halcyra::Test::loopback_port_ready(candidate, 5s, "220")) return candidate;
        std::this_thread::sleep_for(50ms);
      }
    }
    return 0;
  }
  // The program on the test folder, with its connect-to-server dialog open.
  void open_connect_dialog() {
    // Remote folders come through the desktop's file-system daemons, which the tests leave out elsewhere.
    unsetenv("GIO_USE_VFS");
    start({folder});
    ASSERT_TRUE(columns_are({"a|x"}));
    keys({"alt+c"});
    ASSERT_TRUE(
        shows([](const Lines& l) { return !with(l, "dialog Connect to Server").empty(); }, "the dialog"));
  }
  void type(const std::string& text) {
    auto typed = run_command({"xdotool", "type", "--delay", "40", text});
    ASSERT_EQ(typed.exit_status, 0) << typed.err;
  }

  // Where the sidebar shows a place: its left edge, middle and width on the screen.
  struct Place {
    int x = 0, y = 0, width = 0;
  };
  std::optional<Place> place(const std::string& name) {
    for (const auto& l : with(last, "place-at ")) {
      std::istringstream in(l.substr(9));
      Place p;
      std::string rest;
      in >> p.x >> p.y >> p.width;
      std::getline(in, rest);
      if (rest == " " + name) return p;
    }
    return std::nullopt;
  }
  // The sidebar's rows, in order.
  static Lines places(const Lines& lines) {
    Lines rows;
    for (const auto& l : with(lines, "places ")) {
      std::istringstream in(l.substr(7));
      for (std::string n; std::getline(in, n, '|');) rows.push_back(n);
    }
    return rows;
  }
  // Whether `expected` are among the sidebar's rows in this order.
  static bool places_include(const Lines& lines, const Lines& expected) {
    const Lines rows = places(lines);
    size_t at = 0;
    for (const auto& r : rows)
      if (at < expected.size() && r == expected[at]) ++at;
    return at == expected.size();
  }
  void pointer(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto r = run_command(argv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  // Moves the pointer onto a place's row.
  void hover(const std::string& name, int dy = 0) {
    ASSERT_TRUE(shows([&](const Lines&) { return place(name).has_value(); }, ("the place " + name).c_str()));
    const Place p = *place(name);
    pointer({"mousemove", std::to_string(p.x + p.width / 2), std::to_string(p.y + dy)});
  }
  std::string bookmarks() {
    try {
      return Glib::file_get_contents(Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0", "bookmarks"));
    } catch (const Glib::Error&) {
      return {};
    }
  }

  // The centre of what the last read showed as "KIND-at X Y NAME" (a dialog's button, a menu's item).
  std::optional<std::pair<std::string, std::string>> where(const std::string& kind, const std::string& name) {
    const std::string prefix = kind + "-at ";
    for (const auto& l : with(last, prefix)) {
      std::istringstream in(l.substr(prefix.size()));
      std::string x, y, rest;
      in >> x >> y;
      std::getline(in, rest);
      if (rest == " " + name) return std::make_pair(x, y);
    }
    return std::nullopt;
  }
  // Clicks the button or menu item of that name once it is shown and stays where it is (a window
  // manager may still be placing its window).
  ::testing::AssertionResult click(const std::string& kind, const std::string& name) {
    std::optional<std::pair<std::string, std::string>> before;
    if (auto shown = this->shows(
            [&](const Lines&) {
              auto now = where(kind, name);
              const bool settled = now && before == now;
              before = now;
              return settled;
            },
            (kind + " " + name).c_str());
        !shown)
      return shown;
    const auto [x, y] = *before;
    auto r = run_command({"xdotool", "mousemove", "--sync", x, y, "click", "1"});
    if (r.exit_status != 0) return ::testing::AssertionFailure() << "xdotool: " << r.err;
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult dialog_gone() {
    return shows([](const Lines& l) { return with(l, "dialog").empty(); }, "no dialog");
  }
  // Whether a dialog shows a label holding `text`.
  static bool label_has(const Lines& lines, const std::string& text) {
    for (const auto& l : with(lines, "label "))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Where the last read showed the row of a folder list named `name` (a point on its name).
  std::optional<std::pair<int, int>> row_at(const std::string& name) {
    for (const auto& l : with(last, "row-at ")) {
      std::istringstream in(l.substr(7));
      int x = 0, y = 0;
      std::string rest;
      in >> x >> y;
      std::getline(in, rest);
      if (rest == " " + name) return std::make_pair(x, y);
    }
    return std::nullopt;
  }

  // Drags with the first button from `from` to `to` as a hand does, carried by the X server (XDND):
  // the press, a move past the threshold that starts the drag, steps towards the target (whose
  // motions the target follows) and a rest on it before the release. A drag that began late on a busy
  // machine is made again, until `landed` holds; without `landed` it is made once.
  ::testing::AssertionResult drag(std::pair<int, int> from, std::pair<int, int> to,
                                  const std::function<bool()>& landed = {}) {
    const auto at = [](int x, int y) { return std::vector<std::string>{std::to_string(x), std::to_string(y)}; };
    for (int attempt = 0; attempt < 3; ++attempt) {
      // No --sync: onto where the pointer is already, xdotool would wait for a move that never comes.
      std::vector<std::string> steps = {"xdotool", "mousemove"};
      for (const auto& s : at(from.first, from.second)) steps.push_back(s);
      for (const char* s : {"sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove"}) steps.push_back(s);
      for (const auto& s : at(from.first + 15, from.second + 15)) steps.push_back(s);
      for (int step = 1; step <= 3; ++step) {
        const int x = from.first + (to.first - from.first) * step / 3 + (step == 3 ? -5 : 0);
        const int y = from.second + (to.second - from.second) * step / 3 + (step == 3 ? -5 : 0);
        for (const char* s : {"sleep", "0.3", "mousemove"}) steps.push_back(s);
        for (const auto& s : at(x, y)) steps.push_back(s);
      }
      for (const char* s : {"sleep", "0.5", "mousemove"}) steps.push_back(s);
      for (const auto& s : at(to.first, to.second)) steps.push_back(s);
      for (const char* s : {"sleep", "0.5", "mouseup", "1"}) steps.push_back(s);
      auto r = run_command(steps);
      if (r.exit_status != 0) return ::testing::AssertionFailure() << "xdotool: " << r.err;
      if (!landed) return ::testing::AssertionSuccess();
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < end) {
        if (landed()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
      }
    }
    return ::testing::AssertionFailure() << "the drag never landed";
  }
  // Picks the grid's items by clicks (a press on an item not picked yet starts no drag: it selects,
  // or frames a selection from its name) and gives the point a drag of them starts from: a few pixels
  // from the click, so that the press is no double click, whatever the time between them.
  ::testing::AssertionResult pick(const Lines& names, std::pair<int, int>& from) {
    Lines picked;
    for (size_t i = 0; i < names.size(); ++i) {
      if (auto shown = shows([&](const Lines&) { return item_at(names[i]).has_value(); }, names[i].c_str()); !shown)
        return shown;
      const auto at = *item_at(names[i]);
      std::vector<std::string> steps = {"mousemove", std::to_string(at.first), std::to_string(at.second)};
      if (i == 0)
        steps.insert(steps.end(), {"click", "1"});
      else
        steps.insert(steps.end(), {"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
      pointer(steps);
      picked.push_back("selected " + names[i]);
      if (i == 0) from = {at.first, at.second - 8};
    }
    return shows([&](const Lines& l) { return with(l, "selected ") == picked; }, joined(picked).c_str());
  }
  // Sizes and moves the window whose title is `title` (or starts with it and a space).
  void place_window(const std::string& title, int x, int width = 600, int height = 700) {
    auto r = run_command({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                          "^" + title + "( |$)", "windowsize", "%1", std::to_string(width), std::to_string(height),
                          "windowmove", "%1", std::to_string(x), "0"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }
  // Where the last read showed the grid's item `name`.
  std::optional<std::pair<int, int>> item_at(const std::string& name) {
    if (auto item = where("item", name)) return std::make_pair(std::stoi(item->first), std::stoi(item->second));
    return std::nullopt;
  }

  // Whether reading the window also tells where each place, or each row of a folder list, is (for
  // the pointer).
  bool read_places_at = false;
  bool read_rows_at = false;
  // Whether it also tells the rows of the folder lists in the tabs not shown.
  bool read_hidden_lists = false;
  bool private_mounts = false;
  std::unique_ptr<SavedEnvironment> saved_environment;
  std::unique_ptr<ChildProcess> bus;
  std::unique_ptr<ChildProcess> ftp_server;
  std::unique_ptr<ChildProcess> window_manager;
  std::unique_ptr<ChildProcess> program;
  std::string output;
  std::string folder;
  Lines last;
  std::string last_read_error;
  std::optional<int> ended_status;
};

}  // namespace FilesWindowTest
