// Applies all seven colour adjustments to a 24-megapixel image and, when the vips command-line tools are
// installed, times vips doing a comparable lookup and recombination on the same image.
//
//   photos-imaging-bench [--runs N] [--width W] [--height H] [--no-vips]
//
// Our transformer runs on one thread; vips is timed on one thread and with its default thread count.
// Each vips step is a separate command that reads and writes a file, so a plain copy of the image is
// timed too as the share of that cost that is start-up and input/output rather than pixel work.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/printf.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/imaging/rgb-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A photo-like test image: smooth gradients with some texture, every level present.
GdkPixbuf* make_image(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guint32 state = 12345;
  for (int y = 0; y < height; ++y) {
    guchar* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 3) {
      state = state * 1664525u + 1013904223u;
      int noise = static_cast<int>((state >> 24) & 31) - 16;
      p[0] = static_cast<guchar>(std::clamp(x * 255 / width + noise, 0, 255));
      p[1] = static_cast<guchar>(std::clamp(y * 255 / height + noise, 0, 255));
      p[2] = static_cast<guchar>(std::clamp(((x + y) / 16) % 256 + noise / 2, 0, 255));
    }
  }
  return pixbuf;
}

bool write_ppm(GdkPixbuf* pixbuf, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    std::fwrite(pixels + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf), 1, static_cast<size_t>(width) * 3, f);
  return std::fclose(f) == 0;
}

// Runs one command line; returns its wall time in seconds, or a negative value on failure.
double run_timed(const std::string& command, const char* concurrency) {
  std::string line = std::string("VIPS_CONCURRENCY=") + concurrency + " " + command + " >/dev/null 2>&1";
  auto start = Clock::now();
  int status = std::system(line.c_str());
  double elapsed = seconds_since(start);
  return status == 0 ? elapsed : -1.0;
}

