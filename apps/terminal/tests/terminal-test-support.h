#pragma once
// What the terminal tests share: the application as the first instance on the private bus, waiting on
// the main loop with a bound, synthesised keys, and reading what a shell does.
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <vte/vte.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "apps/terminal/src/halcyra-terminal-app.h"
#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/settings.h"
#include "apps/terminal/src/terminal-widget.h"
#include "apps/terminal/tests/private-display.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace TerminalTest {

// Waits on the main loop with a bound (30 s here: shells start slowly under a loaded machine).
inline bool run_until(const std::function<bool()>& done) { return Halcyra::Test::run_until(done, 30000); }

using Halcyra::Test::press_key;

// Everything the terminal shows, scrollback included.
inline std::string text_of(Halcyra::Terminal::TerminalWidget& t) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  char* text = vte_terminal_get_text(t.vte(), nullptr, nullptr, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Whether the shell has reported its first prompt and nothing runs in front: the report comes from
// the prompt hook, whose helper itself runs in front for a moment, and a close meanwhile would ask
// about a running program.
inline bool at_first_prompt(Halcyra::Terminal::TerminalWidget& t) {
  return t.is_init_complete() && !t.has_foreground_process();
}

// Whether the shell has printed `output` and is back at its prompt with nothing in front. The prompt
// comes only after the finished-command hook, whose helper runs in front for a moment: before that a
// close would ask about a running program.
inline bool at_prompt_after(Halcyra::Terminal::TerminalWidget& t, const std::string& output) {
  const auto text = text_of(t);
  const auto at = text.find(output + "\n");
  return at != std::string::npos && text.find_first_of("#$", at) != std::string::npos &&
         !t.has_foreground_process();
}

inline void type_into(Halcyra::Terminal::TerminalWidget& t, const std::string& text) {
  vte_terminal_feed_child(t.vte(), text.c_str(), static_cast<gssize>(text.size()));
}

// The NUL-separated entries of a /proc file of `pid`.
inline std::vector<std::string> proc_entries(int pid, const char* file) {
  std::string contents;
  gchar* data = nullptr;
  gsize length = 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  if (g_file_get_contents(path.c_str(), &data, &length, nullptr)) contents.assign(data, length);
  g_free(data);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\0', start);
    if (end == std::string::npos) end = contents.size();
    out.push_back(contents.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

inline std::string cwd_of(int pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  char* target = g_file_read_link(link.c_str(), nullptr);
  std::string s = target ? target : "";
  g_free(target);
  return s;
}

// The application as the first instance: registered on the private bus, with bash as the shell.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit keeps the display it opened first, which ends with that case's server, and the
    // application registers on the bus once: a program run by hand runs only its first such case.
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    ASSERT_TRUE(display_.ok()) << "cannot start a private X server";
    g_unsetenv("PROMPT_COMMAND");
    app = Halcyra::Terminal::HalcyraTerminalApp::create();
    Halcyra::Terminal::settings->shell = "bash";
    Halcyra::Terminal::HalcyraTerminalWindow::geometry_delay_ms = 50;
    ASSERT_TRUE(app->register_application());
    ASSERT_FALSE(app->is_remote());
    app->hold();
  }
  void TearDown() override {
    if (!app) return;
    for (auto* w : app->get_windows())
      for (auto* t : w->terminals) t->term_ps();
    app->release();
  }

  // A window with `tabs` tabs in `dir`, each with its shell at its first prompt.
  Halcyra::Terminal::HalcyraTerminalWindow& window_with_tabs(int tabs, const std::string& dir = "/tmp",
                                                             bool present = true) {
    auto* w = app->new_window_with_coords(0, 0, false);
    if (present) w->present();
    for (int i = 0; i < tabs; ++i) w->new_tab(dir);
    EXPECT_TRUE(run_until([&] {
      return static_cast<int>(w->terminals.size()) == tabs &&
             std::all_of(w->terminals.begin(), w->terminals.end(),
                         [](auto* t) { return at_first_prompt(*t); });
    })) << "the shells never reported their first prompt";
    return *w;
  }

  // First, so that everything after it, the toolkit included, uses it.
  PrivateDisplay display_;
  Glib::RefPtr<Halcyra::Terminal::HalcyraTerminalApp> app;
};

}  // namespace TerminalTest
