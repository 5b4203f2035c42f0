// Thumbnails of a library's worth of camera pictures beside vipsthumbnail, both as whole processes.
//   photos-thumbnail-bench [--count N] [--pairs P] [--workers W] [--cache DIR] [--large-png S]
// N 24-megapixel JPEGs (default 1000) are made once with ImageMagick in DIR (default the user's cache
// folder, "halcyra-bench/thumbnails"): a few distinct pictures, each under many names, so the set
// costs little disk. Ours makes both sizes (360 and 128 on the long side, JPEG quality 90) of every
// file the way import does, in one process with W worker threads (default: one per processor);
// vipsthumbnail runs once per size through `xargs -P W`, single-threaded each, so both sides use the
// same parallelism. The two sides alternate P times (default 2); the peak resident size is that of
// our process and of the largest vipsthumbnail process (W of them run at once).
// With --large-png S, the input is instead one S×S PNG (20000 for the largest a library takes), made
// once row by row in DIR, on one worker each side: what counts there is the peak resident size.
//   photos-thumbnail-bench --ours LIST OUT W     our side: every path in LIST, thumbnails under OUT
#include <giomm/init.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format.h"
#include "photos/photo/thumbnail-cache.h"

namespace {

namespace Bench = Halcyra::Bench;
constexpr int kDistinct = 20;

struct Run {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs argv to its end; its wall time and the largest resident size among it and the children it
// waited for.
Run run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv[0] + std::string(" failed"));
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  return run;
}

void prepare_inputs(const std::string& cache, int count, std::vector<std::string>* paths) {
  g_mkdir_with_parents(cache.c_str(), 0700);
  std::vector<std::string> sources;
  for (int i = 0; i < kDistinct; i++) {
    std::string source = cache + "/source-" + std::to_string(i) + ".jpg";
    if (!g_file_test(source.c_str(), G_FILE_TEST_EXISTS)) {
      // Camera-like detail: a fractal landscape of colour, blurred a little, at quality 92.
      std::string partial = source + ".part.jpg";
      run_process({"convert", "-seed", std::to_string(1000 + i), "-size", "1500x1000", "plasma:fractal", "-resize",
                   "6000x4000!", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "92", partial});
      g_rename(partial.c_str(), source.c_str());
    }
    sources.push_back(source);
  }
  for (int i = 0; i < count; i++) {
    std::string path = cache + "/photo-" + std::to_string(i) + ".jpg";
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && link(sources[i % kDistinct].c_str(), path.c_str()) != 0)
      throw std::runtime_error("cannot link " + path);
    paths->push_back(path);
  }
}

// A PNG of width × height, written row by row (a smooth colour field with a little texture, so it
// compresses as a scan does not but stays of a reasonable size), unless it is there already.
void make_large_png(const std::string& path, int width, int height) {
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return;
  const std::string partial = path + ".part";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + partial);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot write " + partial);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(width) * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      row[size_t(x) * 3] = png_byte(x * 255 / width);
      row[size_t(x) * 3 + 1] = png_byte(y * 255 / height);
      row[size_t(x) * 3 + 2] = png_byte((x ^ y) & 0x3f);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  g_rename(partial.c_str(), path.c_str());
}

