// Photo imaging beside vips, like for like: every row runs both sides as whole processes from a file to
// files on a 24-megapixel image.
//   photos-imaging-bench [--pairs N] [--width W] [--height H]
//     - the seven colour adjustments, PPM to PPM: ours in one process; vips as its chain of maplut,
//       recomb, linear and cast (the same lookup and matrix), one command each, through .v files;
//     - two thumbnail sizes (1024 and 360 pixels on the long side, JPEG quality 90) from a JPEG: ours
//       decodes once and scales twice; vipsthumbnail (which shrinks while decoding) and vips resize
//       (which decodes the whole image, as ours does) run once per size.
//   photos-imaging-bench --adjust IN OUT           our side of the first row
//   photos-imaging-bench --thumbnails IN OUT1 OUT2 our side of the second row
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/imaging/rgb-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/scaling.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"

namespace {

namespace Bench = Halcyra::Bench;
constexpr int kLarge = 1024, kSmall = 360;

// A photo-like test image: smooth gradients with some texture, every level present.
GdkPixbuf* make_image(int width, int height) {
  // Made without alpha, so the loops here and in write_ppm can count on three bytes per pixel.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // The fixed seed gives the same picture on every run, so timings of different runs compare the
  // same work.
  guint32 state = 12345;
  for (int y = 0; y < height; ++y) {
    guchar* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 3) {
      // Unsigned 32-bit arithmetic wraps around, which the generator relies on.
      state = state * 1664525u + 1013904223u;
      // Five of the top eight bits give 0 to 31, shifted to -16 to 15. The same noise goes into
      // all three channels.
      int noise = static_cast<int>((state >> 24) & 31) - 16;
      // Red rises from left to right and green from top to bottom. At x = 3000 of 6000 the base is
      // 127, so the noise makes it 111 to 142; near the borders the clamp stops it from wrapping
      // round in the byte.
      p[0] = static_cast<guchar>(std::clamp(x * 255 / width + noise, 0, 255));
      p[1] = static_cast<guchar>(std::clamp(y * 255 / height + noise, 0, 255));
      // Blue climbs one level every 16 pixels along the diagonal and starts again at 0 after 4096.
      // It takes half the noise, -8 to 7.
      p[2] = static_cast<guchar>(std::clamp(((x + y) / 16) % 256 + noise / 2, 0, 255));
    }
  }
  return pixbuf;
}

// Expects three channels of eight bits, since each row is written as width * 3 bytes. Rows go out
// one at a time because the pixbuf may pad them up to its rowstride, and a PPM has no padding.
bool write_ppm(GdkPixbuf* pixbuf, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    std::fwrite(pixels + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf), 1,
                static_cast<size_t>(width) * 3, f);
  return std::fclose(f) == 0;
}

// Both sides of the first comparison draw on this one bundle: adjust() applies it, and main()
// turns it into a table and a matrix for vips. A value changed here therefore changes for both.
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

// Runs in a child process started by main(), and its return value becomes the exit status. The
// image is transformed in place and then written.
int adjust(const char* in, const char* out) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(in, &error);
  if (!image) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  all_seven()->generate_transformer()->transform_pixbuf(image);
  const bool written = write_ppm(image, out);
  g_object_unref(image);
  return written ? 0 : 1;
}

// Also the body of a child process. The image is decoded once, outside the loop, and each size is
// scaled from the full picture, not from the other thumbnail.
int thumbnails(const char* in, const char* large, const char* small) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(in, &error);
  if (!image) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  for (auto [size, out] : {std::pair{kLarge, large}, std::pair{kSmall, small}}) {
    PixbufPtr scaled =
        Scaling::for_best_fit(size, false).perform_on_pixbuf(image, GDK_INTERP_BILINEAR, false);
    // A failed scale leaves error null, hence the fallback text below. The first failure returns
    // at once, so error is still null whenever a save begins.
    if (!scaled || !gdk_pixbuf_save(scaled.get(), out, "jpeg", &error, "quality", "90", nullptr)) {
      std::fprintf(stderr, "%s\n", error ? error->message : "cannot scale");
      g_object_unref(image);
      return 1;
    }
  }
  g_object_unref(image);
  return 0;
}

