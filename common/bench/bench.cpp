/*
 * Measures benchmarks and prints their results. The timing functions give seconds for a process, a
 * call or a text appearing in tmux; interleave() and repeat() run such measurements and pass the
 * samples through stats() to a minimum and a median, which report() writes as one line for people
 * and one tab-separated RESULT line. restart_in_session() runs the program again under a bus or
 * display of its own and clears up after it, with the session's pid kept in a global for the
 * signal handler. The memory readers at the end take their numbers from /proc.
 */
#include "common/bench/bench.h"

#include <glibmm/error.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace Halcyra::Bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

// The parent's environment with `extra` set over it.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  // Keyed by name, so a variable given twice ends up as one entry and the later one wins: "A=1"
  // from the parent and "A=2" from `extra` give just "A=2". A bare "FOO" becomes "FOO=", a
  // variable set to nothing.
  std::map<std::string, std::string> vars;
  auto add = [&](const std::string& entry) {
    auto eq = entry.find('=');
    vars[entry.substr(0, eq)] = eq == std::string::npos ? entry + "=" : entry;
  };
  for (char** e = environ; *e; ++e) add(*e);
  for (const auto& e : extra) add(e);
  std::vector<std::string> out;
  for (auto& [name, entry] : vars) out.push_back(std::move(entry));
  return out;
}

// The pointers lead into `strings`, so that vector must outlive the result and stay unchanged
// while it is used. The closing null is how posix_spawn finds the end of an argument or
// environment list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> v;
  for (auto& s : strings) v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

// Owns the list of files to open in the child before its program starts. Copying is off because
// two copies would destroy the same list twice.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void open(int fd, const std::string& path, int flags) {
    // An empty path means the null device: no input when reading, discarded output when writing.
    // The mode 0644 matters just for flags with O_CREAT.
    const char* p = path.empty() ? "/dev/null" : path.c_str();
    if (int e = posix_spawn_file_actions_addopen(&actions_, fd, p, flags, 0644))
      throw std::runtime_error(std::string("posix_spawn_file_actions_addopen: ") + std::strerror(e));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Turns tabs and line breaks into blanks, one for one, so a free text can't add a field or a line
// to the RESULT record or the failure file.
std::string clean(const std::string& text) {
  std::string s = text;
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return s;
}

// Nine significant digits without a unit, for the RESULT line; report() also passes MB values
// through here.
std::string seconds(double s) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", s);
  return buf;
}

// A time for people: the unit that keeps three or four digits.
std::string readable(double s) {
  char buf[40];
  // For example 0.0123 fails the first test and prints as "12.300 ms"; zero falls through to the
  // last branch as "0.0 ns".
  if (s >= 1)
    std::snprintf(buf, sizeof buf, "%.3f s", s);
  else if (s >= 1e-3)
    std::snprintf(buf, sizeof buf, "%.3f ms", s * 1e3);
  else if (s >= 1e-6)
    std::snprintf(buf, sizeof buf, "%.3f us", s * 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.1f ns", s * 1e9);
  return buf;
}

}  // namespace

// Takes the samples by value because it sorts them. With an even count the median is the mean of
// the two middle ones: {4, 1, 3, 2} gives minimum 1 and median 2.5.
Stats stats(std::vector<double> samples) {
  if (samples.empty()) throw std::invalid_argument("stats: no samples");
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {samples.front(), median};
}

