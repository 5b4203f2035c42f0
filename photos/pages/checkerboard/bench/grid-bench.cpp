// The thumbnail grid over a library of 10,000 photos whose thumbnails are made, beside gthumb browsing
// the same folder with its thumbnails made (the desktop's thumbnail cache filled beforehand). Both run
// as whole processes on one display and get the same script: the window maps, rests 3 s, gets a
// click into the grid and then Page_Down 20 times, 250 ms apart, and is closed. Compared: start to
// the mapped window, and the CPU seconds of the whole run. Ours also reports, from inside: start to
// the first frame with tiles, the longest frame once the thumbnails were cached, and the time from
// each Page_Down until every tile on screen is sharp.
//   photos-grid-bench [PHOTOS [RUNS]]   photos (default 10000), runs of each side (default 3)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "photos/pages/checkerboard/tests/grid-library.h"
#include "tests/support/x-windows.h"

namespace {

namespace Bench = Halcyra::Bench;

// At 250 ms each the 20 keys take at least 5 s after the 3 s rest. The report line in main()
// spells these three values out as text, so change both together.
constexpr int PAGE_DOWNS = 20;
constexpr auto REST = std::chrono::seconds(3);
constexpr auto KEY_GAP = std::chrono::milliseconds(250);

// CLOCK_MONOTONIC is one clock for the whole system, so the child can subtract a start time that
// its parent took before the fork.
double monotonic_s() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The command goes through the shell, which is why callers put paths in single quotes. Any status
// other than zero becomes an exception.
void run_checked(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// --- the grid's own process ---------------------------------------------------------------------

struct ChildStats {
  // Seconds from the parent's start time; -1 means that no frame with tiles was drawn yet, and the
  // first such frame sets it once.
  double first_paint = -1;
  double longest_frame_cached = 0;
  std::vector<double> frames;
  // One entry for each Page_Down after which the page was seen sharp; a key that never got there
  // adds nothing.
  std::vector<double> to_sharp;
};

// Shows the grid in a window, measures through signal handlers while the main loop runs, and
// prints the figures as "name value" lines that the parent reads with value_of(). `started` is the
// parent's monotonic_s() from before the fork.
int child(const std::string& dir, double started) {
  gtk_init(nullptr, nullptr);
  // GTK is started through its C call here, so gtkmm's own type tables have to be set up before
  // the first gtkmm widget is made.
  Gtk::Main::init_gtkmm_internals();
  ChildStats stats;
  {
    // Locals die in reverse order, so the library outlives the page and the window that use it.
    // The block ends them all before the figures are worked out.
    GridTest::Library library(dir);
    library.load();
    GridTest::GridPage page;
    auto monitor = page.get_view()->monitor_source_collection(
        library.sources, std::make_shared<ThumbnailViewManager>(), nullptr, library.sources->get_all());
    Gtk::Window window;
    window.set_title("Grid");
    window.set_default_size(1000, 800);
    window.add(page);
    auto& layout = page.get_checkerboard_layout();
    // An empty page does not count as sharp; otherwise the frames before the first layout would
    // set `cached` too early.
    auto sharp = [&] {
      auto visible = layout.get_visible_items();
      if (visible.empty()) return false;
      for (const auto& item : visible)
        if (!item->is_exposed() || !std::static_pointer_cast<Thumbnail>(item)->is_high_quality()) return false;
      return true;
    };
    // `cached` turns true at the first frame with every visible tile sharp and stays so;
    // `was_sharp` is the answer of the frame before.
    bool cached = false, was_sharp = false;
    // The scroll of a key is animated: a key's time to sharp ends at the last frame that turned the
    // page sharp before the next key.
    double key_at = -1, sharp_at = -1, paint_start = 0;
    // Closes the measurement of the key before: called when the next key comes and once after the
    // loop for the last one. With key_at 10.00 and sharp_at 10.12 it stores 0.12; a sharp_at still
    // at -1 is below key_at and stores nothing.
    auto end_key = [&] {
      if (key_at >= 0 && sharp_at >= key_at) stats.to_sharp.push_back(sharp_at - key_at);
      key_at = sharp_at = -1;
    };
    // Connected to run after the default handler, so the children have been drawn and the exposed
    // tiles are those of this frame.
    window.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (stats.first_paint < 0 && !layout.get_exposed_items().empty()) stats.first_paint = monotonic_s() - started;
          return false;
        },
        true);
    double draw_start = 0, longest_draw = 0, longest_update = 0, update_start = 0;
    // This handler runs before the layout's own drawing and the next one after it, so the pair
    // times the drawing alone. Both return false, or the drawing would stop there.
    layout.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { draw_start = monotonic_s(); return false; },
                                 false);
    layout.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (cached) longest_draw = std::max(longest_draw, monotonic_s() - draw_start);
          return false;
        },
        true);
    // Runs before the default handler, so the time is taken before the key has any effect; false
    // lets the key go on and scroll the page.
    window.signal_key_press_event().connect(
        [&](GdkEventKey* event) {
          if (event->keyval == GDK_KEY_Page_Down) {
            end_key();
            key_at = monotonic_s();
          }
          return false;
        },
        false);
    // The frame clock belongs to the GdkWindow, which exists only once the window is realized.
    window.signal_realize().connect([&] {
      GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
      // A lambda has to be without captures to become a C callback, so these reach the locals
      // through statics. Statics are set on the first pass only, which is enough for one window in
      // one child process.
      static double* update_start_at = &update_start;
      static double* longest_update_at = &longest_update;
      static bool* cached_at = &cached;
      g_signal_connect(clock, "update", G_CALLBACK(+[](GdkFrameClock*, gpointer) { *update_start_at = monotonic_s(); }),
                       nullptr);
      // The clock emits before-paint, update, layout, paint and after-paint in that order, so this
      // is the time from the update phase to the layout phase of one frame.
      g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                         if (*cached_at) *longest_update_at = std::max(*longest_update_at, monotonic_s() - *update_start_at);
                       }),
                       nullptr);
      // The swapped connection hands over &paint_start as the first argument, so this callback
      // needs no static.
      g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](double* start) { *start = monotonic_s(); }),
                               &paint_start);
      static std::function<void()> after;
      after = [&] {
        double frame = monotonic_s() - paint_start;
        stats.frames.push_back(frame);
        // Tested before `cached` is set below, so the frame that first turned the page sharp, with
        // its loading work, is not counted.
        if (cached) stats.longest_frame_cached = std::max(stats.longest_frame_cached, frame);
        const bool now_sharp = sharp();
        if (now_sharp) cached = true;
        // Taken at a turn to sharp, or at the first sharp frame after a key. With a key at 5.00
        // and frames sharp at 5.02, not sharp at 5.05 and sharp at 5.11, sharp_at goes from 5.02
        // to 5.11 and the key counts 0.11 s.
        if (now_sharp && (!was_sharp || sharp_at < 0) && key_at >= 0) sharp_at = monotonic_s();
        was_sharp = now_sharp;
      };
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { after(); }), nullptr);
    });
    auto loop = Glib::MainLoop::create();
    // Returning true keeps GTK from destroying the window, which is still needed after the loop.
    window.signal_delete_event().connect([&](GdkEventAny*) {
      loop->quit();
      return true;
    });
    window.show_all();
    page.switched_to();
    loop->run();
    // No further key comes to close the last one.
    end_key();
    std::printf("longest_layout_draw %f\nlongest_update %f\n", longest_draw, longest_update);
    page.switching_from();
    // The page is taken out of the window while both still exist, since each is a local with its
    // own end.
    window.remove();
  }
  std::sort(stats.to_sharp.begin(), stats.to_sharp.end());
  // The upper of the two middle values when the count is even: of 20 times, index 10, the 11th
  // smallest. -1 stands for no times at all.
  double median_sharp = stats.to_sharp.empty() ? -1 : stats.to_sharp[stats.to_sharp.size() / 2];
  double max_sharp = stats.to_sharp.empty() ? -1 : stats.to_sharp.back();
  std::vector<double> frames = stats.frames;
  std::sort(frames.begin(), frames.end());
  // With 200 frames this is index 200 * 95 / 100 = 190 of the sorted times; the index stays below
  // the size for every count above zero.
  std::printf("frame_p95 %f\n", frames.empty() ? -1 : frames[frames.size() * 95 / 100]);
  // These names are what main() looks up in the output, so a rename here has to be made there too.
  std::printf("first_paint %f\nlongest_frame_cached %f\nframes %zu\nsharp_median %f\nsharp_max %f\nsharp_count %zu\n",
              stats.first_paint, stats.longest_frame_cached, stats.frames.size(), median_sharp, max_sharp,
              stats.to_sharp.size());
  return 0;
}

