#include "tests/support/process.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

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

int status_of(GSubprocess* p) {
  if (g_subprocess_get_if_exited(p)) return g_subprocess_get_exit_status(p);
  if (g_subprocess_get_if_signaled(p)) return 128 + g_subprocess_get_term_sig(p);
  return -1;
}

std::string bytes_string(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  auto data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string s(data ? data : "", size);
  g_bytes_unref(bytes);
  return s;
}

// Runs in the child between fork and exec: a group of its own, and a sure end with the test process
// (SIGKILL: a stopped child could not act on anything else).
void child_setup(gpointer) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input) {
  GError* error = nullptr;
  auto args = c_argv(argv);
  GSubprocess* p =
      g_subprocess_newv(args.data(),
                        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                         G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        &error);
  if (!p) throw_error("cannot run " + joined(argv), error);
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  bool ok = g_subprocess_communicate(p, in, nullptr, &out, &err, &error);
  g_bytes_unref(in);
  if (!ok) {
    g_object_unref(p);
    throw_error("cannot talk to " + joined(argv), error);
  }
  CommandResult result;
  result.exit_status = status_of(p);
  result.out = bytes_string(out);
  result.err = bytes_string(err);
  g_object_unref(p);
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
  if (options.stdout_pipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      g_object_unref(launcher);
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    stdout_fd_ = fds[0];
    g_subprocess_launcher_take_stdout_fd(launcher, fds[1]);
  } else {
    g_subprocess_launcher_set_stdout_file_path(launcher, output.c_str());
  }
  g_subprocess_launcher_set_stderr_file_path(launcher, output.c_str());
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
}

ChildProcess::~ChildProcess() {
  stop();
  g_clear_object(&process_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

bool ChildProcess::running() { return process_ && g_subprocess_get_identifier(process_) != nullptr; }

std::optional<int> ChildProcess::exit_status() {
  if (!process_ || running()) return std::nullopt;
  g_subprocess_wait(process_, nullptr, nullptr);
  return status_of(process_);
}

void ChildProcess::signal_group(int sig) {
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
  if (running()) {
    signal_group(SIGCONT);
    kill(pid_, SIGTERM);
    if (!wait_for_exit(grace)) {
      signal_group(SIGKILL);
      wait_for_exit(std::chrono::seconds(10));
    }
  }
  // Children the leader left behind (it was killed, or they lag) go with the group.
  signal_group(SIGCONT);
  signal_group(SIGKILL);
  pid_ = 0;
}

void ChildProcess::kill_now() {
  if (!process_ || pid_ <= 0) return;
  signal_group(SIGKILL);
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
