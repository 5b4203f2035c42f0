// Direct-edit mode on a 24 MP JPEG as a whole process, beside vips doing the same to the file and
// eog showing it: start on the photo, wait until it is drawn, turn it right and save, or enhance it
// and save, then quit; and the peak resident size of opening the photo until it is drawn. Both sides
// run interleaved, each on a fresh copy of the photo.
//   photos-direct-edit-bench [PAIRS]   runs of each side (default 5)
//   PHASES=1 in the environment prints each run's phases as well: to its window, to the photo drawn,
//   the script, and from the script's last key to the end of the process.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Last: the X headers' macros clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace Bench = Halcyra::Bench;

constexpr int WIDTH = 6000, HEIGHT = 4000;  // 24 MP
constexpr double TIMEOUT_S = 120;
constexpr guint32 CENTRE = 0x3c9a50;  // the plain colour in the middle of the photo

double monotonic_s() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string load() {
  std::string text = read_text("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

// A camera-sized photo: soft shading with fine grain in every channel over the whole frame, so that
// it has a photo's many colours and about its file size, with a plain colour in its middle third, so
// that the centre of a window showing it tells when it is drawn.
void make_photo(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, WIDTH, HEIGHT);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int r = CENTRE >> 16, g = (CENTRE >> 8) & 0xff, b = CENTRE & 0xff;
  for (int y = 0; y < HEIGHT; ++y) {
    guchar* row = pixels + size_t(y) * stride;
    const bool middle_rows = y > HEIGHT / 3 && y < HEIGHT * 2 / 3;
    for (int x = 0; x < WIDTH; ++x) {
      const bool middle = middle_rows && x > WIDTH / 3 && x < WIDTH * 2 / 3;
      if (middle) {
        row[3 * x] = guchar(r), row[3 * x + 1] = guchar(g), row[3 * x + 2] = guchar(b);
        continue;
      }
      const int shade = int(60 * std::sin(x / 97.0) * std::cos(y / 131.0));
      const uint32_t grain = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
      auto noise = [grain](int shift) { return int((grain >> shift) & 15) - 8; };
      row[3 * x] = guchar(std::clamp(r + shade + noise(3), 0, 255));
      row[3 * x + 1] = guchar(std::clamp(g + shade / 2 + noise(11), 0, 255));
      row[3 * x + 2] = guchar(std::clamp(b - shade + noise(19), 0, 255));
    }
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "90", nullptr))
    throw std::runtime_error("cannot write " + path + ": " + error->message);
  g_object_unref(pixbuf);
}

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  if (!out) throw std::runtime_error("cannot copy to " + to);
}

class Driver {
 public:
  Driver() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
  }
  ~Driver() { XCloseDisplay(display_); }

  // Starts a program, waits until its window shows the photo, then runs `script` on the window.
  // Answers the seconds from start to exit (or to the end of the script when the program is left
  // to be killed) and the peak resident size in KiB.
  struct Result {
    double seconds = 0;
    long peak_kb = 0;
  };
  template <class Script>
  Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env, Script script,
             bool ends_itself) {
    Halcyra::Test::XWindows windows;
    const double started = monotonic_s();
    Bench::ProcessOptions options;
    options.env = env;
    const pid_t pid = Bench::start_process(argv, options);
    Result result;
    try {
      std::optional<unsigned long> window;
      while (!(window = windows.mapped_window_of(pid))) {
        if (monotonic_s() - started > TIMEOUT_S) throw std::runtime_error(argv[0] + ": no window");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      window_ = *window;
      const double mapped = monotonic_s();
      wait_until([&] { return centre_is(CENTRE); }, "the photo drawn");
      const double drawn = monotonic_s();
      script(windows);
      const double scripted = monotonic_s();
      if (g_getenv("PHASES") && !ends_itself)
        std::fprintf(stderr, "%s: window %.3f, drawn %.3f, script %.3f\n", argv[0].c_str(), mapped - started,
                     drawn - mapped, scripted - drawn);
      result.peak_kb = Bench::peak_resident_kb(pid);
      if (ends_itself) {
        int status = 0;
        const double deadline = monotonic_s() + TIMEOUT_S;
        while (waitpid(pid, &status, WNOHANG) == 0) {
          if (monotonic_s() > deadline) throw std::runtime_error(argv[0] + " did not end");
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
        result.seconds = monotonic_s() - started;
        // "end": from the script's last key to the process's end.
        if (g_getenv("PHASES"))
          std::fprintf(stderr, "%s: window %.3f, drawn %.3f, script %.3f, end %.3f\n", argv[0].c_str(),
                       mapped - started, drawn - mapped, scripted - drawn, started + result.seconds - scripted);
        return result;
      }
    } catch (...) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      throw;
    }
    result.seconds = monotonic_s() - started;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return result;
  }

  void key(KeySym key, bool control = false) {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key), ctrl = XKeysymToKeycode(display_, XK_Control_L);
    if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
    XFlush(display_);
  }

  template <class Done>
  void wait_until(Done done, const std::string& what) {
    const double deadline = monotonic_s() + TIMEOUT_S;
    while (!done()) {
      if (monotonic_s() > deadline) throw std::runtime_error("timed out waiting for " + what);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  unsigned long window() const { return window_; }

 private:
  bool centre_is(guint32 want) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable) return false;
    // A little above the middle: our window has its toolbar at the bottom.
    XImage* image =
        XGetImage(display_, window_, attributes.width / 2, attributes.height / 2 - 30, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    for (int shift : {0, 8, 16})
      if (std::abs(int((pixel >> shift) & 0xff) - int((want >> shift) & 0xff)) > 6) return false;
    return true;
  }

  Display* display_;
  unsigned long window_ = 0;
};