// --- the library and the peer's thumbnails -----------------------------------------------------

std::string uri_md5(const std::string& uri) {
  // The desktop's thumbnail cache names a file by the MD5 of the photo's URI in hex. GLib
  // allocates the string, so it is copied and then freed.
  char* sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
  std::string out(sum);
  g_free(sum);
  return out;
}

// The photo rows and our thumbnails, the master files, and the desktop's thumbnails of the masters.
void make_library(const std::string& dir, const std::string& home, int count) {
  GridTest::Library library(dir);
  library.add({.photos = count});
  const std::string thumbs = home + "/.cache/thumbnails/normal";
  run_checked("mkdir -p '" + thumbs + "'");
  // One master and one thumbnail are filled again for each photo. Both have the same shape: 320 /
  // 2.5 = 128 and 240 / 2.5 = 96.
  PixbufPtr master = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 320, 240));
  PixbufPtr thumb = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 128, 96));
  int n = 0;
  for (const auto& photo : library.photos) {
    const guint32 color = GridTest::Library::COLORS[n++ % std::size(GridTest::Library::COLORS)];
    gdk_pixbuf_fill(master.get(), color);
    gdk_pixbuf_fill(thumb.get(), color);
    const std::string path = photo->get_master_file()->get_path();
    GError* error = nullptr;
    if (!gdk_pixbuf_save(master.get(), path.c_str(), "jpeg", &error, "quality", "85", nullptr))
      throw std::runtime_error(std::string("cannot write ") + path + ": " + error->message);
    struct stat info {};
    // Read after the master is written: the thumbnail carries this time, and a master saved again
    // later would make it out of date.
    stat(path.c_str(), &info);
    const std::string uri = photo->get_master_file()->get_uri();
    const std::string mtime = std::to_string(info.st_mtime);
    const std::string thumb_path = thumbs + "/" + uri_md5(uri) + ".png";
    // The PNG writer of gdk-pixbuf stores options that begin with tEXt:: as text chunks; the URI
    // and the modification time tie the thumbnail to its photo.
    if (!gdk_pixbuf_save(thumb.get(), thumb_path.c_str(), "png", &error, "tEXt::Thumb::URI", uri.c_str(),
                         "tEXt::Thumb::MTime", mtime.c_str(), nullptr))
      throw std::runtime_error(std::string("cannot write ") + thumb_path + ": " + error->message);
  }
}