// The seconds of `commands` run one after the other.
double run_all(const std::vector<std::vector<std::string>>& commands) {
  double total = 0;
  // VIPS_CONCURRENCY=1 holds vips to one worker thread. It is set for our own commands too.
  for (const auto& argv : commands) total += Bench::time_process(argv, {{}, {}, {}, {"VIPS_CONCURRENCY=1"}});
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  // These two modes are how the benchmark calls itself for the timed work; they must be handled
  // before the options, which would reject them.
  if (argc == 4 && !std::strcmp(argv[1], "--adjust")) return adjust(argv[2], argv[3]);
  if (argc == 5 && !std::strcmp(argv[1], "--thumbnails")) return thumbnails(argv[2], argv[3], argv[4]);
  int pairs = 5, width = 6000, height = 4000;
  // An option without a value after it falls through to the usage text and status 2. Values below
  // 1, and text that is no number, become 1.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pairs") && i + 1 < argc)
      pairs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
      width = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--height") && i + 1 < argc)
      height = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: %s [--pairs N] [--width W] [--height H]\n", argv[0]);
      return 2;
    }
  }
  GdkPixbuf* source = make_image(width, height);
  char* dir_name = g_dir_make_tmp("imaging-bench-XXXXXX", nullptr);
  if (!source || !dir_name) {
    std::fprintf(stderr, "cannot make the %dx%d test image\n", width, height);
    return 1;
  }
  const std::string dir = dir_name;
  g_free(dir_name);
  auto file = [&dir](const char* name) { return dir + "/" + name; };
  // The child processes need a path that can be started from anywhere, and argv[0] may be just a
  // name found through PATH. It serves only when the link cannot be read.
  char* self_link = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = self_link ? self_link : argv[0];
  g_free(self_link);
  const std::string size = Halcyra::format("%dx%d (%.0f MP)", width, height, width * height / 1e6);

  int status = 0;
  try {
    GError* error = nullptr;
    if (!write_ppm(source, file("in.ppm")) ||
        !gdk_pixbuf_save(source, file("in.jpg").c_str(), "jpeg", &error, "quality", "90", nullptr))
      throw std::runtime_error("cannot write the test images");

    // vips' side of the adjustments: the three tone tables as one lookup, then the colour matrix and
    // its offsets, as our transformer composes them.
    auto optimized = all_seven()->generate_transformer()->get_optimized_transformations();
    // The cast relies on the colour matrix being the last optimized transformation. Each row holds
    // four numbers, three factors and then an offset, so the offsets sit at 3, 7 and 11. The .mat
    // file takes the factors and the linear command takes the offsets.
    const auto& matrix = static_cast<const RGBTransformation&>(*optimized.back()).get_matrix();
    FILE* mat = std::fopen(file("recomb.mat").c_str(), "w");
    std::fprintf(mat, "3 3\n");
    for (int row = 0; row < 3; ++row)
      std::fprintf(mat, "%g %g %g\n", matrix[row * 4], matrix[row * 4 + 1], matrix[row * 4 + 2]);
    std::fclose(mat);
    FILE* lut = std::fopen(file("lut.pgm").c_str(), "wb");
    std::fprintf(lut, "P5\n256 1\n255\n");
    for (int level = 0; level < 256; ++level) {
      // A grey pixel of each level is sent through all transformations but the last, which leaves
      // the tone curve as a table of 256 entries.
      HSVAnalyticPixel p{0, 0, level * ImagingDetail::kByteScale};
      for (size_t i = 0; i + 1 < optimized.size(); ++i) p = optimized[i]->transform_pixel_hsv(p);
      // The cast cuts off the fraction: a value of 0.5 is 127.5 and is stored as 127.
      std::fputc(static_cast<int>(255.0 * p.value), lut);
    }
    std::fclose(lut);
    // Converting the table happens once, before the measured rounds, and its time is dropped.
    run_all({{"vips", "copy", file("lut.pgm"), file("lut.v")}});
    // Each command reads the file the one before it wrote, so the order is fixed. Offsets are
    // multiplied by 255 because our matrix works on levels from 0 to 1 and vips on bytes: 0.02
    // becomes 5.1. The final cast brings the result back to bytes.
    const std::vector<std::vector<std::string>> vips_adjust = {
        {"vips", "maplut", file("in.ppm"), file("t1.v"), file("lut.v")},
        {"vips", "recomb", file("t1.v"), file("t2.v"), file("recomb.mat")},
        {"vips", "linear", file("t2.v"), file("t3.v"), "1 1 1",
         Halcyra::format("%g %g %g", matrix[3] * 255.0, matrix[7] * 255.0, matrix[11] * 255.0)},
        {"vips", "cast", file("t3.v"), file("vips-out.ppm"), "uchar"},
    };
    // Both callbacks return seconds for whole processes, so start-up, reading and writing count on
    // either side.
    Bench::Pair adjust_pair = Bench::interleave(
        pairs,
        [&] {
          return run_all({{self, "--adjust", file("in.ppm"), file("out.ppm")}});
        },
        [&] { return run_all(vips_adjust); });
    Bench::report({"seven colour adjustments, file to file", size + " PPM", "whole-process", adjust_pair.ours,
                   "vips maplut+recomb+linear+cast", adjust_pair.peer,
                   "one thread each; vips needs four commands with .v files between them"});

    // Shared by the next two comparisons, which measure it afresh against each vips tool.
    const auto ours_thumbnails = [&] {
      return run_all({{self, "--thumbnails", file("in.jpg"), file("large.jpg"), file("small.jpg")}});
    };
    const std::string large = std::to_string(kLarge), small = std::to_string(kSmall);
    Bench::Pair thumbnail_pair = Bench::interleave(pairs, ours_thumbnails, [&] {
      return run_all({{"vipsthumbnail", file("in.jpg"), "-s", large, "-o", file("vt-large.jpg[Q=90]")},
                      {"vipsthumbnail", file("in.jpg"), "-s", small, "-o", file("vt-small.jpg[Q=90]")}});
    });
    Bench::report(
        {"thumbnails of two sizes (" + large + ", " + small + ")", size + " JPEG", "whole-process",
         thumbnail_pair.ours, "vipsthumbnail", thumbnail_pair.peer,
         "ours decodes the whole image once; vipsthumbnail runs per size and shrinks while decoding"});
    // vips resize wants a factor, not a size. For 6000 x 4000 the longer side gives 1024 / 6000 =
    // 0.170667 and 360 / 6000 = 0.06.
    const double scale_large = static_cast<double>(kLarge) / std::max(width, height);
    const double scale_small = static_cast<double>(kSmall) / std::max(width, height);
    Bench::Pair resize_pair = Bench::interleave(pairs, ours_thumbnails, [&] {
      return run_all(
          {{"vips", "resize", file("in.jpg"), file("vr-large.jpg[Q=90]"), std::to_string(scale_large)},
           {"vips", "resize", file("in.jpg"), file("vr-small.jpg[Q=90]"), std::to_string(scale_small)}});
    });
    Bench::report({"thumbnails of two sizes (" + large + ", " + small + ")", size + " JPEG", "whole-process",
                   resize_pair.ours, "vips resize", resize_pair.peer,
                   "both decode the whole image; vips runs once per size"});
  } catch (const std::exception& e) {
    // A failure only sets the status, so the clean-up below still runs.
    std::fprintf(stderr, "photos-imaging-bench: %s\n", e.what());
    status = 1;
  }
  // Files that were never made are simply not removed. g_rmdir deletes only an empty directory, so
  // any new temporary file has to be added to this list.
  for (const char* name :
       {"in.ppm", "in.jpg", "lut.pgm", "lut.v", "recomb.mat", "t1.v", "t2.v", "t3.v", "vips-out.ppm",
        "out.ppm", "large.jpg", "small.jpg", "vt-large.jpg", "vt-small.jpg", "vr-large.jpg", "vr-small.jpg"})
    g_remove(file(name).c_str());
  g_rmdir(dir.c_str());
  g_object_unref(source);
  return status;
}
