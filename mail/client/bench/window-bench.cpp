// The mail program's window as a user meets it, beside claws-mail and evolution on the same IMAP
// account and neomutt (its header cache warm, in an xterm) as the floor of a terminal client: each
// program started afresh on a private display and bus for three paths,
//   1. from its start until the inbox's first screen of conversations is drawn (and until the list's
//      own area last changed, without what a program opens by itself beside it meanwhile),
//   2. from a click on another folder of thousands of messages until its list is drawn,
//   3. from a click on the list's first row on the screen not yet selected until its message is drawn,
// with the peak resident size of the program and of its web processes, and the longest hold of its
// main loop on each path (a pinger over the accessibility bus, see main-loop-pinger.h).
//
//   mail-window-bench [--runs N] [--messages N] [--only NAME,...] [--cold]
//
// With --cold each run starts over a home whose files are not in the page cache (written out and
// dropped from it after the copy), as after a night away or on a machine short of memory.
//
// With MAIL_WINDOW_BENCH_BASELINE=PROGRAM (a copy of our program from another commit, kept inside
// this build tree so it finds the same web extension), that program runs too, as "baseline", in turn
// with the others over the same synced state: a change is timed beside what it changes, in one run.
//
// The account is the corpus (every folder of the shared Maildir++ tree when tools/bench hands it over;
// else built-in messages in an inbox and an archive) in the Dovecot fixture, synced once by each
// program (ours by its engine in a child process) before the timed runs; every run starts from a copy
// of that synced state. "Drawn" is read from the screen: the last change of the window's pixels
// (X Damage, its bottom status strip left out) before it stays still for a second, once AT-SPI (or,
// for a list without accessible rows, its pixels) shows the list's rows. neomutt's screen is read from
// the tmux pane it runs in inside the xterm.
#include <fcntl.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/client/bench/corpus-maildir.h"
#include "mail/client/bench/frame-watch.h"
#include "mail/client/bench/main-loop-pinger.h"
#include "mail/client/bench/synced-account.h"
#include "mail/client/tests/keyring.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* EMAIL = "tester@example.com";  // the fixture account's
constexpr const char* OTHER_FOLDER = "Archive";
constexpr int WIDTH = 1024, HEIGHT = 768;
// Status bars animate while a program talks to its server; what counts is above them.
constexpr int STATUS_STRIP = 48;
constexpr int QUIET_MS = 1000;
// Every program's scroll bars stay drawn: an overlay one fades in and out after each pointer move,
// which is no part of what a path shows.
constexpr const char* NO_OVERLAY = "GTK_OVERLAY_SCROLLING=0";
constexpr int TIMEOUT_S = 120;

double seconds(gint64 from, gint64 to) { return double(to - from) / 1e6; }

Clock::time_point clock_at(gint64 monotonic) {
  return Clock::now() - std::chrono::microseconds(g_get_monotonic_time() - monotonic);
}

std::string read_output(const std::vector<std::string>& argv) {
  std::string out;
  int status = 0;
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_STDERR_TO_DEV_NULL, {}, &out, nullptr, &status);
  return out;
}

std::string version_of(const std::string& package) {
  const std::string v = read_output({"dpkg-query", "-W", "-f", "${Version}", package});
  return v.empty() ? "unknown" : v;
}

// A home as a program left it, less its sockets and pipes (a run's own).
void copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = to / fs::relative(it->path(), from);
    const auto status = it->symlink_status();
    if (fs::is_symlink(status))
      fs::copy_symlink(it->path(), target);
    else if (fs::is_directory(status))
      fs::create_directories(target);
    else if (fs::is_regular_file(status))
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
  }
  // Written out before a program starts on it, as a user's home is: while the disk is busy, a tree
  // copied a moment ago is still on its way out, and each look-up in it waits for its folder's write.
  if (const int folder = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    syncfs(folder);
    close(folder);
  }
}

// A socket an ended program left in its home makes the next start think it still runs (claws-mail
// then hands over to it and ends at once).
void remove_sockets(const fs::path& home) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (fs::is_socket(it->symlink_status(ec))) fs::remove(it->path(), ec);
}

long status_kb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// The process's descendants whose command name begins with `prefix`.
std::vector<pid_t> descendants(pid_t root, const std::string& prefix) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::map<pid_t, std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    children[parent].push_back(pid);
    names[pid] = line.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> found, todo = {root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    for (pid_t child : children[pid]) {
      if (names[child].rfind(prefix, 0) == 0) found.push_back(child);
      todo.push_back(child);
    }
  }
  return found;
}

// What one run of a program measured; times in seconds.
struct Run {
  double start = 0, folder = 0, open = 0;
  // The start until the message list's own area last changed: what the start is without the message
  // a program opens by itself meanwhile beside the list (ours, with "autoselect").
  double list_start = 0;
  double start_hold = 0, folder_hold = 0, open_hold = 0;
  long program_kb = 0, web_kb = 0;
};

// A graphical mail program: how to start it over a copy of its synced home, and where its lists are.
struct Program {
  std::string name;
  std::string template_home;  // the synced state every run starts from
  std::string run_home;
  std::function<std::vector<std::string>(const std::string& home)> argv;
  std::function<std::vector<std::string>(const std::string& home)> env;
  // Arguments to window-peers.py after the pid: the other folder's row, the list's first row.
  std::vector<std::string> folder_row, first_row;
  // The row opened on the third path: the first on the screen that is not selected, alike for every
  // program, as one opens the folder's first row by itself and another restores where it was scrolled
  // and what was selected. A list read from its pixels gives the lines of its column titles last.
  std::vector<std::string> open_row;
  // A graceful end (the program saves its state); empty for a signal.
  std::function<void(const std::string& home)> quit;
  // For a program that keeps one home for every run: the inbox's row, clicked before each end, as the
  // program starts in the folder it was left in, and a start in the archive is no start of the path.
  std::vector<std::string> home_row;
};