// Our side: the import's thumbnail generation and the cache's writer for every file.
int ours(const char* list, const std::string& out, int workers) {
  std::vector<std::string> paths;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  Gio::init();
  photos_init();
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; w++)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < paths.size();) {
        try {
          const PhotoFileFormat format =
              g_str_has_suffix(paths[i].c_str(), ".png") ? PhotoFileFormat::PNG : PhotoFileFormat::JFIF;
          auto reader = photo_file_format_create_reader(format, paths[i]);
          auto detected = reader->read_metadata();
          Orientation orientation = detected ? detected->get_orientation() : Orientation::TOP_LEFT;
          int width = 0, height = 0;
          gdk_pixbuf_get_file_info(paths[i].c_str(), &width, &height);
          Thumbnails pair;
          ThumbnailCache::generate_for_photo(pair, *reader, orientation, Dimensions(width, height));
          std::string name = "thumb" + std::to_string(i) + ".jpg";
          for (int size : {360, 128}) {
            PixbufPtr thumbnail = pair.get(static_cast<ThumbnailCacheSize>(size));
            photo_file_format_create_writer(PhotoFileFormat::JFIF, out + "/" + std::to_string(size) + "/" + name)
                ->write(thumbnail.get(), JpegQuality::HIGH);
          }
        } catch (const Glib::Error& error) {
          std::fprintf(stderr, "%s: %s\n", paths[i].c_str(), error.what().c_str());
          failed = true;
        }
      }
    });
  for (auto& t : threads) t.join();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "--ours")) return ours(argv[2], argv[3], std::atoi(argv[4]));
  return Bench::run_guarded("photos-thumbnail-bench", [&] {
    int count = 1000, pairs = 2, workers = static_cast<int>(std::thread::hardware_concurrency());
    int large_png = 0;
    std::string cache = std::string(g_get_user_cache_dir()) + "/halcyra-bench/thumbnails";
    for (int i = 1; i + 1 < argc; i += 2) {
      std::string option = argv[i];
      if (option == "--count") count = std::atoi(argv[i + 1]);
      else if (option == "--large-png")
        large_png = std::atoi(argv[i + 1]);
      else if (option == "--pairs") pairs = std::atoi(argv[i + 1]);
      else if (option == "--workers") workers = std::atoi(argv[i + 1]);
      else if (option == "--cache") cache = argv[i + 1];
      else throw std::invalid_argument("unknown option " + option);
    }
    std::vector<std::string> paths;
    if (large_png > 0) {
      // One square PNG of that side instead, both sides on one worker.
      g_mkdir_with_parents(cache.c_str(), 0700);
      const std::string side = std::to_string(large_png);
      paths.push_back(cache + "/large-" + side + ".png");
      make_large_png(paths.back(), large_png, large_png);
      workers = 1;
    } else {
      prepare_inputs(cache, count, &paths);
    }

    char scratch_template[] = "/tmp/thumbnail-bench-XXXXXX";
    std::string scratch = g_mkdtemp(scratch_template);
    std::string list = scratch + "/list";
    {
      std::ofstream out(list);
      for (const auto& p : paths) out << p << "\n";
    }
    for (const char* dir : {"/ours/360", "/ours/128", "/vips/360", "/vips/128"})
      g_mkdir_with_parents((scratch + dir).c_str(), 0700);
    const std::string self = g_file_read_link("/proc/self/exe", nullptr);
    // Batches of files per vipsthumbnail, four per worker, so process starts do not dominate.
    const std::string batch = std::to_string(std::max<size_t>(1, paths.size() / (size_t(workers) * 4)));

    long ours_peak = 0, peer_peak = 0;
    Bench::Pair pair = Bench::interleave(
        pairs,
        [&] {
          Run run = run_process({self, "--ours", list, scratch + "/ours", std::to_string(workers)});
          ours_peak = std::max(ours_peak, run.peak_kib);
          return run.seconds;
        },
        [&] {
          double seconds = 0;
          for (const char* size : {"360", "128"}) {
            std::string command = "xargs -a '" + list + "' -P " + std::to_string(workers) + " -n " + batch +
                                  " vipsthumbnail -s " + size + " -o '" + scratch + "/vips/" + size +
                                  "/%s.jpg[Q=90]'";
            Run run = run_process({"sh", "-c", command}, {"VIPS_CONCURRENCY=1"});
            seconds += run.seconds;
            peer_peak = std::max(peer_peak, run.peak_kib);
          }
          return seconds;
        });
    const std::string input = large_png > 0
                                  ? "1 PNG of " + std::to_string(large_png) + "x" + std::to_string(large_png)
                                  : std::to_string(paths.size()) + " JPEGs of 6000x4000";
    Bench::report(
        {"thumbnails of 360 and 128 pixels, JPEG quality 90, " + std::to_string(workers) + " workers", input,
         "whole-process", pair.ours, "vipsthumbnail (xargs -P, once per size)", pair.peer,
         "peak RSS: ours " + std::to_string(ours_peak / 1024) + " MiB (one process), vipsthumbnail " +
             std::to_string(peer_peak / 1024) + " MiB per process, " + std::to_string(workers) + " at once"});
    std::string remove = "rm -rf '" + scratch + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", scratch.c_str());
  });
}
