#pragma once
// An X server of the test's own. Tests that own the clipboard, take the focus or pose as a window
// manager must not meet other tests that share one display; DISPLAY names this server from
// construction on, so make it before the toolkit opens its display.
#include <string>

namespace TerminalTest {

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  bool ok() const { return server_pid_ > 0; }

 private:
  int server_pid_ = 0;
  // DISPLAY before this server was named, named again when it ends.
  bool named_ = false;
  bool had_previous_ = false;
  std::string previous_;
};

// The server of this process, started at the first call and ended with the process: the toolkit keeps
// the display it opened first, so every case of a program run whole shares it (one after the other).
PrivateDisplay& process_display();

}  // namespace TerminalTest