class Bench {
 public:
  Bench(std::string tmp, std::string helper) : tmp_(std::move(tmp)), helper_(std::move(helper)) {
    frames_.pump_in_background();
  }

  // One run of `program` over a fresh copy of its home: the three paths in turn.
  Run run(const Program& program) {
    if (program.template_home != program.run_home) copy_tree(program.template_home, program.run_home);
    if (cold_) MailClientBench::evict(program.run_home);
    Run run;
    const char* profile_dir = g_getenv("MAIL_WINDOW_BENCH_PROFILE");
    const bool profiled = profile_dir && program.name == "ours";
    // A profiled program waits, stopped, until perf has attached: the window's creation and first frame
    // come within perf's own start-up, which an attach to a running process missed.
    auto process = launch(program, program.run_home, profiled);
    // With MAIL_WINDOW_BENCH_PROFILE=DIR, a profile of our program's three paths (perf, call graphs).
    std::unique_ptr<Halcyra::Test::ChildProcess> profiler;
    if (const char* dir = profile_dir; profiled) {
      Halcyra::Test::ChildProcess::Options options;
      options.output_path = tmp_ + "/perf.log";
      // MAIL_WINDOW_BENCH_CALL_GRAPH=dwarf for call chains through libraries built without frame pointers.
      const char* graph = g_getenv("MAIL_WINDOW_BENCH_CALL_GRAPH");
      const std::string call_graph = graph && std::string(graph) == "dwarf" ? "dwarf,16384" : "fp";
      // MAIL_WINDOW_BENCH_FREQUENCY=HZ: more samples, for the parts of one turn of the main loop.
      const char* frequency = g_getenv("MAIL_WINDOW_BENCH_FREQUENCY");
      std::vector<std::string> perf{"perf", "record", "-F", frequency && *frequency ? frequency : "1999",
                                    "--call-graph", call_graph, "-k", "mono", "-o",
                                    std::string(dir) + "/ours-" + std::to_string(++profiles_) + ".data", "-p",
                                    std::to_string(process->pid())};
      // MAIL_WINDOW_BENCH_OFF_CPU=1: each switch off the processor too, with its stack, for what a hold
      // waits on rather than what it computes.
      if (g_getenv("MAIL_WINDOW_BENCH_OFF_CPU"))
        perf.insert(perf.begin() + 2, {"-e", "cpu-clock", "-e", "sched:sched_switch", "-e", "sched:sched_wakeup"});
      // MAIL_WINDOW_BENCH_EVENTS=EVENT,...: more events beside the samples (e.g. probes on the main loop's
      // dispatch and its return, for how long each turn took).
      if (const char* events = g_getenv("MAIL_WINDOW_BENCH_EVENTS"); events && *events) {
        if (!g_getenv("MAIL_WINDOW_BENCH_OFF_CPU")) perf.insert(perf.begin() + 2, {"-e", "cpu-clock"});
        std::istringstream list(events);
        for (std::string event; std::getline(list, event, ',');)
          if (!event.empty()) perf.insert(perf.begin() + 2, {"-e", event});
      }
      // MAIL_WINDOW_BENCH_STRACE=1: the threads' file calls with their times instead (strace), for which
      // file a wait was on; slow, so for naming a wait, not for its length.
      if (g_getenv("MAIL_WINDOW_BENCH_STRACE"))
        perf = {"strace", "-f", "-tt", "-T", "-e", "trace=%file,%desc", "-o",
                std::string(dir) + "/ours-" + std::to_string(profiles_) + ".strace", "-p",
                std::to_string(process->pid())};
      profiler = std::make_unique<Halcyra::Test::ChildProcess>(perf, options);
      // perf says nothing when it is attached; its start-up takes well under this.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      kill(process->pid(), SIGCONT);
    }
    const gint64 start = g_get_monotonic_time();
    MainLoopPinger pinger;
    std::thread pinging([&] { pinger.start(process->pid(), std::chrono::seconds(TIMEOUT_S)); });
    struct Join {
      std::thread& t;
      ~Join() {
        if (t.joinable()) t.join();
      }
    } join{pinging};
    const auto window = wait_for_window(program.name, *process);
    const gint64 first = drawn_after(program, *process, window, start, program.first_row);
    pinging.join();
    run.start = seconds(start, first);
    const FrameWatch::Area list = message_list(program, process->pid());
    const gint64 list_drawn = frames_.last_frame_of(window, list, start);
    run.list_start = list_drawn && list_drawn <= first ? seconds(start, list_drawn) : run.start;
    snapshot(program.name + "-1-start");
    run.start_hold = pinger.longest_hold(clock_at(start), clock_at(first) + std::chrono::milliseconds(100));
    const auto start_hold_at = pinger.longest_hold_sent(clock_at(start), clock_at(first) + std::chrono::milliseconds(100));

    const gint64 clicked = click(program, *process, program.folder_row);
    const gint64 listed = drawn_after(program, *process, window, clicked, program.first_row);
    run.folder = seconds(clicked, listed);
    snapshot(program.name + "-2-folder");
    run.folder_hold = pinger.longest_hold(clock_at(clicked), clock_at(listed) + std::chrono::milliseconds(100));
    const auto folder_hold_at =
        pinger.longest_hold_sent(clock_at(clicked), clock_at(listed) + std::chrono::milliseconds(100));

    const std::string shown_before = ask(process->pid(), pixel_list_args(program, {"viewer"}));
    const std::string selected_before = ask(process->pid(), pixel_list_args(program, {"selection"}));
    const gint64 opened_at = click(program, *process, program.open_row);
    const gint64 opened = frames_.settled_frame_of(window, beside_folders(program, process->pid(), window),
                                                   opened_at, QUIET_MS, deadline());
    if (!opened) throw std::runtime_error(program.name + ": nothing was drawn after the click on a row");
    // A click that missed the row, or a row selected with no message shown, is a failed run, not a time.
    const std::string selected = ask(process->pid(), pixel_list_args(program, {"selection"}));
    const std::string shown_after = ask(process->pid(), pixel_list_args(program, {"viewer"}));
    const bool reselected = selected != selected_before && selected != "nothing" && selected != "none";
    if (!reselected || shown_after == "none" || shown_after == shown_before) {
      keep_tree(program, *process);
      throw std::runtime_error(program.name + ": the click on a row opened no message (" +
                               (reselected ? "another row is selected, but no other message is shown"
                                           : "the selection stayed " + selected_before) +
                               ")");
    }
    run.open = seconds(opened_at, opened);
    snapshot(program.name + "-3-open");
    run.open_hold = pinger.longest_hold(clock_at(opened_at), clock_at(opened) + std::chrono::milliseconds(100));
    const auto open_hold_at =
        pinger.longest_hold_sent(clock_at(opened_at), clock_at(opened) + std::chrono::milliseconds(100));
    pinger.stop();
    std::cout << program.name
              << Halcyra::format(": start %.3f s (its list %.3f s, hold %.0f ms), folder %.3f s (hold %.0f ms), "
                                 "open %.3f s (hold %.0f ms)",
                                 run.start, run.list_start, run.start_hold * 1e3, run.folder, run.folder_hold * 1e3,
                                 run.open, run.open_hold * 1e3)
              << std::endl;
    if (g_getenv("MAIL_WINDOW_BENCH_TRACE")) {
      // Monotonic seconds, as a profile recorded with its clock (perf -k mono) stamps its samples.
      const auto at = [](gint64 monotonic) { return Halcyra::format("%.6f", double(monotonic) / 1e6); };
      const auto sent = [](MainLoopPinger::Clock::time_point t) {
        return Halcyra::format("%.6f", std::chrono::duration<double>(t.time_since_epoch()).count());
      };
      std::ofstream trace(std::string(g_getenv("MAIL_WINDOW_BENCH_TRACE")) + "/" + program.name + ".frames", std::ios::app);
      trace << "start (drawn " << run.start << ", its list at " << list.x << "," << list.y << " " << list.width << "x"
            << list.height << " drawn " << run.list_start << ", from " << at(start) << " to " << at(first) << ", longest hold "
            << run.start_hold << " sent at " << sent(start_hold_at) << ")\n"
            << frames_.describe(window, start) << "folder (drawn " << run.folder << ", from " << at(clicked)
            << " to " << at(listed) << ", longest hold " << run.folder_hold << " sent at " << sent(folder_hold_at)
            << ")\n"
            << frames_.describe(window, clicked) << "open (drawn " << run.open << ", from " << at(opened_at)
            << " to " << at(opened) << ", longest hold " << run.open_hold << " sent at " << sent(open_hold_at)
            << ")\n"
            << frames_.describe(window, opened_at);
    }

    if (profiler) {
      kill(profiler->pid(), SIGINT);
      profiler->wait_for_exit(std::chrono::seconds(60));
    }
    run.program_kb = status_kb(process->pid(), "VmHWM");
    for (pid_t web : descendants(process->pid(), "WebKit")) run.web_kb += status_kb(web, "VmHWM");
    if (const char* dir = g_getenv("MAIL_WINDOW_BENCH_TRACE")) {
      // What each process holds at the end of the paths, by kind, beside its peak.
      std::ofstream trace(std::string(dir) + "/" + program.name + ".memory", std::ios::app);
      std::vector<pid_t> pids = {process->pid()};
      for (pid_t web : descendants(process->pid(), "WebKit")) pids.push_back(web);
      for (pid_t pid : pids) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        trace << name << " " << pid;
        for (const char* field : {"VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem"})
          trace << " " << field << " " << status_kb(pid, field);
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
          if (line.rfind("Pss", 0) == 0) {
            std::istringstream words(line);
            std::string key, value;
            words >> key >> value;
            trace << " " << key << " " << value;
          }
        trace << "\n";
        // Each mapping's share too, for a comparison of two builds by library and by heap.
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        const std::string copied = program.name + "-" + std::to_string(++smaps_) + "-" + name + ".smaps";
        std::ofstream copy(std::string(dir) + "/" + copied);
        copy << smaps.rdbuf();
      }
    }
    if (!program.home_row.empty()) {
      const gint64 clicked = click(program, *process, program.home_row);
      frames_.settled_frame_of(window, beside_folders(program, process->pid(), window), clicked, 3000, deadline());
    }
    end(program, *process);
    return run;
  }

  // Starts `program` over `home` until its window shows, then ends it as a user would: for a first
  // run that fills its caches (`steps` are window-peers.py clicks made meanwhile).
  void warm_up(const Program& program, const std::string& home, const std::vector<std::vector<std::string>>& steps) {
    auto process = launch(program, home);
    const gint64 start = g_get_monotonic_time();
    const auto window = wait_for_window(program.name, *process);
    drawn_after(program, *process, window, start, program.first_row);
    for (const auto& step : steps) {
      const gint64 clicked = click(program, *process, step);
      frames_.settled_frame_of(window, beside_folders(program, process->pid(), window), clicked, 3000, deadline());
    }
    end(program, *process);
  }

  // Runs window-peers.py for process `pid` and answers its line.
  std::string ask(pid_t pid, const std::vector<std::string>& what) {
    std::vector<std::string> argv = {"/usr/bin/python3", helper_, std::to_string(pid)};
    argv.insert(argv.end(), what.begin(), what.end());
    std::string out = read_output(argv);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  FrameWatch& frames() { return frames_; }
  void set_cold(bool cold) { cold_ = cold; }

  // With MAIL_WINDOW_BENCH_TRACE=DIR, the screen as a path left it, for a look afterwards.
  static void snapshot(const std::string& name) {
    if (const char* dir = g_getenv("MAIL_WINDOW_BENCH_TRACE"))
      read_output({"import", "-window", "root", std::string(dir) + "/" + name + ".png"});
  }

 private:
  static gint64 deadline() { return g_get_monotonic_time() + gint64(TIMEOUT_S) * 1000000; }

  // `stopped`: the process stops itself before the program runs (the same process id, for a profiler
  // to attach to), until it is sent SIGCONT.
  std::unique_ptr<Halcyra::Test::ChildProcess> launch(const Program& program, const std::string& home,
                                                      bool stopped = false) {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = tmp_ + "/" + program.name + ".log";
    options.env = program.env(home);
    options.env.push_back(NO_OVERLAY);
    remove_sockets(home);
    frames_.forget();
    std::vector<std::string> argv = program.argv(home);
    if (stopped) argv.insert(argv.begin(), {"/bin/sh", "-c", "kill -STOP $$ && exec \"$@\"", "sh"});
    auto process = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
    if (stopped)
      for (std::string state; state != "T";) {
        std::ifstream stat("/proc/" + std::to_string(process->pid()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || !process->running())
          throw std::runtime_error(program.name + " did not start");
        state = line.substr(close + 2, 1);
        if (state != "T") std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    return process;
  }

  unsigned long wait_for_window(const std::string& name, Halcyra::Test::ChildProcess& process) {
    const gint64 until = deadline();
    while (g_get_monotonic_time() < until) {
      if (auto window = windows_.mapped_window_of(process.pid())) return *window;
      if (!process.running()) throw std::runtime_error(name + " ended before its window showed");
      g_usleep(2000);
    }
    throw std::runtime_error(name + ": no window within " + std::to_string(TIMEOUT_S) + " s");
  }

  // Where the list and the message show: the window beside its folder list, above its status strip.
  FrameWatch::Area beside_folders(const Program& program, pid_t pid, unsigned long window) {
    FrameWatch::Area area = frames_.geometry(window);
    std::vector<std::string> what = {"folders"};
    if (program.folder_row.size() > 2 && std::isdigit(static_cast<unsigned char>(program.folder_row[2][0])))
      what.push_back("0");
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(ask(pid, what).c_str(), "%d %d %d %d", &x, &y, &width, &height) == 4 && width > 0) {
      const int right = std::min(x + width, area.x + area.width);
      area.width -= right - area.x;
      area.x = right;
    }
    area.height = std::max(0, area.height - STATUS_STRIP);
    return area;
  }

  // Where the message list shows; the whole window when it cannot be found.
  FrameWatch::Area message_list(const Program& program, pid_t pid) {
    std::vector<std::string> what = {"list"};
    if (program.first_row.size() > 1) what.push_back(program.first_row[1]);
    FrameWatch::Area area;
    if (std::sscanf(ask(pid, what).c_str(), "%d %d %d %d", &area.x, &area.y, &area.width, &area.height) != 4)
      return {};
    return area;
  }

  // The last frame after `after` before the window beside the folder list stays still, once the list's
  // first row can be found: a pause in the drawing before the rows came is not their frame.
  gint64 drawn_after(const Program& program, Halcyra::Test::ChildProcess& process, unsigned long window,
                     gint64 after, const std::vector<std::string>& row) {
    const gint64 until = deadline();
    while (ask(process.pid(), row) == "none") {
      if (!process.running()) throw std::runtime_error(program.name + " ended");
      if (g_get_monotonic_time() > until) {
        keep_tree(program, process);
        throw std::runtime_error(program.name + ": the list never showed its rows");
      }
      g_usleep(100000);
    }
    const gint64 settled =
        frames_.settled_frame_of(window, beside_folders(program, process.pid(), window), after, QUIET_MS, until);
    if (!settled) {
      // With MAIL_WINDOW_BENCH_TRACE, the window and area watched, what they drew and what was mapped.
      if (const char* dir = g_getenv("MAIL_WINDOW_BENCH_TRACE")) {
        std::ofstream trace(std::string(dir) + "/" + program.name + ".undrawn", std::ios::app);
        const auto area = beside_folders(program, process.pid(), window);
        trace << "window " << window << " area " << area.x << "," << area.y << " " << area.width << "x" << area.height
              << "\n" << frames_.describe(window, after);
        for (const auto& title : windows_.mapped_titles()) trace << "mapped \"" << title << "\"\n";
        keep_tree(program, process);
      }
      throw std::runtime_error(program.name + ": nothing was drawn");
    }
    return settled;
  }

  // With MAIL_WINDOW_BENCH_TRACE, what a program showed when what was looked for was not found.
  void keep_tree(const Program& program, Halcyra::Test::ChildProcess& process) {
    if (const char* dir = g_getenv("MAIL_WINDOW_BENCH_TRACE")) {
      std::ofstream(std::string(dir) + "/" + program.name + ".tree") << ask(process.pid(), {"tree"});
      snapshot(program.name + "-lost");
    }
  }

  // The arguments `what` to window-peers.py, with the lines of column titles of a list read from its
  // pixels (the open row's last argument) when the program's list is one.
  static std::vector<std::string> pixel_list_args(const Program& program, std::vector<std::string> what) {
    if (program.open_row.size() > 2) what.push_back(program.open_row[2]);
    return what;
  }

  gint64 click(const Program& program, Halcyra::Test::ChildProcess& process, const std::vector<std::string>& what) {
    std::string where = ask(process.pid(), what);
    int x = 0, y = 0;
    if (std::sscanf(where.c_str(), "%d %d", &x, &y) != 2) {
      keep_tree(program, process);
      throw std::runtime_error(program.name + ": cannot find " + what[0] + " " + (what.size() > 1 ? what[1] : ""));
    }
    // Let the window settle from finding it, so nothing of that is counted; a row that moved meanwhile
    // (a list still placing what it restored) is looked for again.
    for (const gint64 until = deadline(); g_get_monotonic_time() < until;) {
      g_usleep(200000);
      const std::string again = ask(process.pid(), what);
      if (again == where) break;
      if (std::sscanf(again.c_str(), "%d %d", &x, &y) != 2) {
        keep_tree(program, process);
        throw std::runtime_error(program.name + ": lost " + what[0] + " " + (what.size() > 1 ? what[1] : ""));
      }
      where = again;
    }
    const gint64 at = g_get_monotonic_time();
    frames_.click(x, y);
    return at;
  }

  void end(const Program& program, Halcyra::Test::ChildProcess& process) {
    if (program.quit) {
      program.quit(program.run_home);
      if (process.wait_for_exit(std::chrono::seconds(30))) return;
    }
    process.stop(std::chrono::seconds(10));
  }

  std::string tmp_, helper_;
  bool cold_ = false;
  int profiles_ = 0;
  int smaps_ = 0;
  FrameWatch frames_;
  Halcyra::Test::XWindows windows_;
};

// neomutt in tmux in an xterm: times read from the pane.
struct Terminal {
  std::string socket, rc;
  std::string tmux() const { return "tmux -S " + Glib::shell_quote(socket); }
  // Empty until the server is up.
  std::string screen() const { return read_output({"tmux", "-S", socket, "capture-pane", "-p"}); }
  gint64 wait_for(const std::string& shown) const {
    const gint64 until = g_get_monotonic_time() + gint64(TIMEOUT_S) * 1000000;
    std::string last;
    while (g_get_monotonic_time() < until) {
      last = screen();
      if (last.find(shown) != std::string::npos) return g_get_monotonic_time();
      g_usleep(2000);
    }
    throw std::runtime_error("neomutt never showed \"" + shown + "\"; its screen:\n" + last);
  }
  void keys(const std::vector<std::string>& keys) const {
    std::string line = tmux() + " send-keys";
    for (const auto& k : keys) line += " " + Glib::shell_quote(k);
    Glib::spawn_command_line_sync(line);
  }
};

struct Counts {
  size_t inbox = 0, other = 0;
};

size_t count_dir(const fs::path& maildir) {
  size_t n = 0;
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(maildir / sub, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  }
  return n;
}

Run run_neomutt(const std::string& tmp, const std::string& home, const Counts& counts) {
  copy_tree(home + "-template", home);
  Terminal terminal{tmp + "/tmux.sock", home + "/muttrc"};
  const std::string inner = "TERM=xterm-256color HOME=" + Glib::shell_quote(home) + " neomutt -n -F " +
                            Glib::shell_quote(terminal.rc);
  Halcyra::Test::ChildProcess::Options options;
  options.output_path = tmp + "/neomutt.log";
  const gint64 start = g_get_monotonic_time();
  Halcyra::Test::ChildProcess xterm({"xterm", "-geometry", "160x48+0+0", "-e", "tmux", "-S", terminal.socket,
                                     "new-session", inner},
                                    options);
  Run run;
  const gint64 listed = terminal.wait_for("+INBOX [Msgs:" + std::to_string(counts.inbox));
  run.start = run.list_start = seconds(start, listed);
  g_usleep(200000);
  const gint64 asked = g_get_monotonic_time();
  terminal.keys({"c", std::string("=") + OTHER_FOLDER, "Enter"});
  run.folder = seconds(asked, terminal.wait_for(std::string("+") + OTHER_FOLDER + " [Msgs:" + std::to_string(counts.other)));
  g_usleep(200000);
  const gint64 opened = g_get_monotonic_time();
  terminal.keys({"Enter"});
  run.open = seconds(opened, terminal.wait_for("i:Exit"));
  const std::string pane = read_output({"tmux", "-S", terminal.socket, "display", "-p", "#{pane_pid}"});
  std::vector<pid_t> mutts;
  if (!pane.empty()) {
    const pid_t shell = std::stoi(pane);
    mutts = descendants(shell, "neomutt");
    mutts.push_back(shell);
    for (pid_t mutt : mutts) run.program_kb = std::max(run.program_kb, status_kb(mutt, "VmHWM"));
  }
  terminal.keys({"q", "q"});
  Glib::spawn_command_line_sync(terminal.tmux() + " kill-server");
  if (!xterm.wait_for_exit(std::chrono::seconds(10))) xterm.stop();
  // A neomutt the closed terminal left behind (it outlives its pane's hangup) would pile up run by run.
  for (pid_t mutt : mutts) {
    std::ifstream comm("/proc/" + std::to_string(mutt) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "neomutt") kill(mutt, SIGKILL);
  }
  return run;
}

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  Glib::file_set_contents(path, text);
}

