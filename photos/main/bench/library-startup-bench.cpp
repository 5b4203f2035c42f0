// Start-up of a large library: the program from its start until its window is mapped, which it makes
// only once photos, videos, events and tags are loaded, beside the sqlite3 command-line shell running
// the SELECTs of the load over the same rows, in alternating turns. The library is made once: a first start
// creates it, then make-synthetic-library fills it.
//   photos-library-startup-bench [--grid] [RUNS [PHOTOS [PROGRAM]]]   runs (default 5), photos (default
//   100000, 5000 with --grid) and the program (default the one built beside)
// With --grid the rows name real JPEGs in the library folder (copies of a few pictures), and a start
// lasts until the Photos grid has drawn its first screen of thumbnails: until the window shows as many
// coloured pixels as a first start showed once it had settled (the pictures are colourful, the page
// is grey). That first start also leaves the thumbnail cache the later ones find.
// Like photos-startup-bench it starts itself under xvfb-run and on a private session bus.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "tests/support/x-windows.h"

namespace {

namespace Bench = Halcyra::Bench;
using Clock = std::chrono::steady_clock;

// The statements library start-up runs over every row, as the tables write them.
constexpr const char* LOAD_SQL =
    "SELECT schema_version, app_version FROM VersionTable ORDER BY schema_version DESC LIMIT 1;\n"
    "SELECT COUNT(id) AS RowCount FROM PhotoTable;\n"
    "SELECT COUNT(id) AS RowCount FROM EventTable;\n"
    "SELECT COUNT(id) AS RowCount FROM TagTable;\n"
    "SELECT COUNT(id) AS RowCount FROM VideoTable;\n"
    "SELECT id, filepath, filesize, md5, time_created, reason FROM TombstoneTable;\n"
    "SELECT id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
    "original_orientation, import_id, event_id, transformations, md5, thumbnail_md5, exif_md5, time_created, "
    "flags, rating, file_format, title, backlinks, time_reimported, editable_id, metadata_dirty, developer, "
    "develop_lumbra_id, develop_camera_id, develop_embedded_id, comment, enhanced, original_transforms "
    "FROM PhotoTable;\n"
    "SELECT id, filename, width, height, clip_duration, is_interpretable, filesize, timestamp, exposure_time, "
    "import_id, event_id, md5, time_created, rating, title, backlinks, time_reimported, flags, comment "
    "FROM VideoTable;\n"
    "SELECT id, name, primary_photo_id, primary_source_id, time_created, comment FROM EventTable;\n"
    "SELECT id, name, photo_id_list, time_created FROM TagTable;\n";

struct Run {
  double seconds;
  long peak_rss_kb;
  // Over the whole process, its shutdown too: steadier than wall time on a busy machine.
  long minor_faults = 0;
  double cpu_seconds = 0;
};

double cpu_seconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pixels of the window that are coloured rather than grey, white or black.
long coloured_pixels(Display* display, unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
  if (!image) return 0;
  long coloured = 0;
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = int(pixel >> 16 & 0xff), g = int(pixel >> 8 & 0xff), b = int(pixel & 0xff);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
    }
  XDestroyImage(image);
  return coloured;
}

class Library {
 public:
  Library(const char* program, int photos, bool grid) : program_(program), grid_(grid) {
    char* home = g_dir_make_tmp("photos-library-bench-XXXXXX", nullptr);
    if (!home) throw std::runtime_error("no temporary folder");
    home_ = home;
    g_free(home);
    for (const char* sub : {"data", "cache", "config"}) g_mkdir((home_ + "/" + sub).c_str(), 0700);
    log_ = home_ + "/photos.log";
    start_and_close();
    const std::string db = home_ + "/data/halcyra-photos/data/photo.db";
    std::vector<std::string> make{MAKE_SYNTHETIC_LIBRARY, db, std::to_string(photos)};
    if (grid_) make.push_back(home_ + "/Pictures/photos");
    Bench::time_process(make);
    sql_ = home_ + "/load.sql";
    std::ofstream(sql_) << LOAD_SQL;
    db_ = db;
    if (grid_) {
      pixels_ = XOpenDisplay(nullptr);
      if (!pixels_) throw std::runtime_error("cannot open the display");
      settle_ = true;
      start_and_close();
      settle_ = false;
      if (target_ <= 0) throw std::runtime_error("the grid showed no thumbnails");
    }
  }
  ~Library() {
    if (pixels_) XCloseDisplay(pixels_);
    const std::string cleanup = "rm -rf '" + home_ + "'";
    if (std::system(cleanup.c_str()) != 0)
      std::fprintf(stderr, "photos-library-startup-bench: could not remove %s\n", home_.c_str());
  }