// --- one scripted run of either side ----------------------------------------------------------

struct Run {
  // Seconds from just before the fork until the mapped window was noticed, so it includes the
  // start of the process.
  double mapped_s;
  double cpu_s;
  std::string output;
};

// Forks and executes one side, waits for its window, plays the script on it and collects its CPU
// time as it ends. Throws if the process ends early or shows no window within 120 s.
Run one_run(Halcyra::Test::XWindows& display, const std::vector<std::string>& argv, const std::string& home) {
  const std::string out_path = home + "/run-output.txt";
  const double started = monotonic_s();
  std::vector<std::string> args = argv;
  for (auto& arg : args)
    if (arg == "@STARTED") arg = std::to_string(started);
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so only the child gets the prepared home with its filled thumbnail
    // cache; the parent's environment stays as it was.
    g_setenv("HOME", home.c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), TRUE);
    // Each run empties the file before writing, so the parent never reads the figures of an
    // earlier run.
    std::freopen(out_path.c_str(), "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> c_args;
    for (auto& arg : args) c_args.push_back(arg.data());
    c_args.push_back(nullptr);
    execvp(c_args[0], c_args.data());
    // Reached only when the program could not be started. _exit() leaves the copied buffers and
    // exit handlers of the parent alone, and the loop below reports the early end.
    _exit(127);
  }
  std::optional<unsigned long> window;
  while (!(window = display.mapped_window_of(pid))) {
    int status = 0;
    // WNOHANG gives 0 while the process still runs, so only an ended one matches its pid.
    if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error(args[0] + " ended before its window");
    if (monotonic_s() - started > 120) throw std::runtime_error(args[0] + ": no window after 120 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double mapped = monotonic_s() - started;
  // Both sides get the same size, after `mapped` is taken, so the resize is not part of that time.
  display.resize(*window, 1000, 800);
  std::this_thread::sleep_for(REST);
  const std::string id = std::to_string(*window);
  // No window manager: the keys go to the window under the pointer, as a user's would.
  run_checked("xdotool mousemove --window " + id + " 500 300 click 1");
  for (int i = 0; i < PAGE_DOWNS; ++i) {
    // xdotool is started anew for each key, so the real distance between keys is KEY_GAP and its
    // own run time.
    run_checked("xdotool key Page_Down");
    std::this_thread::sleep_for(KEY_GAP);
  }
  display.close(*window);
  int status = 0;
  rusage usage{};
  // wait4() also gives the CPU time of the ended process. After about 10 s of waiting the process
  // is killed, and the blocking call still collects what it used.
  for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) != pid; ++waited) {
    if (waited > 10000) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::string output;
  // Takes up to 4096 bytes. If the file cannot be opened the output stays empty, and value_of()
  // then answers -1.
  if (FILE* file = std::fopen(out_path.c_str(), "r")) {
    char buffer[4096];
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    output.assign(buffer, n);
    std::fclose(file);
  }
  return {mapped, cpu, output};
}

