// A copy-mode import of a folder of camera-like JPEGs into a fresh library on the same disk, beside
// standard tools doing the same work, both as whole processes, alternating.
//   photos-import-bench [--count N] [--days D] [--pairs P] [--size WxH] [--cache DIR]
// N JPEGs of WxH (default 2000 of 3000x2000) with EXIF dates spread over D days (default 30) are made once in
// DIR (default the user's cache folder, "halcyra-bench/import"): a few distinct pictures, each copy
// given its own date and time, so every file has its own checksum. Ours is one process that imports
// the folder with one batch and reports the seconds to "import-complete" and to the last thumbnail
// shown, and the longest main-loop stall (the largest lateness of a 1 ms timer of high priority). The
// peer is import-lower-bound: an exiftool dated copy, md5sum and vipsthumbnail for both sizes, each
// spread over as many processes as our import pool has threads, all four at once.
//   photos-import-bench --ours INPUT WORK     our side: imports INPUT into a library below WORK
#include <giomm/init.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/batch-import.h"
#include "photos/import/tests/temporary-library.h"
#include "photos/main/app-dirs.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/threads/workers.h"

namespace {

namespace Bench = Halcyra::Bench;
constexpr int kDistinct = 16;

int64_t thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Runs argv to its end with what it prints in `out`: the wall-clock seconds.
double run_to(const std::vector<std::string>& argv, const std::string& out, const std::vector<std::string>& env = {}) {
  Bench::ProcessOptions options;
  options.stdout_path = out;
  options.env = env;
  return Bench::time_process(argv, options);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The largest resident size of the processes this one waited for, in KiB.
long children_peak_kib() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

std::string input_of(const std::string& cache, int count, int days, const std::string& size) {
  const std::string suffix = size == "3000x2000" ? "" : "-" + size;
  return cache + "/in-" + std::to_string(count) + "-" + std::to_string(days) + suffix;
}

void prepare_inputs(const std::string& cache, int count, int days, const std::string& size) {
  const std::string input = input_of(cache, count, days, size);
  const std::string done = input + "/.complete";
  if (g_file_test(done.c_str(), G_FILE_TEST_EXISTS)) return;
  g_mkdir_with_parents(input.c_str(), 0700);
  std::vector<std::string> sources;
  for (int i = 0; i < kDistinct; i++) {
    std::string source =
        cache + "/source-" + std::to_string(i) + (size == "3000x2000" ? "" : "-" + size) + ".jpg";
    if (!g_file_test(source.c_str(), G_FILE_TEST_EXISTS)) {
      // Camera-like detail: a fractal landscape of colour with a little grain, at quality 90.
      std::string partial = source + ".part.jpg";
      Bench::time_process({"convert", "-seed", std::to_string(2000 + i), "-size", "750x500", "plasma:fractal",
                           "-resize", size + "!", "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "90",
                           partial});
      g_rename(partial.c_str(), source.c_str());
    }
    sources.push_back(source);
  }
  // One exiftool run gives every copy its own date and time, and with them its own checksum.
  const std::string args = cache + "/exiftool-args";
  {
    std::ofstream out(args);
    for (int i = 0; i < count; i++) {
      char name[32], date[32];
      std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i);
      std::snprintf(date, sizeof date, "2023:06:%02d %02d:%02d:%02d", 1 + i % days, 8 + (i / days) % 12,
                    (i / 7) % 60, i % 60);
      const std::string path = input + name;
      Gio::File::create_for_path(sources[i % kDistinct])->copy(Gio::File::create_for_path(path), Gio::FILE_COPY_OVERWRITE);
      out << "-q\n-overwrite_original\n-Make=Halcam\n-Model=Halcam One\n-DateTimeOriginal=" << date << "\n"
          << path << "\n-execute\n";
    }
  }
  Bench::time_process({"exiftool", "-@", args});
  std::ofstream(done) << count << "\n";
}

// Our side: a library on a fresh database and cache, one batch of the input folder.
int ours(const std::string& input, const std::string& work) {
  const int64_t entered = g_get_monotonic_time();
  Gio::init();
  photos_init();
  const std::string library = work + "/library";
  g_mkdir_with_parents(library.c_str(), 0700);
  ImportTest::open_library(work, library);
  // Without the settings the library folder falls back to the user's pictures: a run there would copy
  // the whole input into the user's home and measure nothing that was asked for.
  const auto in_use = AppDirs::get_import_dir();
  if (!in_use || !in_use->equal(Gio::File::create_for_path(library))) {
    std::fprintf(stderr, "the library folder in use is %s, not %s (are the settings schemas installed?)\n",
                 in_use ? in_use->get_path().c_str() : "none", library.c_str());
    return 2;
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Beside the lateness, the main thread's own processor time between two ticks: what the loop
  // itself spent, without the waits for a processor that a loaded machine adds.
  struct Probe {
    int64_t last = 0;
    int64_t longest = 0;
    int64_t last_cpu = 0;
    int64_t longest_cpu = 0;
    int over_50ms = 0;
  } probe;
  probe.last = g_get_monotonic_time();
  probe.last_cpu = thread_cpu_us();
  g_timeout_add_full(
      G_PRIORITY_HIGH, 1,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        const int64_t now = g_get_monotonic_time();
        const int64_t cpu_now = thread_cpu_us();
        p->longest = std::max(p->longest, now - p->last - 1000);
        if (now - p->last - 1000 > 50000) ++p->over_50ms;
        p->longest_cpu = std::max(p->longest_cpu, cpu_now - p->last_cpu);
        p->last = now;
        p->last_cpu = cpu_now;
        return G_SOURCE_CONTINUE;
      },
      &probe, nullptr);

  const int64_t start = g_get_monotonic_time();
  int64_t last_thumbnail = 0, complete = 0;
  int imported = 0;
  size_t failed = 0;
  {
    auto batch = BatchImport::create({FileImportJob::create(Gio::File::create_for_path(input), true)}, "bench");
    batch->signal_imported().connect([&](const std::shared_ptr<MediaSource>&, const PixbufPtr&, int) {
      ++imported;
      last_thumbnail = g_get_monotonic_time();
    });
    batch->signal_import_complete().connect(
        [&](const std::shared_ptr<ImportManifest>& manifest, const std::shared_ptr<BatchImportRoll>&) {
          complete = g_get_monotonic_time();
          failed = manifest->all.size() - manifest->success.size();
          g_main_loop_quit(loop);
        });
    batch->schedule();
  }
  g_main_loop_run(loop);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // "setup": from main to the batch's start (the library's database made, the units loaded); what the
  // whole process takes beyond setup and "complete" is the process's own start and end.
  std::printf(
      "complete %.3f last-thumbnail %.3f setup %.3f stall-ms %.1f stall-cpu-ms %.1f stalls-over-50ms %d peak-kib %ld "
      "imported %d failed %zu events %d\n",
      (complete - start) / 1e6, (last_thumbnail - start) / 1e6, (start - entered) / 1e6, probe.longest / 1e3,
      probe.longest_cpu / 1e3, probe.over_50ms, usage.ru_maxrss, imported, failed, Event::global()->get_count());
  std::fflush(stdout);
  // Nothing of the process is needed any more: skip the teardown of its globals and pools.
  std::_Exit(failed == 0 ? 0 : 1);
}

double field(const std::string& output, const std::string& name) {
  size_t at = output.find(name + " ");
  if (at == std::string::npos) throw std::runtime_error("no " + name + " in: " + output);
  return std::stod(output.substr(at + name.size() + 1));
}

}  // namespace

