#pragma once
// Child processes of the test fixtures: servers that must never outlive the test, and short commands
// (openssl, doveadm) whose output a fixture reads.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;

namespace Halcyra::Test {

struct CommandResult {
  int exit_status = -1;  // the exit code, or 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] looked up on PATH) to its end with `input` on its stdin, and returns what it
// printed. Throws std::runtime_error when it cannot be started. With a `limit`, a command still
// running then is killed: its status is -1 and its stderr says that it did not end.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = {},
                          std::chrono::seconds limit = std::chrono::seconds(0));

// The same, but an exit status other than 0 throws std::runtime_error naming the command and its
// stderr. Returns stdout.
std::string run_checked(const std::vector<std::string>& argv, const std::string& input = {});

// A long-running child in a process group of its own, so signals reach it and everything it forks.
// It gets SIGKILL when the test process dies (even by a crash), so no server is left behind holding
// ctest's output pipes. Not copyable; the destructor stops it.
std::optional<std::string> program_under_test_ended();

class ChildProcess {
 public:
  struct Options {
    // stdout and stderr go to this file (appended); /dev/null when empty.
    std::string output_path;
    // stdout comes back through read_line() instead; stderr still goes to output_path.
    bool stdout_pipe = false;
    // Added to the environment, as "NAME=value".
    std::vector<std::string> env;
    // A program under test, named so in failures ("the mail program"): how it ends is part of the
    // test's verdict. Unless the test judges the end itself (it asks exit_status()), the running test
    // fails when the program ended with a status other than 0 (a crash, an abort on a critical, a
    // failing exit) but for the signals that stop a program (TERM, KILL, INT, HUP), with the status and
    // the last lines of its output.
    std::string under_test = {};
  };

  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status as run_command() reports it, once the child has ended. Asking it judges the end.
  std::optional<int> exit_status();
  // Once the child has ended: its status, the signal's name when a signal ended it, and the last
  // lines of its output file.
  std::optional<std::string> how_it_ended();

  // Sends `sig` to the child's whole process group.
  void signal_group(int sig);
  // Waits up to `timeout` for the child to end; true when it has.
  bool wait_for_exit(std::chrono::milliseconds timeout);
  // Ends the child and its group: SIGCONT (a paused one cannot act on SIGTERM), SIGTERM, and SIGKILL
  // to the group after `grace`. Returns once the child has been reaped.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Ends the child and its group at once (SIGKILL), as a crash would. Returns once reaped.
  void kill_now();

  // One line of the child's stdout (stdout_pipe), without its end of line; nullopt when the child
  // closed stdout. Throws std::runtime_error after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

 private:
  friend std::optional<std::string> program_under_test_ended();
  // The status, where a leak report that names only other libraries' own leaks counts as an end of 0.
  std::optional<int> exit_status_unjudged();
  bool leaks_only_of_libraries();
  bool signalled(int status) const;
  // The verdict on a program under test's end (see Options::under_test), once.
  void judge_end(bool stopped);

  GSubprocess* process_ = nullptr;
  pid_t pid_ = 0;
  int stdout_fd_ = -1;
  std::string buffer_;
  std::string under_test_;
  std::string output_path_;
  bool judged_ = false;
  int signalled_ = 0;  // the last ending signal the test sent, which it then expects
  std::optional<bool> libraries_leak_;
};

// When a program under test that is still running as far as its test knows has ended on its own with
// a failing status: how it ended (see ChildProcess::how_it_ended), once; the end is judged then.
// run_until() stops waiting and fails the test with it.
std::optional<std::string> program_under_test_ended();

// How a failure outside an assertion reaches the running test (test programs install one that adds a
// failure; without one the text goes to standard error).
using FailureReporter = void (*)(const std::string& text);
void set_failure_reporter(FailureReporter reporter);
void report_failure(const std::string& text);

}  // namespace Halcyra::Test