// The space keeps a key from matching a longer name that begins with it. For "first_paint 0.53"
// the number starts 11 + 1 characters after the match, and atof() stops at the line's end.
double value_of(const std::string& output, const std::string& key) {
  size_t at = output.find(key + " ");
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size() + 1);
}

// Rounds to the nearest millisecond: 0.1236 s gives 123.6 + 0.5 = 124.1, cut to 124 ms.
std::string ms(double seconds) { return std::to_string(static_cast<int>(seconds * 1000 + 0.5)) + " ms"; }

}  // namespace

int main(int argc, char** argv) {
  // Tested first, because a child runs in the session its parent already set up and must not start
  // another.
  if (argc > 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], std::atof(argv[3]));
  if (auto failed = Bench::restart_in_session(argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  return Bench::run_guarded("photos-grid-bench", [&] {
    char* made = g_dir_make_tmp("photos-grid-bench-XXXXXX", nullptr);
    if (!made) throw std::runtime_error("no temporary folder");
    const std::string top = made;
    g_free(made);
    const std::string dir = top + "/library", home = top + "/home";
    run_checked("mkdir -p '" + dir + "' '" + home + "'");
    make_library(dir, home, count);

    Halcyra::Test::XWindows display;
    if (!display.ok()) throw std::runtime_error("cannot open the display");
    gtk_init(nullptr, nullptr);
    std::vector<double> first_paint, longest_frame, sharp_median, sharp_max, our_cpu, peer_cpu;
    // Only the mapped time goes back through the return value; the other figures gather in the
    // vectors above, one entry per run.
    Bench::Pair mapped = Bench::interleave(
        runs,
        [&] {
          // Our side is this same program in child mode; one_run() puts the start time in place of
          // @STARTED.
          Run run = one_run(display, {argv[0], "--child", dir, "@STARTED"}, home);
          if (g_getenv("PHOTOS_GRID_BENCH_VERBOSE")) std::fprintf(stderr, "%s", run.output.c_str());
          first_paint.push_back(value_of(run.output, "first_paint"));
          longest_frame.push_back(value_of(run.output, "longest_frame_cached"));
          sharp_median.push_back(value_of(run.output, "sharp_median"));
          sharp_max.push_back(value_of(run.output, "sharp_max"));
          our_cpu.push_back(run.cpu_s);
          return run.mapped_s;
        },
        [&] {
          Run run = one_run(display, {"gthumb", dir}, home);
          if (g_getenv("PHOTOS_GRID_BENCH_VERBOSE"))
            run_checked("for d in '" + home + "'/.cache/thumbnails/*; do echo \"$d $(ls \"$d\" | wc -l)\" >&2; done");
          peer_cpu.push_back(run.cpu_s);
          return run.mapped_s;
        });
    const std::string input = std::to_string(count) + " photos, thumbnails made, 1000x800 window";
    Bench::report({"start to the mapped window", input, "whole-process", mapped.ours, "gthumb", mapped.peer, ""});
    Bench::report({"CPU seconds of a run: rest 3 s, click, 20 Page_Down 250 ms apart", input, "whole-process",
                   Bench::stats(our_cpu), "gthumb", Bench::stats(peer_cpu), "CPU seconds, not wall-clock"});
    Bench::Stats paint = Bench::stats(first_paint);
    Bench::report({"start to the first frame with tiles", input, "whole-process", paint, "", {}, ""});
    // Each run gave one median and one slowest key, so `sharp` is taken over the runs' medians and
    // `worst` over their slowest keys.
    Bench::Stats frame = Bench::stats(longest_frame);
    Bench::Stats sharp = Bench::stats(sharp_median);
    Bench::Stats worst = Bench::stats(sharp_max);
    Bench::report({"longest frame once thumbnails are cached", input, "in-process", frame, "", {},
                   "time from before-paint to after-paint of the frame clock"});
    Bench::report({"Page_Down until every tile on screen is sharp", input, "in-process", sharp, "", {},
                   "median per run; the slowest key of a run: " + ms(worst.median) + " (median of runs)"});
    run_checked("rm -rf '" + top + "'");
  });
}
