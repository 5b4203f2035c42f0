// The single-photo page stepping through 24 MP JPEGs, beside eog on the same files. Both run as whole
// processes on one display and get the same script, interleaved run by run: start on the first photo,
// then Right through every photo and Left back, then Right and Left once more at the start. What
// counts as drawn is the photo's own colour at the centre of the window, read back from the X server
// (our preview is a grey thumbnail, so only the full image counts). Compared: start to the first
// photo drawn (cold), a photo shown again just before (warm), the median and longest time from a key
// to the next photo drawn, and the peak resident size of the process.
//   photos-photo-page-bench [PHOTOS [PAIRS]]   photos (default 100), runs of each side (default 3)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "photos/core/view-collection.h"
#include "photos/media/photo-view.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "photos/pages/photo/tests/photo-page-window.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "tests/support/x-windows.h"

// Last: the X headers' macros clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace Bench = Halcyra::Bench;

constexpr int WIDTH = 6000, HEIGHT = 4000;  // 24 MP
constexpr double TIMEOUT_S = 60;

double monotonic_s() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

std::string file_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "photo%03d.jpg", i);
  return name;
}

// Photo i's colour: around the hue circle, far enough apart for JPEG's error.
guint32 colour_of(int i, int count) {
  const double h = 6.0 * i / count;
  const int sector = int(h);
  const double f = h - sector;
  const double v = 230, lo = 20;
  const double up = lo + (v - lo) * f, down = v - (v - lo) * f;
  double r = 0, g = 0, b = 0;
  switch (sector % 6) {
    case 0: r = v, g = up, b = lo; break;
    case 1: r = down, g = v, b = lo; break;
    case 2: r = lo, g = v, b = up; break;
    case 3: r = lo, g = down, b = v; break;
    case 4: r = up, g = lo, b = v; break;
    default: r = v, g = lo, b = down; break;
  }
  return (guint32(r) << 16) | (guint32(g) << 8) | guint32(b);
}

// A camera-sized picture: a soft gradient of the photo's colour with its plain colour in the middle
// third, so that what a viewer shows at the centre tells which photo is drawn.
void make_photos(const std::string& dir, int count) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, WIDTH, HEIGHT);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int i = 0; i < count; ++i) {
    const guint32 c = colour_of(i, count);
    const int r = c >> 16, g = (c >> 8) & 0xff, b = c & 0xff;
    for (int y = 0; y < HEIGHT; ++y) {
      guchar* row = pixels + y * stride;
      const bool middle_rows = y > HEIGHT / 3 && y < HEIGHT * 2 / 3;
      for (int x = 0; x < WIDTH; ++x) {
        const bool middle = middle_rows && x > WIDTH / 3 && x < WIDTH * 2 / 3;
        const int shade = middle ? 0 : int(40 * std::sin(x / 97.0) * std::cos(y / 131.0));
        row[3 * x] = guchar(std::clamp(r + shade, 0, 255));
        row[3 * x + 1] = guchar(std::clamp(g + shade, 0, 255));
        row[3 * x + 2] = guchar(std::clamp(b - shade, 0, 255));
      }
    }
    const std::string path = dir + "/" + file_name(i);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "90", nullptr))
      throw std::runtime_error("cannot write " + path + ": " + error->message);
  }
  g_object_unref(pixbuf);
}

// --- our viewer: the photo page in its window, as its own process --------------------------------

int viewer(const std::string& dir) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  Slideshow::init();
  {
    PhotoPageTest::Library library(dir);
    library.load();
    std::sort(library.photos.begin(), library.photos.end(),
              [](const auto& a, const auto& b) { return a->get_file()->get_path() < b->get_file()->get_path(); });
    auto controller = std::make_shared<ViewCollection>("photos");
    for (const auto& photo : library.photos) controller->add(std::make_shared<PhotoView>(photo));
    PhotoPageTest::ViewPage page(library.sources);
    PhotoPageTest::HostWindow window(page);
    window.set_title("Photo page");
    window.set_default_size(1024, 768);
    auto loop = Glib::MainLoop::create();
    window.signal_delete_event().connect([&](GdkEventAny*) {
      loop->quit();
      return true;
    });
    window.show_all();
    window.set_current_page(page);
    page.switched_to();
    page.display_copy_of(controller, library.photos.front());
    page.grab_focus();
    loop->run();
    page.switching_from();
  }
  EditingHostPage::terminate();
  Slideshow::terminate();
  return 0;
}

// --- the script, run against either process -------------------------------------------------------

struct Run {
  double cold = -1;
  std::vector<double> steps;
  std::vector<double> warm;
  long peak_kb = 0;
};

