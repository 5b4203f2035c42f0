#include "tests/support/process.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/leak-report.h"

namespace Halcyra::Test {
namespace {

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

std::vector<const char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<const char*> v;
  for (const auto& a : argv) v.push_back(a.c_str());
  v.push_back(nullptr);
  return v;
}

[[noreturn]] void throw_error(const std::string& what, GError* error) {
  std::string message = what + ": " + (error ? error->message : "unknown error");
  g_clear_error(&error);
  throw std::runtime_error(message);
}

// A wait status as the exit code, or 128 + the signal number for a command a signal ended.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs in the child between fork and exec: a group of its own, and a sure end with the test process
// (SIGKILL: a stopped child could not act on anything else).
void child_setup(gpointer) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The sanitizer's report in a program's output file (from its first "ERROR:" line, at most `count`
// lines): what its leak checks or its memory check found, with the stacks that tell where.
std::string sanitizer_report(const std::string& path, std::size_t count = 400) {
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string text;
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line) && lines < count;) {
    if (!lines && line.find("ERROR: LeakSanitizer") == std::string::npos &&
        line.find("ERROR: AddressSanitizer") == std::string::npos &&
        line.find("ERROR: object leak check") == std::string::npos)
      continue;
    text += "  " + line + "\n";
    ++lines;
  }
  return text;
}

// The last lines of a program's output file, for a failure that says how it ended.
std::string last_lines(const std::string& path, std::size_t count = 15) {
  if (path.empty()) return {};
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > count) lines.erase(lines.begin());
  }
  std::string text;
  for (const auto& line : lines) text += "  " + line + "\n";
  return text;
}

// The exit status the sanitizers are set to end a program with, on a leak or a memory fault.
constexpr int kSanitizerStatus = 23;

std::string describe_status(int status) {
  if (status > 128 && status < 128 + NSIG) {
    const int sig = status - 128;
    const char* name = sigabbrev_np(sig);
    std::string text = "status " + std::to_string(status) + " (signal SIG" + (name ? name : "?") + ": " +
                       strsignal(sig) + ")";
    if (sig == SIGTRAP) text += ", as a program ends on a critical under the window tests";
    return text;
  }
  if (status == kSanitizerStatus) return "status 23 (the leak check's, or the sanitizer's on a memory fault)";
  return "status " + std::to_string(status);
}

// The ending signals a test may send on purpose.
bool ends(int sig) { return sig != SIGSTOP && sig != SIGCONT && sig != SIGTSTP && sig != 0; }

// An end by a signal that someone sends to stop a program (the test itself, with kill(), or its
// harness) is no fault of the program's; a crash, an abort or a failing status is.
bool stopped_by_someone(int status) {
  return status == 128 + SIGTERM || status == 128 + SIGKILL || status == 128 + SIGINT || status == 128 + SIGHUP;
}

std::mutex programs_lock;
std::set<ChildProcess*>& programs() {
  static auto* set = new std::set<ChildProcess*>;
  return *set;
}

std::atomic<FailureReporter> reporter{nullptr};

}  // namespace

void set_failure_reporter(FailureReporter r) { reporter = r; }

