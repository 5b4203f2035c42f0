// The adjust tool's repaint while a slider is dragged, with all seven adjustments set, on a 24 MP
// photo shown at 1920 x 1080, beside libvips applying the same kind of work to the same screen-sized
// picture: one colour matrix (vips recomb) and one tone table (vips maplut).
//
// Ours: in the real photo page and the real tool; a frame is one slider step turned into its command,
// the preview recomputed from the tool's float copy, the histogram redone and the page drawn. The
// peer: the matrix and table the tool's own transformations make (sampled from them), applied by the
// vips command-line tools to a stack of FRAMES copies of the picture, so that the cost of starting
// the two processes is shared by the frames; its time per frame is the whole run over FRAMES.
//   photos-editing-adjust-bench [FRAMES [PAIRS]]   frames per run (default 60), runs of each (default 5)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "photos/core/view-collection.h"
#include "photos/editing/adjust-tool.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"
#include "photos/main/app-dirs.h"
#include "photos/media/photo-view.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "photos/pages/photo/tests/photo-page-window.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/threads/manual-clock.h"

namespace {

namespace Bench = Halcyra::Bench;

// Runs the main loop until `done`, or false after `timeout_ms`.
bool run_until(const std::function<bool()>& done, unsigned timeout_ms = 20000) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, false);
    if (!done()) g_usleep(1000);
  }
  return true;
}

void drain_main_loop() {
  while (g_main_context_iteration(nullptr, false)) {
  }
}

// 24 MP at 16:9, so that the photo at screen size fills 1920 x 1080.
constexpr int WIDTH = 6528, HEIGHT = 3672;
constexpr int SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1080;

// A camera-like picture: gradients with grain, so that no level is empty.
void write_photo(const std::string& path) {
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, WIDTH, HEIGHT));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  std::mt19937 random(7);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      guchar* p = pixels + size_t(y) * stride + x * 3;
      const int grain = int(random() % 24) - 12;
      p[0] = guchar(std::clamp(20 + 200 * x / WIDTH + grain, 0, 255));
      p[1] = guchar(std::clamp(30 + 190 * y / HEIGHT + grain, 0, 255));
      p[2] = guchar(std::clamp(140 - 100 * x / WIDTH + 60 * y / HEIGHT + grain, 0, 255));
    }
  gdk_pixbuf_save(pixbuf.get(), path.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
}

PixelTransformationBundle all_seven() {
  PixelTransformationBundle bundle;
  bundle.set(ExpansionTransformation::create_from_extrema(12, 240));
  bundle.set(ShadowDetailTransformation::create(9));
  bundle.set(HighlightDetailTransformation::create(-7));
  bundle.set(TemperatureTransformation::create(5));
  bundle.set(TintTransformation::create(-3));
  bundle.set(SaturationTransformation::create(6));
  bundle.set(ExposureTransformation::create(4));
  return bundle;
}

// The peer's inputs: the tone table from a grey ramp through the tone steps, the matrix from the unit
// colours through the colour steps.
void write_vips_inputs(const std::string& dir, const PixelTransformationBundle& bundle) {
  auto tone = std::make_shared<PixelTransformer>();
  auto colour = std::make_shared<PixelTransformer>();
  for (const auto& t : bundle.get_transformations()) {
    const auto type = t->get_transformation_type();
    (type == PixelTransformationType::TONE_EXPANSION || type == PixelTransformationType::SHADOWS ||
             type == PixelTransformationType::HIGHLIGHTS
         ? tone
         : colour)
        ->attach_transformation(t);
  }
  PixbufPtr ramp = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 256, 1));
  for (int i = 0; i < 256; ++i) {
    guchar* p = gdk_pixbuf_get_pixels(ramp.get()) + i * 3;
    p[0] = p[1] = p[2] = guchar(i);
  }
  tone->transform_pixbuf(ramp.get());
  // Fixed decimals: the matrix reader does not take a file of bare integers for a matrix.
  std::ofstream lut(dir + "/lut.mat");
  lut << std::fixed << std::setprecision(6) << "256 1\n";
  for (int i = 0; i < 256; ++i)
    lut << double(gdk_pixbuf_get_pixels(ramp.get())[i * 3]) << (i < 255 ? " " : "\n");
  lut.close();

  const std::vector<float> units = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  PixbufPtr basis = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 3, 1));
  colour->transform_from_fp(units, basis.get());
  const guchar* b = gdk_pixbuf_get_pixels(basis.get());
  std::ofstream matrix(dir + "/matrix.mat");
  matrix << std::fixed << std::setprecision(6) << "3 3\n";
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      matrix << b[column * 3 + row] / 255.0 << (column < 2 ? " " : "\n");
}

