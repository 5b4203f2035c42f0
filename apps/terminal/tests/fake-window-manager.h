#pragma once
// Without a window manager every window counts as focused. This stand-in claims to report focus and
// never gives any window the focus, so the test's windows are unfocused ones. Use it on a private
// display only: every client of the display would believe in it.
namespace TerminalTest {

class FakeWindowManager {
 public:
  FakeWindowManager();
  ~FakeWindowManager();
  FakeWindowManager(const FakeWindowManager&) = delete;
  FakeWindowManager& operator=(const FakeWindowManager&) = delete;
  bool ok() const { return display_ != nullptr; }
  // Announces the toplevel of `gdk_window` (a GdkWindow) as focused or not, as such a manager would.
  void set_focused(void* gdk_window, bool focused);

 private:
  void* display_ = nullptr;
};

}  // namespace TerminalTest