void report_failure(const std::string& text) {
  if (FailureReporter r = reporter) {
    r(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

std::optional<std::string> program_under_test_ended() {
  std::lock_guard<std::mutex> hold(programs_lock);
  for (ChildProcess* program : programs()) {
    if (program->judged_) continue;
    // Ending well on its own is no fault; one the test signalled ended as it asked.
    const auto status = program->exit_status_unjudged();
    if (!status || *status == 0 || program->signalled(*status) || stopped_by_someone(*status)) continue;
    program->judged_ = true;
    return "before the test was done with it, " + *program->how_it_ended();
  }
  return std::nullopt;
}

// Pipes and a poll of our own, not GIO's exchange: that one finishes on worker threads of its pool,
// and a program run whole that spawned many commands so aborted now and then as one of them ended
// ("unaligned tcache chunk").
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input, std::chrono::seconds limit) {
  GError* error = nullptr;
  auto args = c_argv(argv);
  GPid pid = 0;
  int in = -1, out = -1, err = -1;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(args.data()), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                nullptr, &pid, &in, &out, &err, &error))
    throw_error("cannot run " + joined(argv), error);
  for (int fd : {in, out, err}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // A write to a command that closed its stdin fails with EPIPE, not a signal that ends the test.
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  CommandResult result;
  std::string printed[2];
  size_t written = 0;
  bool timed_out = false;
  if (input.empty()) in = (close(in), -1);
  while (out >= 0 || err >= 0 || in >= 0) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
    int wait_ms = -1;
    if (limit.count() > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = int(std::min<long long>(left.count() + 1, 60000));
    }
    if (poll(fds, 3, wait_ms) < 0 && errno != EINTR) break;
    if (in >= 0 && fds[0].revents) {
      const ssize_t n = write(in, input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in = (close(in), -1);
    }
    int* readers[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] < 0 || !fds[i + 1].revents) continue;
      char buffer[65536];
      const ssize_t n = read(*readers[i], buffer, sizeof buffer);
      if (n > 0)
        printed[i].append(buffer, size_t(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        *readers[i] = (close(*readers[i]), -1);
    }
  }
  for (int fd : {in, out, err})
    if (fd >= 0) close(fd);
  // A SIGPIPE raised meanwhile is taken before the mask goes back.
  const timespec now{0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  // Its pipes closed, the command may still be ending: waited for up to the same limit, then killed.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, !timed_out && limit.count() > 0 ? WNOHANG : 0);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (ended < 0) continue;
    if (std::chrono::steady_clock::now() < deadline) {
      g_usleep(1000);
      continue;
    }
    timed_out = true;
    kill(pid, SIGKILL);
  }
  g_spawn_close_pid(pid);
  if (timed_out) {
    result.err = joined(argv) + " did not end within " + std::to_string(limit.count()) + " s and was killed";
    return result;
  }
  result.exit_status = exit_code_of(status);
  result.out = std::move(printed[0]);
  result.err = std::move(printed[1]);
  return result;
}

std::string run_checked(const std::vector<std::string>& argv, const std::string& input) {
  CommandResult r = run_command(argv, input);
  if (r.exit_status != 0)
    throw std::runtime_error(joined(argv) + " failed with status " + std::to_string(r.exit_status) + ": " +
                             r.err + r.out);
  return r.out;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  const std::string output = options.output_path.empty() ? "/dev/null" : options.output_path;
  // One open file for both streams: two opens of the path keep two offsets, and each stream then
  // writes over the other (and over the tail of an earlier run's output) from the start.
  const int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output_fd < 0) {
    g_object_unref(launcher);
    throw std::runtime_error("cannot open " + output + ": " + std::strerror(errno));
  }
  if (options.stdout_pipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      close(output_fd);
      g_object_unref(launcher);
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    stdout_fd_ = fds[0];
    g_subprocess_launcher_take_stdout_fd(launcher, fds[1]);
    g_subprocess_launcher_take_stderr_fd(launcher, output_fd);
  } else {
    g_subprocess_launcher_take_stdout_fd(launcher, output_fd);
    g_subprocess_launcher_take_stderr_fd(launcher, fcntl(output_fd, F_DUPFD_CLOEXEC, 3));
  }
  g_subprocess_launcher_set_child_setup(launcher, child_setup, nullptr, nullptr);
  for (const auto& e : options.env) {
    auto eq = e.find('=');
    g_subprocess_launcher_setenv(launcher, e.substr(0, eq).c_str(),
                                 eq == std::string::npos ? "" : e.c_str() + eq + 1, TRUE);
  }
  GError* error = nullptr;
  auto args = c_argv(argv);
  process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  if (!process_) {
    if (stdout_fd_ >= 0) close(stdout_fd_);
    throw_error("cannot start " + joined(argv), error);
  }
  // A child that ends at once may be reaped already: it has no identifier then.
  const gchar* id = g_subprocess_get_identifier(process_);
  pid_ = id ? static_cast<pid_t>(std::stol(id)) : -1;
  under_test_ = options.under_test;
  output_path_ = options.output_path;
  if (!under_test_.empty()) {
    std::lock_guard<std::mutex> hold(programs_lock);
    programs().insert(this);
  }
}