// The account as evolution's registry reads it: the mail account, its identity and its transport.
void write_evolution_sources(const std::string& home, const Halcyra::Test::DovecotFixture& server) {
  const std::string dir = home + "/config/evolution/sources/";
  write_file(dir + "bench-imap.source",
             "[Data Source]\nDisplayName=" + std::string(EMAIL) +
                 "\nEnabled=true\nParent=\n\n[Mail Account]\nBackendName=imapx\nIdentityUid=bench-identity\n"
                 "NeedsInitialSetup=false\n\n[Authentication]\nHost=127.0.0.1\nMethod=PLAIN\nPort=" +
                 std::to_string(server.imap_port()) + "\nRememberPassword=true\nUser=" + server.user() +
                 "\n\n[Security]\nMethod=none\n\n[Offline]\nStaySynchronized=false\n");
  write_file(dir + "bench-identity.source",
             "[Data Source]\nDisplayName=" + std::string(EMAIL) +
                 "\nEnabled=true\nParent=bench-imap\n\n[Mail Identity]\nAddress=" + EMAIL +
                 "\nName=Tester\n\n[Mail Submission]\nTransportUid=bench-smtp\nSentFolder=folder://bench-imap/Sent\n"
                 "\n[Mail Composition]\nDraftsFolder=folder://bench-imap/Drafts\n");
  write_file(dir + "bench-smtp.source",
             "[Data Source]\nDisplayName=" + std::string(EMAIL) +
                 "\nEnabled=true\nParent=bench-imap\n\n[Mail Transport]\nBackendName=smtp\n\n[Authentication]\n"
                 "Host=127.0.0.1\nPort=25\nUser=\n\n[Security]\nMethod=none\n");
}

