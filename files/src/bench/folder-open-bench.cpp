// Opening a folder of 10,000 files, beside thunar and pcmanfm, as whole processes under one X server
// and one session bus: the seconds from the start of the process until its grid holds every item
// (read through AT-SPI), how long its main loop was held at most meanwhile, and how late it answers
// an event sent 100 ms after its window mapped. The main loop is timed from outside with the window
// manager's ping (_NET_WM_PING), which every toolkit answers from its main loop: a ping every 5 ms
// from the map on, each answer's delay recorded.
//   files-folder-open-bench [--runs=N] [PROGRAM]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "files/src/bench/bench-home.h"
#include "files/src/bench/view-count.h"

namespace {

namespace Bench = Halcyra::Bench;
using namespace FilesBench;
using Clock = std::chrono::steady_clock;

constexpr const char* kHomeVar = "FILES_FOLDER_OPEN_BENCH_HOME";
constexpr int kFiles = 10000;
constexpr int kWidth = 1024, kHeight = 768;

std::string home() { return std::getenv(kHomeVar); }

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void write_file(const std::string& path, const std::string& text) {
  if (!g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr))
    throw std::runtime_error("cannot write " + path);
}

// The main loop of the program that owns a window, timed by pings on a connection of its own.
class Pinger {
 public:
  explicit Pinger(pid_t pid) : pid_(pid), display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the display");
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display_, "_NET_WM_PING", False);
    // The answer goes to the root window, to those that watch its children.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~Pinger() {
    stop();
    XCloseDisplay(display_);
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  // The process's mapped window, once there; nullopt when none came before `deadline`.
  bool wait_for_window(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      if ((window_ = find(DefaultRootWindow(display_)))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void start() {
    mapped_ = Clock::now();
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // The longest answer delay of the pings sent before `until` seconds after the map.
  double longest_hold(double until) const {
    double longest = 0;
    for (const auto& [sent, delay] : pings_)
      if (sent < until) longest = std::max(longest, delay);
    return longest;
  }
  // How late the first ping sent `at` seconds after the map or later was answered.
  double answer_at(double at) const {
    for (const auto& [sent, delay] : pings_)
      if (sent >= at) return delay;
    return -1;
  }

 private:
  unsigned long find(unsigned long w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
      const long value = *reinterpret_cast<long*>(data);
      XFree(data);
      XWindowAttributes attributes;
      if (value == pid_ && XGetWindowAttributes(display_, w, &attributes) && attributes.map_state == IsViewable)
        return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find(children[i]);
    if (children) XFree(children);
    return found;
  }
  void run() {
    unsigned long serial = 0;
    while (running_) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window_;
      e.xclient.message_type = protocols_;
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(ping_);
      e.xclient.data.l[1] = long(++serial);
      e.xclient.data.l[2] = long(window_);
      const double sent = since(mapped_);
      const auto start = Clock::now();
      XSendEvent(display_, window_, False, NoEventMask, &e);
      XFlush(display_);
      bool answered = false;
      while (running_ && !answered) {
        while (XPending(display_)) {
          XEvent reply;
          XNextEvent(display_, &reply);
          if (reply.type == ClientMessage && Atom(reply.xclient.data.l[0]) == ping_ &&
              (unsigned long)(reply.xclient.data.l[1]) == serial)
            answered = true;
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (answered) pings_.emplace_back(sent, since(start));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  pid_t pid_;
  Display* display_;
  Atom pid_atom_ = 0, protocols_ = 0, ping_ = 0;
  unsigned long window_ = 0;
  Clock::time_point mapped_;
  std::atomic<bool> running_{true};
  std::thread thread_;
  std::vector<std::pair<double, double>> pings_;
};

struct Side {
  std::string name;
  std::vector<std::string> argv;  // the folder is appended
  std::vector<std::string> env;
  CountFrom count_from;
  std::function<void()> configure;
};

struct Run {
  double seconds = 0;       // start to every item in the grid
  double longest_hold = 0;  // the main loop's longest hold meanwhile
  double answer = 0;        // the answer delay of an event sent 100 ms after the map
  long peak_rss_kb = 0;
};

Run one_run(const Side& side, const std::string& folder) {
  side.configure();
  if (std::system("xdotool mousemove 1279 1023") != 0) throw std::runtime_error("xdotool failed");
  std::vector<std::string> argv = side.argv;
  argv.push_back(folder);
  const auto start = Clock::now();
  const pid_t pid = start_quietly(argv, side.env);
  const auto end_process = [&](int sig) {
    kill(pid, sig);
    return reap(pid, std::chrono::seconds(30), SIGKILL).ru_maxrss;
  };
  Pinger pinger(pid);
  if (!pinger.wait_for_window(Clock::now() + std::chrono::seconds(60))) {
    end_process(SIGKILL);
    throw std::runtime_error(side.name + ": no window");
  }
  pinger.start();
  const double mapped_at = since(start);
  ViewCounter counter(pid, side.count_from);
  Run run;
  int last = kUnreadable;
  for (;;) {
    if (since(start) > 90) {
      pinger.stop();
      end_process(SIGKILL);
      throw std::runtime_error(side.name + ": the grid never held every item (last read: " + std::to_string(last) +
                               ")");
    }
    last = counter.read();
    if (last >= kFiles) {
      run.seconds = since(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Some more pings after the last item, so that a hold still running then is counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pinger.stop();
  run.longest_hold = pinger.longest_hold(run.seconds - mapped_at + 0.2);
  run.answer = pinger.answer_at(0.1);
  run.peak_rss_kb = end_process(SIGTERM);
  return run;
}

std::string megabytes(std::vector<long> kb) {
  std::sort(kb.begin(), kb.end());
  return std::to_string(kb[kb.size() / 2] / 1024) + " MB";
}

std::string version_of(const std::string& package) {
  const std::string line = "dpkg-query -W -f '${Version}' " + package + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out.empty() ? "unknown" : out;
}

void bench(int runs, const std::string& program) {
  atspi_init();
  g_unsetenv("NO_AT_BRIDGE");
  atspi_set_timeout(60000, 60000);
  const std::string folder = home() + "/folder";
  g_mkdir_with_parents(folder.c_str(), 0700);
  char name[64];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "/file %05d", i);
    write_file(folder + name, "");
  }
  const std::string config = home() + "/config";
  std::vector<Side> sides = {
      {"ours",
       {program},
       {},
       CountFrom::VIEW,
       [config] {
         g_mkdir_with_parents((config + "/glib-2.0/settings").c_str(), 0700);
         write_file(config + "/glib-2.0/settings/keyfile",
                    "[org/halcyra/files/preferences]\ndefault-viewmode='icon'\nrestore-tabs=false\nwindow-width=" +
                        std::to_string(kWidth) + "\nwindow-height=" + std::to_string(kHeight) + "\nmaximized=false\n");
       }},
      {"thunar " + version_of("thunar"),
       {"thunar"},
       {},
       CountFrom::STATUS_BAR,
       [] {
         for (const char* set : {"/last-view -n -t string -s ThunarIconView", "/last-window-width -n -t int -s 1024",
                                 "/last-window-height -n -t int -s 768", "/last-window-maximized -n -t bool -s false"})
           if (std::system(("xfconf-query -c thunar -p " + std::string(set) + " >/dev/null 2>&1").c_str()) != 0)
             throw std::runtime_error("xfconf-query failed");
       }},
      // A GTK 2 program: the accessibility bridge is a module it loads on request.
      {"pcmanfm " + version_of("pcmanfm"), {"pcmanfm"}, {"GTK_MODULES=gail:atk-bridge"}, CountFrom::GRID, [] {}},
  };
  // Each side once first, so the folder, the programs and their libraries are read in.
  for (const auto& side : sides) one_run(side, folder);
  std::vector<std::vector<Run>> results(sides.size());
  for (int i = 0; i < runs; ++i)
    for (size_t s = 0; s < sides.size(); ++s) results[s].push_back(one_run(sides[s], folder));

  const auto stats_of = [&](size_t s, double Run::*field) {
    std::vector<double> v;
    for (const auto& r : results[s]) v.push_back(r.*field);
    return Bench::stats(v);
  };
  const auto rss_of = [&](size_t s) {
    std::vector<long> v;
    for (const auto& r : results[s]) v.push_back(r.peak_rss_kb);
    return megabytes(v);
  };
  const std::string input = "10,000 empty files, icon view, warm cache";
  for (size_t peer = 1; peer < sides.size(); ++peer) {
    const std::string counted = std::to_string(runs) + " runs each, interleaved";
    Bench::report({"open a folder until the grid holds every item", input, "whole-process",
                   stats_of(0, &Run::seconds), sides[peer].name, stats_of(peer, &Run::seconds),
                   "peak RSS median: ours " + rss_of(0) + ", " + sides[peer].name + " " + rss_of(peer) + "; " + counted});
    Bench::report({"longest main-loop hold from the map until every item", input, "whole-process",
                   stats_of(0, &Run::longest_hold), sides[peer].name, stats_of(peer, &Run::longest_hold), counted});
    Bench::report({"answer to an event sent 100 ms after the map", input, "whole-process",
                   stats_of(0, &Run::answer), sides[peer].name, stats_of(peer, &Run::answer), counted});
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string program = FILES_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0)
      runs = std::max(1, std::atoi(a.c_str() + 7));
    else if (!a.empty() && a[0] != '-')
      program = a;
    else {
      std::fprintf(stderr, "usage: files-folder-open-bench [--runs=N] [PROGRAM]\n");
      return 2;
    }
  }
  if (auto failed = FilesBench::enter_session(argv, kHomeVar, "files-folder-open-bench")) return *failed;
  const int rc = Bench::run_guarded("files-folder-open-bench", [&] { bench(runs, program); });
  const std::string line = "rm -rf '" + home() + "'";
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "files-folder-open-bench: could not remove the folder\n");
  return rc;
}
