// Start-up of a large library: the program from its start until its window is mapped, which it makes
// only once photos, videos, events and tags are loaded, beside the sqlite3 command-line shell running
// the SELECTs of the load over the same rows, in alternating turns. The library is made once: a first start creates it, then
// make-synthetic-library fills it.
//   photos-library-startup-bench [RUNS [PHOTOS [PROGRAM]]]   runs (default 5), photos (default 100000)
//   and the program (default the one built beside)
// Like photos-startup-bench it starts itself under xvfb-run and on a private session bus.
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

class Library {
 public:
  Library(const char* program, int photos) : program_(program) {
    char* home = g_dir_make_tmp("photos-library-bench-XXXXXX", nullptr);
    if (!home) throw std::runtime_error("no temporary folder");
    home_ = home;
    g_free(home);
    for (const char* sub : {"data", "cache", "config"}) g_mkdir((home_ + "/" + sub).c_str(), 0700);
    log_ = home_ + "/photos.log";
    start_and_close();
    const std::string db = home_ + "/data/halcyra-photos/data/photo.db";
    Bench::time_process({MAKE_SYNTHETIC_LIBRARY, db, std::to_string(photos)});
    sql_ = home_ + "/load.sql";
    std::ofstream(sql_) << LOAD_SQL;
    db_ = db;
  }
  ~Library() {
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
  Halcyra::Test::XWindows display_;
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
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int photos = argc > 2 ? std::atoi(argv[2]) : 100000;
  const char* program = argc > 3 ? argv[3] : PHOTOS_PROGRAM;
  return Bench::run_guarded("photos-library-startup-bench", [&] {
    Library library(program, photos);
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
    Bench::report({"library start-up to the loaded library's window",
                   std::to_string(photos) + " synthetic photos, " + std::to_string(photos / 100) +
                       " events, 203 tags",
                   "whole-process", pair.ours, "sqlite3 CLI, the load's SELECTs", pair.peer,
                   "peak RSS median " + megabytes(ours_rss) + ", sqlite3 " + megabytes(peer_rss) +
                       "; ours median " + std::to_string(median(ours_faults)) + " minor faults, " +
                       std::to_string(median(ours_cpu)) + " s CPU"});
  });
}