void run(int frames, int pairs) {
  const std::string dir = Glib::build_filename(g_get_tmp_dir(), "adjust-bench-" + std::to_string(getpid()));
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::printf("making a %d x %d photo ...\n", WIDTH, HEIGHT);
  std::fflush(stdout);
  const std::string path = dir + "/photo.jpg";
  write_photo(path);

  // The program's folders as installed, with its icons (the histogram's nub).
  g_mkdir_with_parents((dir + "/bin").c_str(), 0700);
  if (symlink(PHOTOS_ICONS_DIR, (dir + "/bin/icons").c_str()) != 0)
    throw std::runtime_error("no icons folder");
  AppDirs::init(dir + "/bin/halcyra-photos");
  Slideshow::init();
  PhotoPageTest::Library library(dir);
  auto photo = library.record(path, Dimensions(WIDTH, HEIGHT));
  auto controller = std::make_shared<ViewCollection>("controller");
  controller->add(std::make_shared<PhotoView>(photo));
  auto clock = std::make_shared<ManualClock>();
  EditingTools::AdjustTool::set_clock(clock);

  auto page = std::make_unique<PhotoPageTest::ViewPage>(library.sources);
  auto window = std::make_unique<PhotoPageTest::HostWindow>(*page);
  window->show_all();
  window->set_current_page(*page);
  page->switched_to();
  run_until([&] { return bool(page->canvas.get_window()); });
  const int toolbar = page->get_toolbar()->get_allocated_height();
  window->resize(SCREEN_WIDTH, SCREEN_HEIGHT + toolbar);
  if (!run_until([&] { return page->viewport.get_allocated_width() == SCREEN_WIDTH; }, 60000))
    throw std::runtime_error("the window did not reach the screen size");
  page->display_copy_of(controller, photo);
  if (!run_until(
          [&] {
            auto ready = page->get_cache()->get_ready_pixbuf(*photo);
            return ready && page->get_unscaled_pixbuf().get() == ready.get();
          },
          120000))
    throw std::runtime_error("the photo was not shown");

  page->get_tool_button(EditingHostPage::Tool::ADJUST).set_active(true);
  auto tool = std::dynamic_pointer_cast<EditingTools::AdjustTool>(page->get_current_tool());
  if (!tool) throw std::runtime_error("the adjust tool did not start");
  const PixelTransformationBundle bundle = all_seven();
  tool->set_adjustments(bundle);
  PixbufPtr preview = tool->get_draw_pixbuf();
  const int pw = gdk_pixbuf_get_width(preview.get()), ph = gdk_pixbuf_get_height(preview.get());
  std::printf("preview %d x %d\n", pw, ph);

  // The picture the tool starts from, for the peer.
  const std::string screen_png = dir + "/screen.png";
  gdk_pixbuf_save(page->get_scaled_pixbuf().get(), screen_png.c_str(), "png", nullptr, nullptr);
  write_vips_inputs(dir, bundle);
  const std::string v = dir + "/";
  Bench::time_process({"vips", "copy", screen_png, v + "screen.v"});
  Bench::time_process({"vips", "replicate", v + "screen.v", v + "stack.v", "1", std::to_string(frames)});
  Bench::time_process({"vips", "matrixload", v + "lut.mat", v + "lutd.v"});
  Bench::time_process({"vips", "cast", v + "lutd.v", v + "lut.v", "uchar"});
  // Through its own image form: recomb's reader of matrix text refuses some files matrixload takes.
  Bench::time_process({"vips", "matrixload", v + "matrix.mat", v + "matrix.v"});

  Gtk::Scale& slider = tool->get_adjust_window()->sliders[int(EditingTools::AdjustTool::Slider::EXPOSURE)];
  int step = 0;
  auto ours = [&] {
    return Bench::time_call([&] {
             for (int i = 0; i < frames; ++i) {
               slider.set_value(step++ % 2 ? 4 : 5);
               clock->advance(EditingTools::AdjustTool::SLIDER_DELAY_MSEC);
             }
           }) /
           frames;
  };
  auto peer = [&] {
    return (Bench::time_process({"vips", "recomb", v + "stack.v", v + "mixed.v", v + "matrix.v"}) +
            Bench::time_process({"vips", "maplut", v + "mixed.v", v + "out.v", v + "lut.v"})) /
           frames;
  };
  ours();  // warm the caches
  const Bench::Pair pair = Bench::interleave(pairs, ours, peer);
  char note[256];
  std::snprintf(note, sizeof note,
                "seconds per frame; ours %.1f fps, vips %.1f fps (medians); vips over a %d-frame stack",
                1.0 / pair.ours.median, 1.0 / pair.peer.median, frames);
  Bench::report({"adjust tool repaint while a slider moves, all seven adjustments",
                 "24 MP photo shown at " + std::to_string(pw) + " x " + std::to_string(ph), "in-process",
                 pair.ours, "vips recomb + maplut", pair.peer, note});

  page->get_tool_button(EditingHostPage::Tool::ADJUST).set_active(false);
  window.reset();
  page.reset();
  EditingTools::AdjustTool::set_clock({});
  EditingHostPage::terminate();
  drain_main_loop();
  Slideshow::terminate();
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The window must fit the screen's full-HD size, larger than the default session's screen.
  g_setenv("GSETTINGS_SCHEMA_DIR", PHOTOS_SCHEMA_DIR, false);
  g_setenv("GSETTINGS_BACKEND", "memory", false);
  if (!g_getenv("DISPLAY") && !g_getenv("ADJUST_BENCH_INSIDE")) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 2560x1600x24 -nolisten tcp")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    g_setenv("ADJUST_BENCH_INSIDE", "1", true);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  if (auto failed = Bench::restart_in_session(argv, {})) return *failed;
  const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  return Bench::run_guarded("photos-editing-adjust-bench", [&] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    run(frames, pairs);
  });
}