class Driver {
 public:
  explicit Driver(int count) : count_(count), display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
  }
  ~Driver() { XCloseDisplay(display_); }

  Run run(const std::vector<std::string>& argv, std::vector<std::string> env) {
    Halcyra::Test::XWindows windows;
    const double started = monotonic_s();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      for (auto& e : env) putenv(e.data());
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      freopen("/dev/null", "w", stderr);
      execvp(args[0], args.data());
      _exit(127);
    }
    Run result;
    try {
      std::optional<unsigned long> window;
      while (!(window = windows.mapped_window_of(pid))) {
        if (monotonic_s() - started > TIMEOUT_S) throw std::runtime_error(argv[0] + ": no window");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      window_ = *window;
      result.cold = wait_for(0) - started;
      // Let the first read-ahead settle, as a person looks at a photo before moving on.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      for (int i = 1; i < count_; ++i) result.steps.push_back(step(XK_Right, i));
      for (int i = count_ - 2; i >= 0; --i) result.steps.push_back(step(XK_Left, i));
      for (int round = 0; round < 3; ++round) {
        step(XK_Right, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        result.warm.push_back(step(XK_Left, 0));
      }
      result.peak_kb = Bench::peak_resident_kb(pid);
    } catch (...) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      throw;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return result;
  }

 private:
  // Seconds from the key to photo `i` drawn. Keys come at least 250 ms apart, as a person presses
  // them: our page takes navigation keys closer than 200 ms for a held key's repeats.
  double step(KeySym key, int i) {
    const double earliest = last_key_ + 0.25;
    while (monotonic_s() < earliest) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key);
    const double at = last_key_ = monotonic_s();
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
    return wait_for(i) - at;
  }

  // When photo i's colour shows at the centre of the window.
  double wait_for(int i) {
    const guint32 want = colour_of(i, count_);
    const double deadline = monotonic_s() + TIMEOUT_S;
    while (monotonic_s() < deadline) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable) {
        // A little above the middle: our window has its toolbar at the bottom.
        XImage* image = XGetImage(display_, window_, attributes.width / 2, attributes.height / 2 - 30, 1, 1, AllPlanes,
                                  ZPixmap);
        if (image) {
          const unsigned long pixel = XGetPixel(image, 0, 0);
          XDestroyImage(image);
          if (close_to(pixel & 0xffffff, want)) return monotonic_s();
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    throw std::runtime_error("photo " + std::to_string(i) + " was not drawn");
  }

  static bool close_to(unsigned long a, guint32 b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 5) return false;
    return true;
  }

  int count_;
  Display* display_;
  unsigned long window_ = 0;
  double last_key_ = 0;
};

void report(const std::string& work, const std::string& input, const std::vector<double>& ours,
            const std::vector<double>& peer, const std::string& note) {
  Bench::Row row;
  row.work = work;
  row.input = input;
  row.scope = "whole-process";
  row.ours = Bench::stats(ours);
  row.peer = "eog";
  row.peer_stats = Bench::stats(peer);
  row.note = note;
  Bench::report(row);
}

int driver(char** argv, int count, int pairs) {
  const std::string dir = std::string(g_get_tmp_dir()) + "/photos-photo-page-bench-" + std::to_string(getpid());
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::printf("writing %d photos of %d x %d ...\n", count, WIDTH, HEIGHT);
  std::fflush(stdout);
  make_photos(dir, count);
  {
    // Our library: the photos' rows, as an import leaves them.
    photos_init();
    PhotoPageTest::Library library(dir);
    for (int i = 0; i < count; ++i) {
      PhotoRow row;
      row.master.filepath = dir + "/" + file_name(i);
      row.master.file_format = PhotoFileFormat::JFIF;
      row.master.dim = Dimensions(WIDTH, HEIGHT);
      row.master.original_orientation = Orientation::TOP_LEFT;
      row.orientation = Orientation::TOP_LEFT;
      row.md5 = row.master.filepath;
      PhotoTable::get_instance()->add(row);
    }
  }
  Driver drive(count);
  std::vector<Run> ours, peer;
  const std::vector<std::string> env{"GSETTINGS_BACKEND=memory"};
  for (int i = 0; i < pairs; ++i) {
    ours.push_back(drive.run({argv[0], "--viewer", dir}, env));
    peer.push_back(drive.run({"eog", "--new-instance", dir + "/" + file_name(0)}, env));
  }
  auto gather = [](const std::vector<Run>& runs, auto pick) {
    std::vector<double> all;
    for (const auto& run : runs) pick(run, all);
    return all;
  };
  auto cold = [](const Run& r, std::vector<double>& out) { out.push_back(r.cold); };
  auto warm = [](const Run& r, std::vector<double>& out) { out.insert(out.end(), r.warm.begin(), r.warm.end()); };
  auto steps = [](const Run& r, std::vector<double>& out) { out.insert(out.end(), r.steps.begin(), r.steps.end()); };
  auto longest = [](const Run& r, std::vector<double>& out) { out.push_back(*std::max_element(r.steps.begin(), r.steps.end())); };
  auto peak = [](const Run& r, std::vector<double>& out) { out.push_back(r.peak_kb / 1024.0); };
  const std::string input = std::to_string(count) + " JPEGs of 24 MP, window about 1024 x 768";
  report("start to the first photo drawn (cold)", input, gather(ours, cold), gather(peer, cold), "");
  report("photo shown again just before (warm)", input, gather(ours, warm), gather(peer, warm), "");
  report("key to next or previous photo drawn", input, gather(ours, steps), gather(peer, steps),
         "every Right and Left step of every run");
  report("longest step of a run", input, gather(ours, longest), gather(peer, longest), "");
  auto ours_peak = Bench::stats(gather(ours, peak)), peer_peak = Bench::stats(gather(peer, peak));
  std::printf("peak resident size (MiB, min / median): ours %.0f / %.0f, eog %.0f / %.0f\n", ours_peak.min,
              ours_peak.median, peer_peak.min, peer_peak.median);
  std::printf("ratios (ours / eog, medians): cold %.2f, warm %.2f, step %.2f, peak RSS %.2f\n",
              Bench::stats(gather(ours, cold)).median / Bench::stats(gather(peer, cold)).median,
              Bench::stats(gather(ours, warm)).median / Bench::stats(gather(peer, warm)).median,
              Bench::stats(gather(ours, steps)).median / Bench::stats(gather(peer, steps)).median,
              ours_peak.median / peer_peak.median);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--viewer")
    return Bench::run_guarded("photos-photo-page-bench viewer", [&] { viewer(argv[2]); });
  if (auto failed = Bench::restart_in_session(argv, {})) return *failed;
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 3;
  return Bench::run_guarded("photos-photo-page-bench", [&] { driver(argv, count, pairs); });
}