// Returns as soon as the child is started, so the caller has to wait for the pid. Output files are
// created or emptied first. `argv` and `env` are local copies, since the pointer lists need
// writable strings that live through the spawn.
int start_process(std::vector<std::string> argv, ProcessOptions options) {
  if (argv.empty()) throw std::invalid_argument("start_process: no command");
  FileActions actions;
  actions.open(STDIN_FILENO, options.stdin_path, O_RDONLY);
  actions.open(STDOUT_FILENO, options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
  actions.open(STDERR_FILENO, options.stderr_path, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<std::string> env = environment(options.env);
  std::vector<char*> c_env = c_strings(env);
  std::vector<char*> c_args = c_strings(argv);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message is built from `e` and not from
  // errno.
  if (int e = posix_spawnp(&pid, c_args[0], actions.get(), nullptr, c_args.data(), c_env.data()))
    throw std::runtime_error("cannot run " + joined(argv) + ": " + std::strerror(e));
  return pid;
}

double time_process(std::vector<std::string> argv, ProcessOptions options) {
  if (argv.empty()) throw std::invalid_argument("time_process: no command");
  // Kept for the error messages, as `argv` is moved into start_process() below.
  const std::vector<std::string> command = argv;
  // The start's own setup takes microseconds beside a process's life.
  const auto start = Clock::now();
  const pid_t pid = start_process(std::move(argv), std::move(options));
  int status = 0;
  // A signal handled in this process can interrupt the wait; the child is still running then, so
  // the wait is taken up again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
  }
  // Read straight after the wait, before the status is judged. A run that was killed or ended with
  // a non-zero status throws below and gives no time, so a quick failure can't pass as a fast
  // result.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (WIFSIGNALED(status))
    throw std::runtime_error(joined(command) + " was killed by signal " + std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(joined(command) + " failed with status " + std::to_string(WEXITSTATUS(status)));
  return elapsed;
}

// An exception from `fn` passes through, and no time is returned.
double time_call(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes turns, ours first: two pairs run as ours, peer, ours, peer. A slow change in the machine's
// load or clock speed then falls on both sides instead of on whichever ran last.
Pair interleave(int pairs, const std::function<double()>& ours, const std::function<double()>& peer) {
  if (pairs < 1) throw std::invalid_argument("interleave: at least one pair");
  std::vector<double> a, b;
  for (int i = 0; i < pairs; ++i) {
    a.push_back(ours());
    b.push_back(peer());
  }
  return {stats(std::move(a)), stats(std::move(b))};
}

Stats repeat(int runs, const std::function<double()>& run) {
  if (runs < 1) throw std::invalid_argument("repeat: at least one run");
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) samples.push_back(run());
  return stats(std::move(samples));
}

// Flushes so that the row is out before later work starts, even when standard output is a pipe or
// a file.
void report(const Row& row) {
  report(row, std::cout);
  std::cout.flush();
}

// All checks come before the first write, so a refused row leaves nothing in `out`. An empty
// `peer` means there is no comparison, and `peer_stats` is then neither checked nor printed.
void report(const Row& row, std::ostream& out) {
  if (row.scope != "whole-process" && row.scope != "in-process")
    throw std::invalid_argument("report: scope must be whole-process or in-process, not '" + row.scope + "'");
  if (!row.unit.empty() && row.unit != "MB")
    throw std::invalid_argument("report: unit must be seconds or MB, not '" + row.unit + "'");
  const auto shown = [&](double v) {
    if (row.unit.empty()) return readable(v);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f MB", v);
    return std::string(buf);
  };
  // A time below zero (or not a number) comes from a subtraction gone wrong, never from a measurement:
  // printed, it would read as a result.
  auto check = [&](const Stats& s, const char* side) {
    // The test is written as !(t >= 0) because a comparison with NaN is false, so NaN is refused
    // too; isfinite then catches infinity.
    for (double t : {s.min, s.median})
      if (!(t >= 0) || !std::isfinite(t))
        throw std::invalid_argument("report: " + clean(row.work) + ": " + side + " time " + std::to_string(t) +
                                    " is no measurement");
  };
  check(row.ours, "our");
  if (!row.peer.empty()) check(row.peer_stats, "the peer's");
  out << clean(row.work);
  if (!row.input.empty()) out << " [" << clean(row.input) << "]";
  out << " (" << row.scope << "): ours min " << shown(row.ours.min) << ", median " << shown(row.ours.median);
  if (!row.peer.empty()) {
    out << "; " << clean(row.peer) << " min " << shown(row.peer_stats.min) << ", median "
        << shown(row.peer_stats.median);
    // The ratio is ours over the peer's, from the medians: 0.5 s against 2 s prints 0.25, so below
    // 1 ours is smaller. A peer median of zero has no ratio.
    if (row.peer_stats.median > 0) {
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.2f", row.ours.median / row.peer_stats.median);
      out << "; ratio " << ratio;
    }
  }
  if (!row.note.empty()) out << " (" << clean(row.note) << ")";
  out << "\n";
  // Nine fields, with the peer's three left empty but still present when there is no peer, so the
  // columns keep their places. A tenth field, the unit, is added just for MB. The scope needs no
  // clean(), as it was checked against two fixed words.
  out << "RESULT\t" << clean(row.work) << '\t' << clean(row.input) << '\t' << row.scope << '\t'
      << seconds(row.ours.min) << '\t' << seconds(row.ours.median) << '\t' << clean(row.peer) << '\t'
      << (row.peer.empty() ? "" : seconds(row.peer_stats.min)) << '\t'
      << (row.peer.empty() ? "" : seconds(row.peer_stats.median));
  if (!row.unit.empty()) out << '\t' << row.unit;
  out << "\n";
}

namespace {

// Does two jobs: its presence tells the restarted program that it is already inside the session,
// and its value, the runtime folder, lets processes_marked() find the processes of that session.
constexpr const char* kInside = "HALCYRA_BENCH_SESSION";

// The processes whose environment carries `mark` ("NAME=value"), as a session's daemons inherit it
// from the bus that started them.
std::vector<pid_t> processes_marked(const std::string& mark) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips names that aren't wholly a number, the init process and this process, since the caller
    // sends signals to whatever is returned.
    if (*end || pid <= 1 || pid == getpid()) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
    // The entries in environ are separated by null bytes and compared whole. A process that has
    // ended or whose file can't be read gives no entries and is passed over.
    for (std::string variable; std::getline(in, variable, '\0');)
      if (variable == mark) {
        found.push_back(pid_t(pid));
        break;
      }
  }
  closedir(proc);
  return found;
}

// Ends what the session left running: a few seconds to end on their own terms (the file-system
// daemon's FUSE process removes its mount as it ends), then no choice.
void end_session_processes(const std::string& mark) {
  // Rounds 0 to 39 ask with SIGTERM for about four seconds, rounds 40 to 59 use SIGKILL for about
  // two. The list is read anew every round, so processes started meanwhile are found as well;
  // after the last round it returns whatever is left.
  for (int round = 0; round < 60; ++round) {
    const std::vector<pid_t> left = processes_marked(mark);
    if (left.empty()) return;
    for (pid_t pid : left) kill(pid, round < 40 ? SIGTERM : SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Detaches the mounts below `folder` that a killed FUSE process left, deepest first.
void unmount_below(const std::string& folder) {
  std::ifstream in("/proc/self/mountinfo");
  std::vector<std::string> points;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    // The added slash keeps a neighbour such as /tmp/ab out when the folder is /tmp/a, and also
    // leaves out the folder itself.
    if (point.rfind(folder + "/", 0) == 0) points.push_back(point);
  }
  // Sorting through reverse iterators gives descending order, which puts /r/a/b before /r/a.
  // MNT_DETACH takes a mount out of the tree even while it is in use.
  std::sort(points.rbegin(), points.rend());
  for (const auto& point : points) umount2(point.c_str(), MNT_DETACH);
}

// A missing variable and one set to nothing both come back empty.
std::string env_value(const std::vector<std::string>& env, const std::string& name) {
  for (const auto& e : env)
    if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
  return {};
}

// Global because a signal handler takes no other argument. Zero means no session, and pass_on()
// checks for it because kill() with pid 0 would signal this whole process group.
pid_t session_pid = 0;

// A signal that ends the benchmark (ctrl+C, tools/bench's time-out) ends the session first, so that
// its clean-up still runs.
void pass_on(int sig) {
  if (session_pid > 0) kill(session_pid, sig);
}

}  // namespace

// No value means the caller should carry on in this process: it is already inside a session, or it
// needs neither a display nor a bus. Otherwise the whole program has run in the child and the
// value is the exit status to end with. `argv` must end with a null pointer, as main's does.
std::optional<int> restart_in_session(char** argv, const SessionOptions& options) {
  const bool need_display = !std::getenv("DISPLAY");
  if (std::getenv(kInside) || (!need_display && !options.private_bus)) return std::nullopt;
  std::vector<std::string> args;
  // The wrappers nest from the outside in: the bus session runs xvfb-run, which runs this program
  // with its own arguments.
  if (options.private_bus) args.insert(args.end(), {"dbus-run-session", "--"});
  if (need_display) args.insert(args.end(), {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp -noreset"});
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink() doesn't end its result with a null byte, so the length it returned is used; argv[0]
  // stands in when the link can't be read.
  args.push_back(n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]));
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  // A runtime folder of the session's own, where the caller gave none: there the bus's services keep
  // their sockets and the file-system daemon its FUSE mount, which in a home or a cache folder would
  // keep the benchmark from removing it.
  std::vector<std::string> env = options.env;
  // Looks just at the variables the caller passed. A runtime folder inherited from the parent's
  // environment doesn't count and is replaced in the session.
  std::string runtime = env_value(env, "XDG_RUNTIME_DIR");
  if (runtime.empty()) {
    const char* base = std::getenv("HALCYRA_TEST_TMPDIR");
    std::string templ = std::string(base && *base ? base : g_get_tmp_dir()) + "/bench-session-XXXXXX";
    if (!g_mkdtemp_full(templ.data(), 0700)) {
      std::cerr << "no runtime folder for the session: " << std::strerror(errno) << "\n";
      return 1;
    }
    runtime = templ;
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
  }
  // Every process of the session carries the mark, also those its bus starts, which outlive it.
  const std::string mark = std::string(kInside) + "=" + runtime;
  // The mark also stops the restart from repeating: the child finds the variable set and returns
  // at the top.
  env.push_back(mark);
  std::vector<std::string> full_env = environment(env);
  std::vector<char*> c_env = c_strings(full_env);
  std::vector<char*> c_args = c_strings(args);
  struct sigaction passing {};
  passing.sa_handler = pass_on;
  sigemptyset(&passing.sa_mask);
  struct sigaction old_term {}, old_int {};
  // The handlers are set before the spawn, so a signal during the session is passed on instead of
  // ending this process before the clean-up. They are set without SA_RESTART, so waitpid() can
  // return EINTR, and the loop below goes on waiting for the child to finish.
  sigaction(SIGTERM, &passing, &old_term);
  sigaction(SIGINT, &passing, &old_int);
  int status = 0;
  if (int e = posix_spawnp(&session_pid, c_args[0], nullptr, nullptr, c_args.data(), c_env.data())) {
    std::cerr << args[0] << ": " << std::strerror(e) << "\n";
    // Encodes a failed start as an exit with status 1, so it goes through the same clean-up and
    // decoding as a real run.
    status = W_EXITCODE(1, 0);
  } else {
    while (waitpid(session_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Cleared before the old handlers return: the child has been reaped, and its number may soon
  // belong to another process.
  session_pid = 0;
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  // Nothing of the session stays: its daemons, their mounts, its runtime folder.
  end_session_processes(mark);
  unmount_below(runtime);
  std::error_code ignored;
  // Comes last, when the processes are gone and the mounts detached, so that the removal doesn't
  // walk into a mounted file system. A runtime folder given by the caller is removed too.
  std::filesystem::remove_all(runtime, ignored);
  // The shell's convention for a death by signal: SIGTERM, 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Returns an exit status for main: 0 when `body` returns, 1 when it throws one of the two kinds
// caught here.
int run_guarded(const char* who, const std::function<void()>& body) {
  std::string line;
  try {
    body();
    return 0;
  } catch (const Glib::Error& err) {
    line = std::string(who) + ": " + err.what().raw();
  } catch (const std::exception& err) {
    line = std::string(who) + ": " + err.what();
  }
  std::cerr << line << "\n";
  if (const char* path = std::getenv("HALCYRA_BENCH_FAILURE"); path && *path) {
    // Opened for appending, so earlier failures in the file are kept, and clean() holds each one
    // to a single line.
    std::ofstream failure(path, std::ios::app);
    failure << clean(line) << "\n";
  }
  return 1;
}

double time_in_tmux(const std::string& socket, const std::string& command, const std::string& shown,
                    double timeout_s) {
  // The server has a socket of its own, so kill-server below ends just this one and not the user's
  // sessions.
  const std::string tmux = "tmux -S " + Glib::shell_quote(socket);
  const auto start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  // The clock is already running, so the result includes starting tmux. The pane is 200 columns
  // wide; a text that wraps is split by a line break in the capture and isn't found.
  Glib::spawn_command_line_sync(tmux + " new-session -d -x 200 -y 50 " + Glib::shell_quote(command));
  double seconds = -1;
  std::string screen;
  for (;;) {
    int status = 0;
    Glib::spawn_command_line_sync(tmux + " capture-pane -p", &screen, nullptr, &status);
    // Looked at before the time-out, so the screen is captured at least once. The result is as
    // fine as one capture plus the 2 ms pause.
    if (screen.find(shown) != std::string::npos) {
      seconds = elapsed();
      break;
    }
    if (elapsed() > timeout_s) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Glib::spawn_command_line_sync(tmux + " kill-server");
  // Thrown after kill-server, so a time-out doesn't leave the server running; -1 marks that the
  // text was not seen.
  if (seconds < 0) throw std::runtime_error("the pane never showed " + shown + "; its screen:\n" + screen);
  return seconds;
}

namespace {
long status_kb(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // `field` includes its colon. For "VmRSS:   1234 kB" the rest is "   1234 kB", and stol skips
  // the blanks and stops at the unit, giving 1234. A process that is gone, or has no such line,
  // counts as 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}
}  // namespace

long resident_kb(int pid) { return status_kb(pid, "VmRSS:"); }

long peak_resident_kb(int pid) { return status_kb(pid, "VmHWM:"); }

// Adds up direct children, not their descendants. An empty prefix takes them all. Memory shared
// between children is counted once for each of them.
long children_resident_kb(int parent, const std::string& name_prefix) {
  long total = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    const int pid = atoi(e->d_name);
    if (pid <= 0 || pid == parent) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t open = line.find('('), close = line.rfind(')');
    // A process that ended meanwhile gives an empty line and is skipped. The last check keeps
    // substr() in range: for "42 (a) b) S 7" the last parenthesis is at 8, so the rest starts at
    // 10 with "S 7".
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    // The kernel cuts this name to 15 characters, so a longer prefix matches nothing.
    if (ppid == parent && line.compare(open + 1, name_prefix.size(), name_prefix) == 0) total += resident_kb(pid);
  }
  closedir(proc);
  return total;
}

}  // namespace Halcyra::Bench
