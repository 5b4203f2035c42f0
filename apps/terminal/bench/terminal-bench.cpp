// Wall time of `cat` of a large text file in one terminal tab, beside xterm with the same geometry and
// scrollback. Run under an X display and a session bus, with the build's schemas:
//   xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- env GSETTINGS_BACKEND=memory
//     GSETTINGS_SCHEMA_DIR=BUILD/schemas BUILD/apps/terminal/terminal-bench [MB]
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/terminal/src/halcyra-terminal-app.h"
#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/settings.h"
#include "apps/terminal/src/terminal-widget.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace T = Halcyra::Terminal;

std::string make_file(long megabytes) {
  const std::string path = Glib::build_filename(Glib::get_tmp_dir(), "terminal-bench-input.txt");
  std::ofstream out(path, std::ios::binary);
  std::string line;
  const long total = megabytes * 1024 * 1024;
  for (long written = 0, n = 0; written < total; ++n) {
    line = "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ\n";
    out << line;
    written += static_cast<long>(line.size());
  }
  return path;
}

void run_until(const std::function<bool()>& done) {
  auto ctx = Glib::MainContext::get_default();
  while (!done()) ctx->iteration(true);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  const std::string file = make_file(megabytes);

  auto app = T::HalcyraTerminalApp::create();
  if (!app->register_application() || app->is_remote()) {
    std::fprintf(stderr, "another terminal instance owns the bus name; run on a private bus\n");
    return 1;
  }
  app->hold();
  auto* window = app->new_window_with_coords(0, 0, false);
  window->present();
  const auto start = Clock::now();
  window->new_tab("/tmp", "cat " + Glib::shell_quote(file));
  auto* terminal = window->terminals.back();
  const int scrollback = T::settings->scrollback_lines.get();
  bool exited = false;
  long columns = 0, rows = 0;
  terminal->signal_child_exited().connect([&] {
    // The size the window really gave the terminal.
    columns = vte_terminal_get_column_count(terminal->vte());
    rows = vte_terminal_get_row_count(terminal->vte());
    exited = true;
  });
  run_until([&] { return exited; });
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();
  window->close();
  app->release();

  const std::string geometry = std::to_string(columns) + "x" + std::to_string(rows);
  const auto xterm_start = Clock::now();
  int status = 0;
  Glib::spawn_sync("", std::vector<std::string>{"xterm", "-geometry", geometry, "-sl", std::to_string(scrollback),
                                                "-e", "cat", file},
                   Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_STDOUT_TO_DEV_NULL | Glib::SPAWN_STDERR_TO_DEV_NULL, {},
                   nullptr, nullptr, &status);
  const double xterm = std::chrono::duration<double>(Clock::now() - xterm_start).count();
  g_unlink(file.c_str());

  std::printf("file:            %ld MB\n", megabytes);
  std::printf("geometry:        %s, scrollback %d lines\n", geometry.c_str(), scrollback);
  std::printf("halcyra-terminal %.2f s\n", ours);
  std::printf("xterm            %.2f s%s\n", xterm, status == 0 ? "" : " (xterm failed)");
  std::printf("ratio xterm/ours %.2f\n", xterm / ours);
  return 0;
}
