#pragma once
// Shared support of the benchmark programs: timing a whole process or a call, running ours and the
// peer alternately, and reporting min and median in one readable and one machine line.
//
// Every row compares like with like: both sides timed as whole processes ("whole-process"), or both
// inside one process ("in-process"). tools/bench collects the machine lines of every benchmark.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Halcyra::Bench {

struct Stats {
  double min = 0;
  double median = 0;
};

// Min and median of `samples` (seconds); the median of an even count is the mean of the middle two.
// Throws std::invalid_argument when there are none.
Stats stats(std::vector<double> samples);

struct ProcessOptions {
  // The child's stdin; /dev/null when empty.
  std::string stdin_path;
  // Where stdout and stderr go (truncated first); /dev/null when empty.
  std::string stdout_path;
  std::string stderr_path;
  // Added to the environment, as "NAME=value".
  std::vector<std::string> env;
};

// Runs `argv` (argv[0] looked up on PATH) to its end and returns the wall-clock seconds from start to
// exit. Throws std::runtime_error when it cannot start or does not exit with status 0.
double time_process(std::vector<std::string> argv, ProcessOptions options = {});
// Starts `argv` as time_process does, without waiting: its process id, which the caller waits for.
// Throws std::runtime_error when it cannot start.
int start_process(std::vector<std::string> argv, ProcessOptions options = {});

// Starts the shell `command` in an 200×50 pane of a tmux server of its own at `socket` and answers the
// seconds until the pane shows `shown`; the server is ended either way. Throws std::runtime_error with
// the last screen when `shown` does not come within `timeout_s`. For terminal peers.
double time_in_tmux(const std::string& socket, const std::string& command, const std::string& shown,
                    double timeout_s = 120);

// The resident size of process `pid` in KiB (0 when it cannot be read).
long resident_kb(int pid);
// The highest resident size process `pid` has had so far, in KiB (0 when it cannot be read).
long peak_resident_kb(int pid);
// The summed resident size of the direct children of process `parent` whose command name begins with
// `name_prefix` (every child when it is empty), in KiB.
long children_resident_kb(int parent, const std::string& name_prefix = {});

// Wall-clock seconds of one call of `fn`.
double time_call(const std::function<void()>& fn);

struct SessionOptions {
  // Inside a session bus of its own (dbus-run-session).
  bool private_bus = true;
  // Set in the environment of the run inside, as "NAME=value".
  std::vector<std::string> env;
};

// Runs this program again, once, in a session of its own: under a private X server (xvfb-run) when
// there is no display, and inside a private session bus when asked. Answers nothing when this already
// is the run inside, or nothing else is needed; otherwise the status the run inside ended with, once
// nothing of the session is left: the processes its bus started (they carry its mark), the mounts
// of the file-system daemon, and its runtime folder, the one XDG_RUNTIME_DIR in `options.env` names
// or else one made for it in the test temporary folder. The private server keeps its state
// when its last client leaves, as a desktop's server does: a program timed alone on it would
// otherwise meet a fresh server at each run and pay again for what the toolkit keeps there once per
// display, such as the GL visuals it probes for. For a benchmark's main:
//   if (auto ended = Halcyra::Bench::restart_in_session(argv, options)) return *ended;
std::optional<int> restart_in_session(char** argv, const SessionOptions& options);

// A benchmark's main or child body: 0 when it returns, 1 with "<who>: <message>" on standard error
// when it throws a GLib or a standard error. That line is also added to the file that
// HALCYRA_BENCH_FAILURE names, when it does (tools/bench quotes it: the standard error of a benchmark
// in a session of its own ends with what the session's daemons say as it closes).
int run_guarded(const char* who, const std::function<void()>& body);

struct Pair {
  Stats ours;
  Stats peer;
};

// Runs ours, then the peer, `pairs` times in turn (so drift of the machine touches both alike); each
// function returns the seconds of one run. Throws std::invalid_argument when `pairs` < 1.
Pair interleave(int pairs, const std::function<double()>& ours, const std::function<double()>& peer);

// Stats of `runs` calls of `run`, for a row without a peer. Throws std::invalid_argument when `runs` < 1.
Stats repeat(int runs, const std::function<double()>& run);

struct Row {
  std::string work;   // what is done, e.g. "fetch 10000 envelopes"
  std::string input;  // on what, e.g. "mailgen corpus, TLS"
  std::string scope;  // "whole-process" or "in-process"
  Stats ours;
  std::string peer;  // the peer's name; empty when the row has none
  Stats peer_stats;
  std::string note;  // anything the figures need to be read right (throughput, caveats)
  std::string unit = {};  // what the figures count: seconds when empty, or "MB"
};

// Prints the row readably and as the machine line
//   RESULT<TAB>work<TAB>input<TAB>scope<TAB>ours_min<TAB>ours_median<TAB>peer<TAB>peer_min<TAB>peer_median
// (seconds; tabs and line breaks inside the texts become spaces), followed by <TAB>unit for a row in
// another unit. Throws std::invalid_argument for another scope or unit.
void report(const Row& row);
void report(const Row& row, std::ostream& out);

}  // namespace Halcyra::Bench
