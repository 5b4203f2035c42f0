/*
 * Starts Xvfb on a display number the server picks itself and points DISPLAY at it until the
 * object is destroyed. The number comes back through a pipe on which the constructor blocks, so
 * DISPLAY changes only once the server is up.
 */
#include "apps/terminal/tests/private-display.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace TerminalTest {

PrivateDisplay::PrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                        "1280x1024x24", "-nolisten",  "tcp",      nullptr};
  GPid pid = 0;
  // The server must inherit the pipe's write end under the number given in its arguments, hence
  // the open descriptors.
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                 G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr)) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  // With this copy of the write end open, a server that died early would never give end of file
  // and the read below would hang.
  close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  server_pid_ = pid;
  if (number.empty()) return;
  if (const char* before = g_getenv("DISPLAY")) {
    previous_ = before;
    had_previous_ = true;
  }
  g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
  named_ = true;
}

PrivateDisplay::~PrivateDisplay() {
  if (server_pid_ > 0) {
    kill(server_pid_, SIGTERM);
    // Reaps the server, which G_SPAWN_DO_NOT_REAP_CHILD leaves to us.
    waitpid(server_pid_, nullptr, 0);
  }
  if (!named_) return;
  if (had_previous_)
    g_setenv("DISPLAY", previous_.c_str(), TRUE);
  else
    g_unsetenv("DISPLAY");
}

PrivateDisplay& process_display() {
  static PrivateDisplay display;
  return display;
}

}  // namespace TerminalTest
