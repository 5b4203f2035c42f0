#pragma once
// What the panel's tests share: an X server of the test's own with the screen size a check needs
// (a dock with a strut and a GTK grab must not meet other tests' windows), an optional window manager
// that honours struts, the window manager's test service on the private session bus, and the panel
// application run in the test's process.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/skyrail-indicator/test-module/test-indicator.h"
#include "session/skyrail/src/skyrail-app.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace SkyrailTest {

using Halcyra::Test::run_until;

// Xvfb with one screen of `width` x `height`; DISPLAY names it from construction on.
class PrivateScreen {
 public:
  PrivateScreen(int width, int height);
  ~PrivateScreen();
  PrivateScreen(const PrivateScreen&) = delete;
  PrivateScreen& operator=(const PrivateScreen&) = delete;
  const std::string& display() const { return display_; }

 private:
  int pid_ = 0;
  std::string display_;
};

// openbox on the current display, started and waited for until it manages the screen.
class WindowManager {
 public:
  WindowManager();
  bool ok() const { return ok_; }
  const std::string& log_path() const { return log_path_; }

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> process_;
  std::string log_path_;
  bool ok_ = false;
};

// The window manager's side of the panel bus: every call it got, one line each ("Initialize 0 24").
class WindowManagerService {
 public:
  explicit WindowManagerService(const std::vector<std::string>& extra_args = {});
  // Waits for the next call line; nullopt when none came in time.
  std::optional<std::string> next_call(unsigned timeout_ms = 10000);
  // Makes the service emit StateChanged(state, duration) and waits until it has.
  void emit_state_changed(int state, unsigned duration);
  // The same with a StateChanged whose arguments have the wrong types.
  void emit_malformed_state_changed();
  // Stops the service (SIGSTOP), as a hung window manager: it holds its name and answers nothing.
  void freeze();

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> process_;
};

// The panel application, started in this process on the test's screen and bus, with the given
// indicators already loaded.
class PanelFixture : public ::testing::Test {
 protected:
  // Opens the screen (1024 x 768 unless changed) and GTK; the panel itself starts with start_panel().
  void SetUp() override;
  void TearDown() override;
  void start_panel(const std::string& code_names);

  Skyrail::PanelWindow& window();
  std::shared_ptr<Skyrail::Test::TestIndicator> indicator(const std::string& code_name);
  // Lets the slide-in run to its end.
  void wait_for_slide_in();
  // The code names of the right bar's children, left to right as drawn.
  std::vector<std::string> right_bar_on_screen();

  // The screen in device pixels, and the toolkit's scale over it.
  int screen_width = 1024, screen_height = 768, scale = 1;
  bool with_window_manager = false;
  // Whether the case ran alone in a process of its own (see SetUp): its body then has nothing to do.
  bool ran_alone = false;
  std::unique_ptr<PrivateScreen> screen;
  std::unique_ptr<WindowManager> wm;
  Glib::RefPtr<Skyrail::SkyrailApp> app;
  std::vector<std::shared_ptr<Skyrail::Test::TestIndicator>> indicators;
};

// The X id of a GTK window, for the X tools.
std::string xid_of(Gtk::Window& window);
// A synthetic crossing or button event delivered through GTK's own path.
void send_crossing(Gtk::Widget& widget, bool enter, GdkCrossingMode mode = GDK_CROSSING_NORMAL);
void send_button(Gtk::Widget& widget, int button, GdkEventType type = GDK_BUTTON_PRESS, double x = 2,
                 double y = 2);

}  // namespace SkyrailTest