// claws-mail opens at its start the folder it was last left in, when told to: the inbox, always.
void claws_starts_in(const std::string& clawsrc, const std::string& folder) {
  std::istringstream in(Glib::file_get_contents(clawsrc));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("goto_last_folder_on_startup=", 0) == 0)
      line = "goto_last_folder_on_startup=1";
    else if (line.rfind("last_opened_folder=", 0) == 0)
      line = "last_opened_folder=" + folder;
    out += line + "\n";
  }
  Glib::file_set_contents(clawsrc, out);
}

std::vector<std::string> home_env(const std::string& home) {
  return {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
          "XDG_CACHE_HOME=" + home + "/cache"};
}

// A program that shows mail in a web view, over its own settings file. The web processes run without
// their sandbox, which needs user namespaces this machine's sessions may not have, and draw without
// the GPU, which a virtual display has not.
std::vector<std::string> web_program_env(const std::string& home) {
  auto env = home_env(home);
  env.insert(env.end(), {"GSETTINGS_BACKEND=keyfile", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1",
                         "WEBKIT_DISABLE_COMPOSITING_MODE=1", "WEBKIT_DISABLE_DMABUF_RENDERER=1"});
  return env;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The peers run with their own settings; the accessibility bridge stays on for every program.
  // The accessibility bus's socket goes in the runtime folder, or else in the home's cache, which every
  // session of this user shares: one of theirs would take or remove ours. The folder is in memory where
  // the machine has a place for it, as a session's is: on the disk, a connection to the socket waited
  // for the disk's other writes.
  std::vector<std::string> session_env = {"GSETTINGS_SCHEMA_DIR=" SCHEMA_DIR};
  if (!g_getenv("HALCYRA_BENCH_SESSION")) {
    std::string in_memory = "/dev/shm/mail-window-bench-runtime-XXXXXX";
    char* runtime = access("/dev/shm", W_OK) == 0 && g_mkdtemp(in_memory.data())
                        ? g_strdup(in_memory.c_str())
                        : g_dir_make_tmp("mail-window-bench-runtime-XXXXXX", nullptr);
    if (runtime) {
      session_env.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
      session_env.push_back(std::string("MAIL_WINDOW_BENCH_RUNTIME=") + runtime);
      g_free(runtime);
    }
  }
  if (auto failed = Halcyra::Bench::restart_in_session(argv, {true, session_env})) return *failed;
  if (argc == 7 && std::string(argv[1]) == "--sync")
    return MailClientBench::run_sync(std::stoi(argv[2]), argv[3], argv[4], argv[5], std::stol(argv[6]));

  int messages = 6000, runs = 5;
  bool cold = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--cold") {
      cold = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const std::string value = argv[++i];
    if (option == "--runs")
      runs = std::max(1, std::stoi(value));
    else if (option == "--messages")
      messages = std::max(100, std::stoi(value));
    else if (option == "--only")
      only = split(value);
  }
  const auto wanted = [&](const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
  };
  // A trace or profile folder not made yet would take nothing, in silence: each file goes to an
  // append stream or to perf, neither of which makes it.
  for (const char* name : {"MAIL_WINDOW_BENCH_TRACE", "MAIL_WINDOW_BENCH_PROFILE"})
    if (const char* dir = g_getenv(name); dir && *dir) fs::create_directories(dir);
  Gio::init();
  g_unsetenv("NO_AT_BRIDGE");
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string helper = (fs::path(self).parent_path() / "window-peers.py").string();
  // A folder of its own: the one it is given may be shared (the whole of /tmp, say), and this one goes.
  const std::string tmp = Halcyra::Test::make_temp_subdir("mail-window-bench");
  const int status = Halcyra::Bench::run_guarded("mail-window-bench", [&] {
    // The corpus's folders, or built-in messages: an inbox and an archive, each of thousands.
    const std::string maildir = tmp + "/Mail";
    if (Mirel::Imap::Bench::corpus_dir("").empty()) {
      Mirel::Imap::Bench::write_maildir(maildir, messages / 2);
      Mirel::Imap::Bench::write_maildir(maildir + "/." + OTHER_FOLDER, messages / 2);
    } else {
      MailClientBench::make_corpus_maildir(maildir, messages);
    }
    const Counts counts{count_dir(maildir), count_dir(fs::path(maildir) / (std::string(".") + OTHER_FOLDER))};
    if (counts.other == 0) throw std::runtime_error(std::string("the corpus has no folder ") + OTHER_FOLDER);
    Halcyra::Test::DovecotFixture::Options server_options;
    server_options.tls = false;
    Halcyra::Test::DovecotFixture server(server_options);
    const size_t total = Mirel::Imap::Bench::copy_maildir(server, maildir, false);

    // One keyring daemon on the bus holds every program's password.
    g_setenv("XDG_DATA_HOME", (tmp + "/keyring").c_str(), TRUE);
    MailClientTest::Keyring keyring;
    MailClientTest::Keyring::store(std::string("org.halcyra.mail imap_username:") + EMAIL, server.password());
    Glib::file_set_contents(tmp + "/password", server.password());
    Halcyra::Bench::ProcessOptions store_options;
    store_options.stdin_path = tmp + "/password";
    Halcyra::Bench::time_process({"secret-tool", "store", "--label=bench", "xdg:schema",
                                  "org.gnome.Evolution.Data.Source", "e-source-uid", "bench-imap"},
                                 store_options);

    Bench bench(tmp, helper);
    bench.set_cold(cold);
    std::vector<Program> programs;
    double sync_seconds = 0;
    if (wanted("ours")) {
      const std::string home = tmp + "/ours-template";
      const std::string account_dir = home + "/data/halcyra-mail/" + EMAIL;
      for (const char* sub : {"/config", "/cache"}) fs::create_directories(home + sub);
      MailClientBench::write_account(account_dir, server);
      write_file(home + "/config/glib-2.0/settings/keyfile",
                 "[org/halcyra/mail]\nwindow-width=" + std::to_string(WIDTH) + "\nwindow-height=" +
                     std::to_string(HEIGHT) + "\nwindow-maximize=false\n");
      sync_seconds = MailClientBench::sync_account(self, server, account_dir, long(total), tmp + "/sync");
      Program ours;
      ours.name = "ours";
      ours.template_home = home;
      ours.run_home = tmp + "/ours";
      ours.argv = [](const std::string&) { return std::vector<std::string>{MAIL_PROGRAM}; };
      ours.env = web_program_env;
      ours.folder_row = {"folder", OTHER_FOLDER};
      ours.first_row = {"first-row"};
      ours.open_row = {"row", "1"};
      bench.warm_up(ours, home, {});
      programs.push_back(ours);
      if (const char* baseline = g_getenv("MAIL_WINDOW_BENCH_BASELINE")) {
        Program base = ours;
        base.name = "baseline";
        base.run_home = tmp + "/baseline";
        base.argv = [path = std::string(baseline)](const std::string&) { return std::vector<std::string>{path}; };
        bench.warm_up(base, home, {});
        programs.push_back(base);
      }
    }
    // A peer that cannot be set up or driven here is left out of the table, said why; ours is not.
    std::map<std::string, std::string> left_out;
    const auto leave_out = [&](const std::string& name, const std::string& why) {
      left_out[name] = why;
      std::cout << "left out " << name << ": " << why << std::endl;
    };
    if (wanted("claws-mail")) try {
      const std::string home = tmp + "/claws-template";
      // The set-up assistant, its answers given by its template, writes the account, its folders and
      // its password; then a start opens the inbox and the archive once, so their caches are full.
      write_file(home + "/.claws-mail/accountrc.tmpl",
                 "[AccountTemplate]\nname=Tester\nemail=" + std::string(EMAIL) +
                     "\nsmtpserver=127.0.0.1:25\nrecvtype=1\nrecvserver=127.0.0.1:" +
                     std::to_string(server.imap_port()) + "\nrecvuser=" + server.user() +
                     "\nrecvpass=" + server.password() + "\nsubsonly=0\nsmtpssl=0\nrecvssl=0\n");
      Program claws;
      claws.name = "claws-mail " + version_of("claws-mail");
      claws.template_home = home;
      claws.run_home = tmp + "/claws";
      claws.argv = [](const std::string&) {
        return std::vector<std::string>{"claws-mail", "--geometry",
                                        std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "+0+0"};
      };
      claws.env = [](const std::string& home) { return std::vector<std::string>{"HOME=" + home}; };
      claws.quit = [](const std::string& home) {
        Halcyra::Bench::ProcessOptions o;
        o.env = {"HOME=" + home};
        try {
          Halcyra::Bench::time_process({"claws-mail", "--exit"}, o);
        } catch (const std::runtime_error&) {
        }
      };
      claws.folder_row = {"folder", OTHER_FOLDER, "7"};
      claws.first_row = {"first-row", "1"};
      claws.open_row = {"row", "1", "1"};
      {
        Halcyra::Test::ChildProcess::Options options;
        options.output_path = tmp + "/claws-setup.log";
        options.env = claws.env(home);
        Halcyra::Test::ChildProcess setup(claws.argv(home), options);
        const gint64 until = g_get_monotonic_time() + gint64(TIMEOUT_S) * 1000000;
        while (bench.ask(setup.pid(), {"press", "Save"}) != "pressed" && g_get_monotonic_time() < until) {
          bench.ask(setup.pid(), {"press", "Next"});
        }
        for (int i = 0; i < 300 && !fs::exists(home + "/.claws-mail/folderlist.xml"); ++i) g_usleep(100000);
        g_usleep(2000000);
        claws.quit(home);
        if (!setup.wait_for_exit(std::chrono::seconds(30))) setup.stop();
      }
      const std::string clawsrc = home + "/.claws-mail/clawsrc";
      const std::string inbox = "#imap/" + std::string(server.user()) + "@127.0.0.1:" +
                                std::to_string(server.imap_port()) + "/INBOX";
      claws_starts_in(clawsrc, inbox);
      bench.warm_up(claws, home, {claws.folder_row});
      // It saved the folder it was left in.
      claws_starts_in(clawsrc, inbox);
      programs.push_back(claws);
    } catch (const std::exception& e) {
      leave_out("claws-mail", e.what());
    } catch (const Glib::Error& e) {
      leave_out("claws-mail", e.what());
    }
    if (wanted("evolution")) try {
      // Its account comes from a registry the bus starts, which reads the folders of the bus's
      // environment: one home for every run (so its caches stay from the run before).
      const std::string home = tmp + "/evolution";
      write_evolution_sources(home, server);
      auto update = home_env(home);
      update.insert(update.begin(), "dbus-update-activation-environment");
      Halcyra::Bench::time_process(update);
      Program evolution;
      evolution.name = "evolution " + version_of("evolution");
      evolution.template_home = home;
      evolution.run_home = home;
      evolution.argv = [](const std::string&) {
        return std::vector<std::string>{"evolution", "--component=mail", "--geometry",
                                        std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "+0+0"};
      };
      evolution.env = web_program_env;
      evolution.quit = [](const std::string& home) {
        Halcyra::Bench::ProcessOptions o;
        o.env = home_env(home);
        try {
          Halcyra::Bench::time_process({"evolution", "--quit"}, o);
        } catch (const std::runtime_error&) {
        }
      };
      evolution.folder_row = {"folder", OTHER_FOLDER};
      evolution.first_row = {"first-row"};
      evolution.open_row = {"row", "1"};
      evolution.home_row = {"folder", "Inbox", EMAIL};
      bench.warm_up(evolution, home, {{"folder", "Inbox", EMAIL}, evolution.folder_row, {"folder", "Inbox", EMAIL}});
      programs.push_back(evolution);
    } catch (const std::exception& e) {
      leave_out("evolution", e.what());
    } catch (const Glib::Error& e) {
      leave_out("evolution", e.what());
    }
    const bool with_neomutt = wanted("neomutt");
    const std::string mutt_home = tmp + "/neomutt";
    if (with_neomutt) {
      const std::string home = mutt_home + "-template";
      write_file(home + "/muttrc", "set folder=\"imap://" + server.user() + "@127.0.0.1:" +
                                       std::to_string(server.imap_port()) + "/\"\nset imap_pass=\"" +
                                       server.password() + "\"\nset spoolfile=\"+INBOX\"\nset sort=threads\n"
                                       "set header_cache=\"" + home + "/hcache\"\nset quit=yes\nset mark_old=no\n"
                                       "set imap_check_subscribed=no\nset mail_check_stats=no\n"
                                       // The fixture speaks plain IMAP on loopback.
                                       "set ssl_starttls=no\nset ssl_force_tls=no\n");
      fs::create_directories(home + "/hcache");
      // The header cache is filled by a first run of every path.
      const std::string filled = mutt_home;
      run_neomutt(tmp, filled, counts);
      copy_tree(filled + "/hcache", home + "/hcache");
    }

    std::map<std::string, std::vector<Run>> results;
    // The machine's load as each round began.
    std::vector<double> loads;
    for (int i = 0; i < runs; ++i) {
      double load[3] = {0, 0, 0};
      getloadavg(load, 3);
      loads.push_back(load[0]);
      for (const auto& program : programs) {
        if (left_out.count(program.name)) continue;
        try {
          results[program.name].push_back(bench.run(program));
        } catch (const std::exception& e) {
          if (program.name == "ours") throw;
          // A peer that loses one start on a busy machine is started once more over a fresh copy of
          // its home before it is left out: one lost run dropped it from the whole set.
          std::cout << program.name << ": run " << i + 1 << " tried again after: " << e.what() << std::endl;
          try {
            results[program.name].push_back(bench.run(program));
          } catch (const std::exception& again) {
            results.erase(program.name);
            leave_out(program.name, again.what());
          }
        }
      }
      if (with_neomutt) results["neomutt"].push_back(run_neomutt(tmp, mutt_home, counts));
    }

    const std::string input = Halcyra::format(
        "%zu messages over IMAP (inbox %zu, %s %zu), Dovecot on loopback%s; load %.1f-%.1f", total, counts.inbox,
        OTHER_FOLDER, counts.other, cold ? ", homes not in the page cache" : "",
        *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()));
    const auto stats_of = [&](const std::string& name, double Run::*field) {
      std::vector<double> v;
      for (const auto& r : results[name]) v.push_back(r.*field);
      return Halcyra::Bench::stats(v);
    };
    const auto median_mb = [&](const std::string& name) {
      std::vector<double> v;
      for (const auto& r : results[name]) v.push_back(double(r.program_kb + r.web_kb) / 1024);
      return Halcyra::Bench::stats(v).median;
    };
    const std::string ours = "ours";
    struct Path {
      const char* work;
      double Run::*time;
      double Run::*hold;
    };
    const Path paths[] = {
        {"start to the inbox's first screen of conversations drawn", &Run::start, &Run::start_hold},
        {"start until the inbox's list of conversations is drawn (its own area)", &Run::list_start,
         &Run::start_hold},
        {"switch to a folder of thousands until its list is drawn", &Run::folder, &Run::folder_hold},
        {"open a conversation until its message is drawn", &Run::open, &Run::open_hold},
    };
    for (const auto& [name, list] : results) {
      if (name == ours || !results.count(ours)) continue;
      for (const auto& path : paths) {
        Halcyra::Bench::Row row;
        row.work = path.work;
        row.input = input;
        row.scope = "whole-process";
        row.ours = stats_of(ours, path.time);
        row.peer = name;
        row.peer_stats = stats_of(name, path.time);
        row.note = Halcyra::format("%d runs each, interleaved; longest main-loop hold on the path (median): ours "
                                   "%.0f ms, %s %.0f ms",
                                   runs, stats_of(ours, path.hold).median * 1e3, name.c_str(),
                                   stats_of(name, path.hold).median * 1e3);
        Halcyra::Bench::report(row);
      }
      Halcyra::Bench::Row memory;
      memory.work = "peak resident size of the program with its web processes over the three paths (MB)";
      memory.input = input;
      memory.scope = "whole-process";
      memory.unit = "MB";
      memory.ours = {median_mb(ours), median_mb(ours)};
      memory.peer = name;
      memory.peer_stats = {median_mb(name), median_mb(name)};
      memory.note = "medians";
      Halcyra::Bench::report(memory);
    }
    if (results.count(ours)) {
      Halcyra::Bench::Row hold;
      hold.work = "longest main-loop hold over the three paths";
      hold.input = input;
      hold.scope = "whole-process";
      std::vector<double> v;
      for (const auto& r : results[ours]) v.push_back(std::max({r.start_hold, r.folder_hold, r.open_hold}));
      hold.ours = Halcyra::Bench::stats(v);
      hold.note = Halcyra::format("goal: none over 50 ms; our store synced once by the engine in %.0f s",
                                  sync_seconds);
      Halcyra::Bench::report(hold);
    }
  });
  std::error_code ignored;
  if (const char* trace = g_getenv("MAIL_WINDOW_BENCH_TRACE"))
    try {
      copy_tree(tmp, std::string(trace) + "/run");
    } catch (const fs::filesystem_error&) {
    }
  fs::remove_all(tmp, ignored);
  if (const char* runtime = g_getenv("MAIL_WINDOW_BENCH_RUNTIME")) fs::remove_all(runtime, ignored);
  return status;
}