  // One start: seconds until the loaded program's window is mapped; it is then closed.
  Run start_and_close() {
    std::remove(log_.c_str());
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      g_setenv("HOME", home_.c_str(), TRUE);
      g_setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), TRUE);
      g_setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), TRUE);
      g_setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), TRUE);
      g_setenv("HALCYRA_PHOTOS_LOG_FILE", log_.c_str(), TRUE);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execl(program_, program_, nullptr);
      _exit(127);
    }
    std::optional<unsigned long> window;
    while (!(window = display_.mapped_window_of(pid))) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        throw std::runtime_error("the program ended before its window: " + read_file(log_));
      if (Clock::now() - start > std::chrono::seconds(300)) throw std::runtime_error("no window after 300 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The first start, which makes the library, waits for the window only.
    if (grid_ && pixels_ && settle_) {
      // Until the count has held for 3 s: the first screen has its thumbnails, made and cached now.
      long last = -1;
      auto held_since = Clock::now();
      while (Clock::now() - held_since < std::chrono::seconds(3) &&
             Clock::now() - start < std::chrono::seconds(300)) {
        const long now = coloured_pixels(pixels_, *window);
        if (now != last) held_since = Clock::now();
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      target_ = last * 95 / 100;
    } else if (grid_ && pixels_) {
      while (coloured_pixels(pixels_, *window) < target_) {
        if (Clock::now() - start > std::chrono::seconds(300))
          throw std::runtime_error("no thumbnails after 300 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    display_.close(*window);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("the program did not end cleanly");
    return {seconds, usage.ru_maxrss, usage.ru_minflt, cpu_seconds(usage)};
  }

  Run select_with_cli() {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen(sql_.c_str(), "r", stdin);
      std::freopen("/dev/null", "w", stdout);
      execlp("sqlite3", "sqlite3", "-readonly", db_.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("sqlite3 failed");
    return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
  }

  bool display_ok() const { return display_.ok(); }

 private:
  const char* program_;
  const bool grid_;
  Halcyra::Test::XWindows display_;
  Display* pixels_ = nullptr;
  bool settle_ = false;
  long target_ = 0;
  std::string home_, log_, db_, sql_;
};

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string megabytes(std::vector<long> kb) {
  std::sort(kb.begin(), kb.end());
  return std::to_string(kb[kb.size() / 2] / 1024) + " MB (largest " + std::to_string(kb.back() / 1024) + " MB)";
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Bench::restart_in_session(argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  const bool grid = argc > 1 && std::string(argv[1]) == "--grid";
  if (grid) {
    --argc;
    ++argv;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int photos = argc > 2 ? std::atoi(argv[2]) : grid ? 5000 : 100000;
  const char* program = argc > 3 ? argv[3] : PHOTOS_PROGRAM;
  return Bench::run_guarded("photos-library-startup-bench", [&] {
    Library library(program, photos, grid);
    if (!library.display_ok()) throw std::runtime_error("cannot open the display");
    std::vector<long> ours_rss, peer_rss, ours_faults;
    std::vector<double> ours_cpu;
    const Bench::Pair pair = Bench::interleave(
        runs,
        [&] {
          Run run = library.start_and_close();
          ours_rss.push_back(run.peak_rss_kb);
          ours_faults.push_back(run.minor_faults);
          ours_cpu.push_back(run.cpu_seconds);
          return run.seconds;
        },
        [&] {
          Run run = library.select_with_cli();
          peer_rss.push_back(run.peak_rss_kb);
          return run.seconds;
        });
    Bench::report({grid ? "library start-up to the Photos grid's first screen of thumbnails drawn"
                        : "library start-up to the loaded library's window",
                   std::to_string(photos) +
                       (grid ? " photos whose files exist (480x320 JPEGs), " : " synthetic photos, ") +
                       std::to_string(photos / 100) + " events, 203 tags",
                   "whole-process", pair.ours, "sqlite3 CLI, the load's SELECTs", pair.peer,
                   "peak RSS median " + megabytes(ours_rss) + ", sqlite3 " + megabytes(peer_rss) +
                       "; ours median " + std::to_string(median(ours_faults)) + " minor faults, " +
                       std::to_string(median(ours_cpu)) + " s CPU"});
  });
}
