// Opening a large folder in the file manager's grid and list views, beside thunar opening the same
// folder in its icon and details views, as whole processes under one X server, one session bus and
// one thumbnail service (tumbler): the seconds from the start of the process until its view holds
// every item of the folder, read through AT-SPI, and the process's peak resident size.
//   files-views-bench [--runs=N] [--only=TEXT] [--drop-caches] [--base=OTHER] [PROGRAM]
// PROGRAM defaults to the one built beside; --only keeps the cases whose name contains TEXT; --base
// runs OTHER (an earlier build of ours) as a third side, in turn with the two, and adds a row for it.
//
// The folders: 10,000 empty files, 10,000 small JPEGs, 2,000 folders of 5 files. A cold run starts
// with an empty thumbnail cache, the thumbnail service not running and the folder's pages dropped from
// the page cache (with --drop-caches the kernel's whole page, dentry and inode caches instead); a warm
// run finds every thumbnail made, the service running and the folder read just before.
//
// Where each side's count comes from: our grid's items and both list views' rows are the view's own
// children on AT-SPI; thunar's icon view gives AT-SPI no items, so there its count is the one its model
// shows in the status bar.
#include <atspi/atspi.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "files/src/bench/bench-home.h"
#include "files/src/bench/view-count.h"
#include "tests/support/x-windows.h"

namespace {

namespace Bench = Halcyra::Bench;
using namespace FilesBench;
using Clock = std::chrono::steady_clock;

constexpr const char* kHomeVar = "FILES_VIEWS_BENCH_HOME";
constexpr const char* kThumbnailer = "org.freedesktop.thumbnails.Thumbnailer1";
constexpr int kWidth = 1024, kHeight = 768;

std::string home() { return std::getenv(kHomeVar); }
std::string cache_home() { return home() + "/cache"; }
std::string config_home() { return home() + "/config"; }

void write_file(const std::string& path, const std::string& text) {
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
}

void remove_tree(const std::string& path) {
  const std::string line = "rm -rf '" + path + "'";
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "files-views-bench: could not remove %s\n", path.c_str());
}

// Every regular file under `dir`, recursively.
void for_each_file(const std::string& dir, const std::function<void(const std::string&)>& fn) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return;
  while (const char* name = g_dir_read_name(d)) {
    const std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
      for_each_file(path, fn);
    else
      fn(path);
  }
  g_dir_close(d);
}

struct Folder {
  std::string name;  // as the rows say it
  std::string path;
  int count;
  bool images;
};

std::vector<Folder> make_folders(const std::string& root) {
  std::vector<Folder> folders = {{"10,000 empty files", root + "/empty", 10000, false},
                                 {"10,000 small JPEGs", root + "/jpegs", 10000, true},
                                 {"2,000 folders of 5 files", root + "/folders", 2000, false}};
  for (const auto& f : folders) g_mkdir_with_parents(f.path.c_str(), 0700);
  char name[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(name, sizeof name, "/file %05d", i);
    write_file(folders[0].path + name, "");
  }
  // Photo-sized names and a colour each, so no two thumbnails are alike.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  for (int i = 0; i < 10000; ++i) {
    gdk_pixbuf_fill(pixbuf, ((guint32(i) * 2654435761u) & 0xffffff00u) | 0xffu);
    std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, (folders[1].path + name).c_str(), "jpeg", &error, "quality", "80", nullptr)) {
      std::string message = error->message;
      g_error_free(error);
      g_object_unref(pixbuf);
      throw std::runtime_error(message);
    }
  }
  g_object_unref(pixbuf);
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "/folder %04d", i);
    const std::string sub = folders[2].path + name;
    g_mkdir(sub.c_str(), 0700);
    for (int k = 0; k < 5; ++k) write_file(sub + "/note " + std::to_string(k) + ".txt", "");
  }
  return folders;
}

// --- the session bus: the thumbnail service -------------------------------------------------------

GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) throw std::runtime_error("no session bus");
  return bus;
}

