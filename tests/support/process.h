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
// printed. Throws std::runtime_error when it cannot be started.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = {});

// The same, but an exit status other than 0 throws std::runtime_error naming the command and its
// stderr. Returns stdout.
std::string run_checked(const std::vector<std::string>& argv, const std::string& input = {});

// A long-running child in a process group of its own, so signals reach it and everything it forks.
// It gets SIGKILL when the test process dies (even by a crash), so no server is left behind holding
// ctest's output pipes. Not copyable; the destructor stops it.
class ChildProcess {
 public:
  struct Options {
    // stdout and stderr go to this file (appended); /dev/null when empty.
    std::string output_path;
    // stdout comes back through read_line() instead; stderr still goes to output_path.
    bool stdout_pipe = false;
    // Added to the environment, as "NAME=value".
    std::vector<std::string> env;
  };

  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status as run_command() reports it, once the child has ended.
  std::optional<int> exit_status();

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
  GSubprocess* process_ = nullptr;
  pid_t pid_ = 0;
  int stdout_fd_ = -1;
  std::string buffer_;
};

}  // namespace Halcyra::Test
