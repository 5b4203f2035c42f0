// `cat` of a large text file as whole processes from start to exit: halcyra-terminal -e beside xterm -e,
// with the same geometry (read from the terminal's own pty) and scrollback.
//   terminal-bench [MB [PAIRS]]   file size (default 50 MB) and interleaved runs of each (default 5)
// It needs nothing set up: without a display it starts itself under xvfb-run, and it always runs on a
// private session bus (so that each start is the first instance) with the build's compiled schemas.
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/shell.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/bench/bench.h"

namespace {

namespace Bench = Halcyra::Bench;

std::string make_file(const std::string& dir, long megabytes) {
  const std::string path = Glib::build_filename(dir, "input.txt");
  std::ofstream out(path, std::ios::binary);
  const long total = megabytes * 1024 * 1024;
  for (long written = 0, n = 0; written < total; ++n) {
    const std::string line =
        "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ\n";
    out << line;
    written += static_cast<long>(line.size());
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Halcyra::Bench::restart_in_session(
          argv, {true, {"GSETTINGS_SCHEMA_DIR=" SCHEMA_DIR, "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  char* tmp = g_dir_make_tmp("terminal-bench-XXXXXX", nullptr);
  if (!tmp) return 1;
  const std::string dir = tmp;
  g_free(tmp);
  const std::string file = make_file(dir, megabytes);
  int status = 0;
  try {
    // The size the window gives the terminal, as its command sees it once the window is up (before,
    // the pty has VTE's initial 80 x 24).
    const std::string size_file = Glib::build_filename(dir, "size");
    const std::string probe =
        "sh -c " + Glib::shell_quote(
                       "for i in $(seq 200); do s=$(stty size); [ \"$s\" != \"24 80\" ] && break; "
                       "sleep 0.05; done; echo $s > " +
                       Glib::shell_quote(size_file));
    Bench::time_process({TERMINAL_PROGRAM, "-e", probe});
    int rows = 0, columns = 0;
    std::istringstream(Glib::file_get_contents(size_file)) >> rows >> columns;
    if (rows <= 0 || columns <= 0) throw std::runtime_error("the terminal's size could not be read");
    GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                              "org.halcyra.terminal.settings", TRUE);
    if (!schema) throw std::runtime_error("the terminal's schema is not in " SCHEMA_DIR);
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    const int scrollback = g_settings_get_int(settings, "scrollback-lines");
    g_object_unref(settings);
    g_settings_schema_unref(schema);

    const std::string geometry = std::to_string(columns) + "x" + std::to_string(rows);
    Bench::Pair pair = Bench::interleave(
        pairs,
        [&] {
          return Bench::time_process({TERMINAL_PROGRAM, "-e", "cat " + Glib::shell_quote(file)});
        },
        [&] {
          return Bench::time_process({"xterm", "-geometry", geometry, "-sl", std::to_string(scrollback),
                                      "-fa", "Monospace", "-fs", "10", "-e", "cat", file});
        });
    Bench::report({"cat a text file in a terminal, start to exit", std::to_string(megabytes) + " MB of text",
                   "whole-process", pair.ours, "xterm", pair.peer,
                   "both " + geometry + " cells, " + std::to_string(scrollback) +
                       " lines of scrollback, Monospace 10 (xterm through Xft)"});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal-bench: %s\n", e.what());
    status = 1;
  }
  g_unlink(file.c_str());
  g_unlink(Glib::build_filename(dir, "size").c_str());
  g_rmdir(dir.c_str());
  return status;
}