std::shared_ptr<PixelTransformationBundle> all_seven() {
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->set(ExpansionTransformation::create_from_extrema(12, 235));
  bundle->set(ShadowDetailTransformation::create(9.5f));
  bundle->set(HighlightDetailTransformation::create(-7.0f));
  bundle->set(TemperatureTransformation::create(3.0f));
  bundle->set(TintTransformation::create(-2.0f));
  bundle->set(SaturationTransformation::create(4.0f));
  bundle->set(ExposureTransformation::create(2.5f));
  return bundle;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3, width = 6000, height = 4000;
  bool with_vips = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
      width = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--height") && i + 1 < argc)
      height = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-vips"))
      with_vips = false;
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--width W] [--height H] [--no-vips]\n", argv[0]);
      return 2;
    }
  }
  GdkPixbuf* source = make_image(width, height);
  if (!source) {
    std::fprintf(stderr, "cannot allocate a %dx%d image\n", width, height);
    return 1;
  }
  double megapixels = static_cast<double>(width) * height / 1e6;
  std::printf("image: %dx%d (%.1f MP), %d runs, best run reported\n", width, height, megapixels, runs);

  auto bundle = all_seven();
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    GdkPixbuf* work = gdk_pixbuf_copy(source);
    auto transformer = bundle->generate_transformer();
    auto start = Clock::now();
    transformer->transform_pixbuf(work);
    best = std::min(best, seconds_since(start));
    g_object_unref(work);
  }
  std::printf("halcyra transformer, 7 adjustments, 1 thread: %8.1f ms  (%.1f MP/s)\n", best * 1e3,
              megapixels / best);

  if (with_vips && !g_find_program_in_path("vips")) {
    std::printf("vips not found: install libvips-tools for the comparison\n");
    with_vips = false;
  }
  if (with_vips) {
    GError* error = nullptr;
    char* dir_name = g_dir_make_tmp("imaging-bench-XXXXXX", &error);
    if (!dir_name) {
      std::fprintf(stderr, "no temp folder: %s\n", error->message);
      return 1;
    }
    std::string dir = dir_name;
    g_free(dir_name);
    if (!write_ppm(source, dir + "/in.ppm")) return 1;

    // The same work in vips terms: one lookup table on every channel (the three tone tables in one),
    // then the 3 x 3 colour matrix, then its offsets, then back to bytes.
    auto optimized = bundle->generate_transformer()->get_optimized_transformations();
    const auto& matrix = static_cast<const RGBTransformation&>(*optimized.back()).get_matrix();
    FILE* mat = std::fopen((dir + "/recomb.mat").c_str(), "w");
    std::fprintf(mat, "3 3\n");
    for (int row = 0; row < 3; ++row)
      std::fprintf(mat, "%g %g %g\n", matrix[row * 4], matrix[row * 4 + 1], matrix[row * 4 + 2]);
    std::fclose(mat);
    FILE* lut = std::fopen((dir + "/lut.pgm").c_str(), "wb");
    std::fprintf(lut, "P5\n256 1\n255\n");
    for (int level = 0; level < 256; ++level) {
      HSVAnalyticPixel p{0, 0, level * ImagingDetail::kByteScale};
      for (size_t i = 0; i + 1 < optimized.size(); ++i) p = optimized[i]->transform_pixel_hsv(p);
      std::fputc(static_cast<int>(255.0 * p.value), lut);
    }
    std::fclose(lut);
    std::string offsets = Halcyra::format("\"%g %g %g\"", matrix[3] * 255.0, matrix[7] * 255.0, matrix[11] * 255.0);

    auto path = [&dir](const char* name) { return "'" + dir + "/" + name + "'"; };
    if (run_timed("vips copy " + path("in.ppm") + " " + path("in.v"), "1") < 0 ||
        run_timed("vips copy " + path("lut.pgm") + " " + path("lut.v"), "1") < 0) {
      std::fprintf(stderr, "vips could not read the test image\n");
      return 1;
    }
    const std::string steps[] = {
        "vips maplut " + path("in.v") + " " + path("t1.v") + " " + path("lut.v"),
        "vips recomb " + path("t1.v") + " " + path("t2.v") + " " + path("recomb.mat"),
        "vips linear " + path("t2.v") + " " + path("t3.v") + " \"1 1 1\" " + offsets,
        "vips cast " + path("t3.v") + " " + path("out.v") + " uchar",
    };
    const std::string copy = "vips copy " + path("in.v") + " " + path("copy.v");
    for (const char* threads : {"1", "0"}) {
      double total = 0, copy_best = 1e9;
      std::string per_step;
      for (const std::string& step : steps) {
        double step_best = 1e9;
        for (int r = 0; r < runs; ++r) {
          double t = run_timed(step, threads);
          if (t < 0) {
            std::fprintf(stderr, "vips failed: %s\n", step.c_str());
            return 1;
          }
          step_best = std::min(step_best, t);
        }
        total += step_best;
        per_step += Halcyra::format(" %.0f", step_best * 1e3);
      }
      for (int r = 0; r < runs; ++r) copy_best = std::min(copy_best, run_timed(copy, threads));
      const char* label = threads[0] == '1' ? "1 thread " : "all threads";
      std::printf("vips maplut+recomb+linear+cast, %s: %8.1f ms  (steps ms:%s; a plain copy: %.0f ms)\n", label,
                  total * 1e3, per_step.c_str(), copy_best * 1e3);
      std::printf("  ratio halcyra / vips (%s): %.2f; without vips' 4 x copy cost: %.2f\n", label, best / total,
                  best / std::max(total - 4 * copy_best, 1e-3));
    }
    for (const char* name : {"in.ppm", "in.v", "lut.pgm", "lut.v", "recomb.mat", "t1.v", "t2.v", "t3.v", "out.v", "copy.v"})
      g_remove((dir + "/" + name).c_str());
    g_rmdir(dir.c_str());
  }
  g_object_unref(source);
  return 0;
}