// The peer's side: the script, then the largest of its processes.
int peer(const std::vector<std::string>& argv) {
  Bench::time_process(argv);
  std::printf("peak-kib %ld\n", children_peak_kib());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--ours")) return ours(argv[2], argv[3]);
  if (argc > 2 && !std::strcmp(argv[1], "--peer")) return peer(std::vector<std::string>(argv + 2, argv + argc));
  return Bench::run_guarded("photos-import-bench", [&] {
    int count = 2000, days = 30, pairs = 2;
    std::string size = "3000x2000";
    std::string cache = std::string(g_get_user_cache_dir()) + "/halcyra-bench/import";
    for (int i = 1; i + 1 < argc; i += 2) {
      std::string option = argv[i];
      if (option == "--count") count = std::atoi(argv[i + 1]);
      else if (option == "--days") days = std::atoi(argv[i + 1]);
      else if (option == "--pairs") pairs = std::atoi(argv[i + 1]);
      else if (option == "--size")
        size = argv[i + 1];
      else if (option == "--cache") cache = argv[i + 1];
      else throw std::invalid_argument("unknown option " + option);
    }
    Gio::init();
    prepare_inputs(cache, count, days, size);
    const std::string input = input_of(cache, count, days, size);
    const std::string self = g_file_read_link("/proc/self/exe", nullptr);
    // Beside the input, so both sides copy within one disk.
    const std::string work = cache + "/work";
    const int workers = Workers::thread_per_cpu_minus_one();
    const std::vector<std::string> env{"GSETTINGS_BACKEND=memory", std::string("GSETTINGS_SCHEMA_DIR=") + HALCYRA_SCHEMA_DIR,
                                       "HALCYRA_PHOTOS_LOG_FILE=:console:", "G_MESSAGES_DEBUG="};
    auto clean = [&] {
      std::string remove = "rm -rf '" + work + "'";
      if (std::system(remove.c_str()) != 0) throw std::runtime_error("cannot remove " + work);
    };

    long ours_peak = 0, peer_peak = 0;
    std::vector<double> complete_times, thumbnail_times, setup_times, stalls, cpu_stalls;
    std::string stalls_by_run;
    const std::string out = cache + "/output";
    Bench::Pair pair = Bench::interleave(
        pairs,
        [&] {
          clean();
          g_mkdir_with_parents(work.c_str(), 0700);
          double seconds = run_to({self, "--ours", input, work}, out, env);
          const std::string output = read_file(out);
          ours_peak = std::max(ours_peak, static_cast<long>(field(output, "peak-kib")));
          complete_times.push_back(field(output, "complete"));
          thumbnail_times.push_back(field(output, "last-thumbnail"));
          setup_times.push_back(field(output, "setup"));
          stalls.push_back(field(output, "stall-ms"));
          cpu_stalls.push_back(field(output, "stall-cpu-ms"));
          stalls_by_run += Halcyra::format("%s%.0f ms (%d over 50 ms)", stalls_by_run.empty() ? "" : ", ",
                                           stalls.back(), static_cast<int>(field(output, "stalls-over-50ms")));
          std::fprintf(stderr, "ours: %s", output.c_str());
          clean();
          return seconds;
        },
        [&] {
          clean();
          double seconds = run_to({self, "--peer", "sh", LOWER_BOUND_SCRIPT, input, work + "/library",
                                   work + "/thumbnails", std::to_string(workers)},
                                  out);
          peer_peak = std::max(peer_peak, static_cast<long>(field(read_file(out), "peak-kib")));
          clean();
          return seconds;
        });
    Bench::Stats thumbnails = Bench::stats(thumbnail_times);
    double stall = 0, cpu_stall = 0;
    for (double s : stalls) stall = std::max(stall, s);
    for (double s : cpu_stalls) cpu_stall = std::max(cpu_stall, s);
    Bench::report(
        {"copy-mode import of a folder until \"import-complete\", " + std::to_string(workers) + " workers",
         std::to_string(count) + " JPEGs of " + size + " with EXIF dates over " + std::to_string(days) +
             " days",
         "whole-process", pair.ours, "exiftool dated copy + md5sum + vipsthumbnail 360/128, in parallel",
         pair.peer,
         Halcyra::format("inside ours (medians): setup %.2f s, then \"import-complete\" at %.2f s, last "
                         "thumbnail shown at %.2f s; "
                         "longest main-loop stall %.0f ms (of the main thread's own time %.0f ms), by run %s; "
                         "peak RSS ours %ld MiB, tools %ld MiB per process",
                         Bench::stats(setup_times).median, Bench::stats(complete_times).median,
                         thumbnails.median, stall, cpu_stall, stalls_by_run.c_str(), ours_peak / 1024,
                         peer_peak / 1024)});
  });
}