ChildProcess::~ChildProcess() {
  stop();
  if (!under_test_.empty()) {
    std::lock_guard<std::mutex> hold(programs_lock);
    programs().erase(this);
  }
  g_clear_object(&process_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

std::optional<int> ChildProcess::exit_status_unjudged() {
  if (!process_ || running()) return std::nullopt;
  g_subprocess_wait(process_, nullptr, nullptr);
  const int status = exit_code_of(g_subprocess_get_status(process_));
  return status == kSanitizerStatus && leaks_only_of_libraries() ? 0 : status;
}

// The accessibility bridge leaks the plug's name each time a screen reader asks for an occupied
// socket's child (an embedded web view's content): a leak of its own beneath the D-Bus dispatch, where
// our accessibles run too, so the leak check's suppressions could hide it only with leaks of ours.
// GVfs's monitor client (1.50) keeps a reference to each file it reports in a change event of a
// location of its daemons (the Trash, a server): the file, made by its client module, and the
// bindings' wrapper of it, beneath the signal where our monitors' handlers run.
bool ChildProcess::leaks_only_of_libraries() {
  if (!libraries_leak_) {
    std::ifstream in(output_path_);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    libraries_leak_ = !output_path_.empty() &&
                      (leaks_are_only_those_of(output, pid_, {"libatk-bridge-2.0.so"}) ||
                       leaks_are_only_those_of(output, pid_, {"libgvfsdbus.so", "libgvfscommon.so"},
                                               Through::objects));
  }
  return *libraries_leak_;
}

bool ChildProcess::signalled(int status) const { return signalled_ && status == 128 + signalled_; }

std::optional<std::string> ChildProcess::how_it_ended() {
  const auto status = exit_status_unjudged();
  if (!status) return std::nullopt;
  std::string text = (under_test_.empty() ? std::string("the child") : under_test_) + " (pid " +
                     std::to_string(pid_) + ") ended with " + describe_status(*status);
  if (const std::string report = *status == kSanitizerStatus ? sanitizer_report(output_path_) : std::string(); !report.empty())
    text += "; its report (" + output_path_ + "):\n" + report;
  else if (const std::string tail = last_lines(output_path_); !tail.empty())
    text += "; the last lines of its output (" + output_path_ + "):\n" + tail;
  return text;
}

void ChildProcess::judge_end(bool stopped) {
  if (under_test_.empty() || judged_) return;
  judged_ = true;
  const auto status = exit_status_unjudged();
  // A program stopped by the test may end by the stop's signal, or be killed when it did not end in
  // time (a slow end on a busy machine is not the program's fault).
  if (!status || *status == 0 || signalled(*status) || stopped_by_someone(*status)) return;
  report_failure((stopped ? "when the test stopped it, " : "before the test was done with it, ") +
                 *how_it_ended());
}

bool ChildProcess::running() { return process_ && g_subprocess_get_identifier(process_) != nullptr; }

std::optional<int> ChildProcess::exit_status() {
  auto status = exit_status_unjudged();
  if (status) judged_ = true;
  return status;
}

void ChildProcess::signal_group(int sig) {
  if (ends(sig)) signalled_ = sig;
  // The group outlives the leader for a moment when the leader ends first; it is signalled anyway.
  if (pid_ > 0) kill(-pid_, sig);
}

bool ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  // GLib's worker thread reaps the child; its identifier goes away then.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!process_ || pid_ <= 0) return;
  // Ended before the stop: the verdict is on how it ended by itself.
  if (!running()) judge_end(false);
  if (running()) {
    kill(-pid_, SIGCONT);
    kill(pid_, SIGTERM);
    if (!wait_for_exit(grace)) {
      kill(-pid_, SIGKILL);
      wait_for_exit(std::chrono::seconds(10));
    }
    judge_end(true);
  }
  // Children the leader left behind (it was killed, or they lag) go with the group.
  kill(-pid_, SIGCONT);
  kill(-pid_, SIGKILL);
  pid_ = 0;
}

void ChildProcess::kill_now() {
  if (!process_ || pid_ <= 0) return;
  if (!running()) judge_end(false);
  judged_ = true;
  kill(-pid_, SIGKILL);
  wait_for_exit(std::chrono::seconds(10));
  pid_ = 0;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  if (stdout_fd_ < 0) throw std::runtime_error("read_line: the child's stdout is not a pipe");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("timed out waiting for a line from the child");
    pollfd pfd{stdout_fd_, POLLIN, 0};
    int n = poll(&pfd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char chunk[512];
    ssize_t got = read(stdout_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (buffer_.empty()) return std::nullopt;
      std::string rest;
      rest.swap(buffer_);
      return rest;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace Halcyra::Test