std::optional<guint32> owner_pid(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

// Ends the thumbnail service this session's bus started, so the next request starts it afresh.
void stop_thumbnailer() {
  auto pid = owner_pid(kThumbnailer);
  if (!pid) return;
  kill(pid_t(*pid), SIGTERM);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (owner_pid(kThumbnailer) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct FinishedWait {
  std::vector<guint32> pending;
  GMainLoop* loop;
};

// Has the service make the normal and large thumbnails of every file, and waits until it has.
void make_thumbnails(const Folder& folder) {
  std::vector<std::string> uris;
  for_each_file(folder.path, [&](const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  });
  FinishedWait wait{{}, g_main_loop_new(nullptr, FALSE)};
  const guint subscription = g_dbus_connection_signal_subscribe(
      session_bus(), kThumbnailer, kThumbnailer, "Finished", "/org/freedesktop/thumbnails/Thumbnailer1", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
        auto* w = static_cast<FinishedWait*>(data);
        guint32 handle = 0;
        g_variant_get(params, "(u)", &handle);
        w->pending.erase(std::remove(w->pending.begin(), w->pending.end(), handle), w->pending.end());
        if (w->pending.empty()) g_main_loop_quit(w->loop);
      },
      &wait, nullptr);
  for (const char* flavor : {"normal", "large"}) {
    GVariantBuilder u, m;
    g_variant_builder_init(&u, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&m, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) {
      g_variant_builder_add(&u, "s", uri.c_str());
      g_variant_builder_add(&m, "s", "image/jpeg");
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session_bus(), kThumbnailer, "/org/freedesktop/thumbnails/Thumbnailer1", kThumbnailer, "Queue",
        g_variant_new("(asasssu)", &u, &m, flavor, "default", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        60000, nullptr, &error);
    if (!reply) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("the thumbnail service: " + message);
    }
    guint32 handle = 0;
    g_variant_get(reply, "(u)", &handle);
    g_variant_unref(reply);
    wait.pending.push_back(handle);
  }
  g_main_loop_run(wait.loop);
  g_dbus_connection_signal_unsubscribe(session_bus(), subscription);
  g_main_loop_unref(wait.loop);
}

// --- caches -------------------------------------------------------------------------------------------

void make_cold(const Folder& folder, bool drop_caches) {
  stop_thumbnailer();
  remove_tree(cache_home() + "/thumbnails");
  if (drop_caches) {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    if (!drop) throw std::runtime_error("cannot write /proc/sys/vm/drop_caches");
    return;
  }
  for_each_file(folder.path, [](const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  });
}

// --- one run --------------------------------------------------------------------------------------------

struct Side {
  std::string name;
  std::vector<std::string> argv;  // the folder is appended
  std::function<void(bool list)> configure;
  std::function<CountFrom(bool list)> count_from;
};

struct Run {
  double seconds;
  long peak_rss_kb;
  // User and system time of the whole process, to its end: less touched by a busy machine.
  double cpu_seconds;
};

// A run whose view never showed the whole folder: thunar's icon view now and then opens with one
// item selected, which its status bar then describes instead of the folder.
struct Stuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};
constexpr int kStuckAfterSeconds = 90;

Run one_run(Halcyra::Test::XWindows& display, const Side& side, const Folder& folder, bool list) {
  side.configure(list);
  // Off the window: the status bar of an icon view tells of the item under the pointer instead of
  // the folder.
  if (std::system("xdotool mousemove 1279 1023") != 0) throw std::runtime_error("xdotool failed");
  const CountFrom from = side.count_from(list);
  std::vector<std::string> argv = side.argv;
  argv.push_back(folder.path);
  const auto start = Clock::now();
  const pid_t pid = start_quietly(argv);
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  int last = -1;
  const auto check_alive = [&] {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error(side.name + " ended before its view was full");
    if (elapsed() > kStuckAfterSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw Stuck(side.name + ": the view did not reach " + std::to_string(folder.count) + " items in " +
                  std::to_string(kStuckAfterSeconds) + " s (last read: " + std::to_string(last) + ")");
    }
  };
  ViewCounter counter(pid, from);
  double seconds = -1;
  while (seconds < 0) {
    check_alive();
    const int n = counter.read();
    last = n;
    if (n >= folder.count) {
      seconds = elapsed();
      break;
    }
    if (n == kItemDescribed) {
      int status = 0;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw Stuck(side.name + ": its status bar describes a selected item, not the folder");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Closed as a window manager closes it; the process then ends by itself.
  std::optional<unsigned long> window = display.mapped_window_of(pid);
  if (window) display.close(*window);
  const rusage usage = reap(pid, std::chrono::seconds(30), SIGTERM);
  const auto to_seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {seconds, usage.ru_maxrss, to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime)};
}

// A stuck run is run again, four times at most; how often is told with the figures.
Run run_again_if_stuck(Halcyra::Test::XWindows& display, const Side& side, const Folder& folder, bool list,
                       const std::function<void()>& prepare, int& again) {
  for (int attempt = 0;; ++attempt) {
    prepare();
    try {
      return one_run(display, side, folder, list);
    } catch (const Stuck& stuck) {
      if (attempt == 4) throw;
      std::fprintf(stderr, "files-views-bench: %s; once more\n", stuck.what());
      ++again;
    }
  }
}

std::string rss_note(std::vector<long> rss) {
  std::sort(rss.begin(), rss.end());
  return std::to_string(rss[rss.size() / 2] / 1024) + " MB";
}

std::string cpu_note(std::vector<double> cpu) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", Bench::stats(std::move(cpu)).median);
  return text;
}

void run_case(Halcyra::Test::XWindows& display, const Side& ours, const Side& peer, const Side* base,
              const Folder& folder, bool list, bool cold, int runs, bool drop_caches) {
  const auto prepare = [&] {
    if (cold) make_cold(folder, drop_caches);
  };
  int ours_again = 0, peer_again = 0, base_again = 0;
  if (!cold) {
    if (folder.images) make_thumbnails(folder);
    // Reads the folder, the programs and their libraries once each.
    run_again_if_stuck(display, ours, folder, list, prepare, ours_again);
    run_again_if_stuck(display, peer, folder, list, prepare, peer_again);
    if (base) run_again_if_stuck(display, *base, folder, list, prepare, base_again);
    ours_again = peer_again = base_again = 0;
  }
  std::vector<long> ours_rss, peer_rss, base_rss;
  std::vector<double> ours_cpu, peer_cpu, base_cpu;
  std::vector<double> base_seconds;
  const Bench::Pair pair = Bench::interleave(
      runs,
      [&] {
        const Run r = run_again_if_stuck(display, ours, folder, list, prepare, ours_again);
        ours_rss.push_back(r.peak_rss_kb);
        ours_cpu.push_back(r.cpu_seconds);
        if (base) {
          const Run b = run_again_if_stuck(display, *base, folder, list, prepare, base_again);
          base_rss.push_back(b.peak_rss_kb);
          base_cpu.push_back(b.cpu_seconds);
          base_seconds.push_back(b.seconds);
        }
        return r.seconds;
      },
      [&] {
        const Run r = run_again_if_stuck(display, peer, folder, list, prepare, peer_again);
        peer_rss.push_back(r.peak_rss_kb);
        peer_cpu.push_back(r.cpu_seconds);
        return r.seconds;
      });
  std::string again;
  if (ours_again + peer_again + base_again > 0)
    again = "; runs made again (a selected item in the status bar, or " + std::to_string(kStuckAfterSeconds) +
            " s without the whole folder): ours " + std::to_string(ours_again) + ", thunar " +
            std::to_string(peer_again) + (base ? ", base " + std::to_string(base_again) : std::string());
  const std::string view = list ? "list view" : "icon view";
  const std::string work = "open a folder until the " + view + " holds every item";
  const std::string input = folder.name + ", " + (cold ? "cold" : "warm") + " cache";
  const std::string counted = std::to_string(runs) + " runs each" + again;
  Bench::report({work, input, "whole-process", pair.ours, "thunar", pair.peer,
                 "peak RSS median: ours " + rss_note(ours_rss) + ", thunar " + rss_note(peer_rss) +
                     "; CPU to the end median: ours " + cpu_note(ours_cpu) + ", thunar " +
                     cpu_note(peer_cpu) + "; " + counted});
  if (base)
    Bench::report({work, input, "whole-process", pair.ours, "base", Bench::stats(base_seconds),
                   "peak RSS median: ours " + rss_note(ours_rss) + ", base " + rss_note(base_rss) +
                       "; CPU to the end median: ours " + cpu_note(ours_cpu) + ", base " +
                       cpu_note(base_cpu) + "; " + counted});
}

void xfconf(const std::string& property, const std::string& type, const std::string& value) {
  const std::string line =
      "xfconf-query -c thunar -p " + property + " -n -t " + type + " -s " + value + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("xfconf-query failed for " + property);
}

int bench(int runs, const std::string& only, bool drop_caches, const std::string& program,
          const std::string& base_program) {
  atspi_init();
  // The programs must load the accessibility bridge: the counts are read through it.
  g_unsetenv("NO_AT_BRIDGE");
  // A busy program answers late; a short time-out would read as no answer.
  atspi_set_timeout(60000, 60000);
  Halcyra::Test::XWindows display;
  if (!display.ok()) throw std::runtime_error("cannot open the display");
  const std::vector<Folder> folders = make_folders(home() + "/folders");

  Side ours{"ours",
            {program},
            [](bool list) {
              g_mkdir_with_parents((config_home() + "/glib-2.0/settings").c_str(), 0700);
              write_file(config_home() + "/glib-2.0/settings/keyfile",
                         std::string("[org/halcyra/files/preferences]\ndefault-viewmode='") +
                             (list ? "list" : "icon") + "'\nrestore-tabs=false\nwindow-width=" +
                             std::to_string(kWidth) + "\nwindow-height=" + std::to_string(kHeight) +
                             "\nmaximized=false\n");
            },
            [](bool) { return CountFrom::VIEW; }};
  Side peer{"thunar",
            {"thunar"},
            [](bool list) {
              xfconf("/last-view", "string", list ? "ThunarDetailsView" : "ThunarIconView");
              xfconf("/last-window-width", "int", std::to_string(kWidth));
              xfconf("/last-window-height", "int", std::to_string(kHeight));
              xfconf("/last-window-maximized", "bool", "false");
            },
            [](bool list) { return list ? CountFrom::VIEW : CountFrom::STATUS_BAR; }};

  Side base = ours;
  base.name = "base";
  base.argv = {base_program};

  for (const auto& folder : folders)
    for (bool list : {false, true})
      for (bool cold : {true, false}) {
        const std::string name = folder.name + (list ? " list" : " icon") + (cold ? " cold" : " warm");
        if (!only.empty() && name.find(only) == std::string::npos) continue;
        run_case(display, ours, peer, base_program.empty() ? nullptr : &base, folder, list, cold, runs,
                 drop_caches);
      }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  bool drop_caches = false;
  std::string only, base, program = FILES_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0)
      runs = std::atoi(a.c_str() + 7);
    else if (a.rfind("--only=", 0) == 0)
      only = a.substr(7);
    else if (a.rfind("--base=", 0) == 0)
      base = a.substr(7);
    else if (a == "--drop-caches")
      drop_caches = true;
    else if (!a.empty() && a[0] != '-')
      program = a;
    else {
      std::fprintf(
          stderr,
          "usage: files-views-bench [--runs=N] [--only=TEXT] [--drop-caches] [--base=OTHER] [PROGRAM]\n");
      return 2;
    }
  }
  if (auto failed = FilesBench::enter_session(argv, kHomeVar, "files-views-bench")) return *failed;
  const int rc =
      Bench::run_guarded("files-views-bench", [&] { bench(runs, only, drop_caches, program, base); });
  remove_tree(home());
  return rc;
}