void report(const std::string& work, const std::string& peer, const Bench::Pair& pair, const std::string& note) {
  Bench::Row row;
  row.work = work;
  row.input = "JPEG of 6000 x 4000, quality 90";
  row.scope = "whole-process";
  row.ours = pair.ours;
  row.peer = peer;
  row.peer_stats = pair.peer;
  row.note = note;
  Bench::report(row);
}

int driver(int pairs) {
  const std::string dir = std::string(g_get_tmp_dir()) + "/photos-direct-edit-bench-" + std::to_string(getpid());
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::string source = dir + "/source.jpg", photo = dir + "/photo.jpg", out = dir + "/out.jpg";
  std::printf("writing a photo of %d x %d ...\n", WIDTH, HEIGHT);
  std::fflush(stdout);
  make_photo(source);
  std::printf("load before: %s\n", load().c_str());

  Driver drive;
  int home = 0;
  // Each run of ours in a home of its own, as a first start.
  auto environment = [&] {
    const std::string folder = dir + "/home" + std::to_string(home++);
    g_mkdir_with_parents((folder + "/cache").c_str(), 0700);
    return std::vector<std::string>{"HOME=" + folder, "XDG_CACHE_HOME=" + folder + "/cache",
                                    "XDG_CONFIG_HOME=" + folder + "/config", "XDG_DATA_HOME=" + folder + "/data",
                                    "GSETTINGS_BACKEND=memory",
                                    std::string("GSETTINGS_SCHEMA_DIR=") + HALCYRA_SCHEMA_DIR};
  };
  // The seconds of each save alone: from Ctrl+S to the photo shown again from the file written.
  std::vector<double> saves;
  auto edit_and_save = [&](KeySym edit, bool control) {
    copy_file(source, photo);
    return drive
        .run({PHOTOS_PROGRAM, photo}, environment(),
             [&](Halcyra::Test::XWindows& windows) {
               drive.key(edit, control);
               drive.wait_until([&] { return windows.title_of(drive.window()).rfind("*photo.jpg", 0) == 0; },
                                "the edit");
               const double save = monotonic_s();
               drive.key(XK_s, true);
               drive.wait_until([&] { return windows.title_of(drive.window()).rfind("photo.jpg", 0) == 0; },
                                "the save");
               saves.push_back(monotonic_s() - save);
               drive.key(XK_Escape);
             },
             true)
        .seconds;
  };
  auto save_row = [&](const std::string& work, const std::string& peer, const Bench::Pair& pair) {
    Bench::Row row;
    row.work = work;
    row.input = "JPEG of 6000 x 4000, quality 90";
    row.scope = "whole-process";
    row.ours = Bench::stats(saves);
    row.peer = peer;
    row.peer_stats = pair.peer;
    row.note = "ours: from Ctrl+S to the photo shown again from the file written, inside the running program";
    Bench::report(row);
    saves.clear();
  };
  auto vips = [&](const std::vector<std::string>& argv) {
    copy_file(source, photo);
    std::remove(out.c_str());
    return Bench::time_process(argv);
  };

  const Bench::Pair rotate = Bench::interleave(
      pairs, [&] { return edit_and_save(XK_r, true); }, [&] { return vips({"vips", "rot", photo, out, "d90"}); });
  report("start, turn right and save, quit", "vips rot d90", rotate,
         "ours: start on the photo, drawn, Ctrl+R, Ctrl+S, Escape; the turn is saved as the JPEG's tag");
  const double rotate_save = Bench::stats(saves).median;
  save_row("save of a turn", "vips rot d90", rotate);
  const Bench::Pair enhance = Bench::interleave(
      pairs, [&] { return edit_and_save(XK_e, true); },
      [&] { return vips({"vips", "copy", photo, out + "[Q=90]"}); });
  report("start, enhance and save, quit", "vips copy [Q=90]", enhance,
         "ours: start on the photo, drawn, Ctrl+E, Ctrl+S, Escape; saved at quality 90");
  const double enhance_save = Bench::stats(saves).median;
  save_row("save of an enhancement", "vips copy [Q=90]", enhance);

  std::vector<double> ours_peak, eog_peak;
  for (int i = 0; i < pairs; ++i) {
    copy_file(source, photo);
    auto settle = [](Halcyra::Test::XWindows&) { std::this_thread::sleep_for(std::chrono::seconds(2)); };
    ours_peak.push_back(drive.run({PHOTOS_PROGRAM, photo}, environment(), settle, false).peak_kb / 1024.0);
    eog_peak.push_back(drive.run({"eog", "--new-instance", photo}, environment(), settle, false).peak_kb / 1024.0);
  }
  const Bench::Stats ours_memory = Bench::stats(ours_peak), eog_memory = Bench::stats(eog_peak);
  std::printf("peak resident size of opening the photo until drawn, 2 s after (MiB, min / median): ours %.0f / %.0f,"
              " eog %.0f / %.0f\n",
              ours_memory.min, ours_memory.median, eog_memory.min, eog_memory.median);
  std::printf("ratios (ours / peer, medians): start, turn, save, quit %.2f (the save alone %.2f); start, enhance, save,"
              " quit %.2f (the save alone %.2f); peak memory %.2f\n",
              rotate.ours.median / rotate.peer.median, rotate_save / rotate.peer.median,
              enhance.ours.median / enhance.peer.median, enhance_save / enhance.peer.median,
              ours_memory.median / eog_memory.median);
  std::printf("load after: %s\n", load().c_str());
  std::string remove = "rm -rf '" + dir + "'";
  if (std::system(remove.c_str()) != 0) throw std::runtime_error("cannot remove " + dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Bench::restart_in_session(argv, {})) return *failed;
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
  return Bench::run_guarded("photos-direct-edit-bench", [&] { driver(pairs); });
}
