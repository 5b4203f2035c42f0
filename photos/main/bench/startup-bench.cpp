// Cold start of the photo program to its first mapped window on an empty library, as whole processes:
// each run has a fresh home and data folder, so it creates the library; the window is then closed as a
// window manager would, and the process's peak resident size is read when it has ended.
//   photos-startup-bench [RUNS [PROGRAM]]   runs (default 10), the program (default the one built beside)
// It needs nothing set up: without a display it starts itself under xvfb-run, and always on a private
// session bus (so each start is the first instance), with the build's compiled schemas.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"

namespace {

namespace Bench = Halcyra::Bench;
constexpr const char* SESSION_MARK = "PHOTOS_STARTUP_BENCH_SESSION";

int restart_in_session(char** argv) {
  std::vector<std::string> args = {"dbus-run-session", "--"};
  if (!g_getenv("DISPLAY"))
    args.insert(args.end(), {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp"});
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  args.push_back(self ? self : argv[0]);
  g_free(self);
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  g_setenv(SESSION_MARK, "1", TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  execvp(raw[0], raw.data());
  std::perror("photos-startup-bench: dbus-run-session");
  return 1;
}

// The mapped top-level window that carries the process id, if any.
Window mapped_window_of(Display* display, pid_t pid) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

struct Run {
  double seconds;
  long peak_rss_kb;
};

Run one_run(Display* display, const char* program) {
  char* home = g_dir_make_tmp("photos-startup-bench-XXXXXX", nullptr);
  if (!home) throw std::runtime_error("no temporary folder");
  const std::string dir = home;
  g_free(home);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* sub : {"data", "cache", "config"}) g_mkdir((dir + "/" + sub).c_str(), 0700);
    g_setenv("HOME", dir.c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(program, program, nullptr);
    _exit(127);
  }
  Window window = 0;
  while (!(window = mapped_window_of(display, pid))) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      throw std::runtime_error("the program ended before its window");
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
      throw std::runtime_error("no window after 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close_window(display, window);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the program did not end cleanly");
  const std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0)
    std::fprintf(stderr, "photos-startup-bench: could not remove %s\n", dir.c_str());
  return {seconds, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_getenv(SESSION_MARK)) return restart_in_session(argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const char* program = argc > 2 ? argv[2] : PHOTOS_PROGRAM;
  return Bench::run_guarded("photos-startup-bench", [&] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    std::vector<long> rss;
    Bench::Stats stats = Bench::repeat(runs, [&] {
      Run run = one_run(display, program);
      rss.push_back(run.peak_rss_kb);
      return run.seconds;
    });
    XCloseDisplay(display);
    std::sort(rss.begin(), rss.end());
    const long median_rss = rss[rss.size() / 2], max_rss = rss.back();
    Bench::report({"cold start to the first mapped window",
                   "empty library, fresh data folder",
                   "whole-process",
                   stats,
                   "",
                   {},
                   "peak RSS median " + std::to_string(median_rss / 1024) + " MB, largest " +
                       std::to_string(max_rss / 1024) + " MB over " + std::to_string(runs) + " runs"});
  });
}
