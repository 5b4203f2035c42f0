#pragma once
// What the terminal tests share: the application as the first instance on the private bus, waiting on
// the main loop with a bound, synthesised keys, and reading what a shell does.
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/aboutdialog.h>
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

// The application as the first instance: registered on the private bus, with bash as the shell. It is
// one per process, as in the program: made by the first case, registered once (its name and bus object
// stay with the process), and left by each case with no window and none of its state, so that the next
// case of a program run whole starts as on a fresh start. All cases share the process's display.
class AppFixture : public ::testing::Test {
 protected:
  // Before the members of a derived fixture, which may open the display themselves.
  AppFixture() { process_display(); }
  void SetUp() override {
    ASSERT_TRUE(process_display().ok()) << "cannot start a private X server";
    g_unsetenv("PROMPT_COMMAND");
    // Never released: the bus keeps the name for it until the process ends.
    static auto* const made = new Glib::RefPtr<Halcyra::Terminal::HalcyraTerminalApp>();
    if (!*made) {
      auto fresh = Halcyra::Terminal::HalcyraTerminalApp::create();
      ASSERT_TRUE(fresh->register_application());
      ASSERT_FALSE(fresh->is_remote());
      fresh->hold();
      *made = fresh;
    }
    app = *made;
    ASSERT_TRUE(app->get_windows().empty()) << "an earlier case left a window";
    // What a command line or a tab set stays for the process; each case is a fresh start.
    Halcyra::Terminal::HalcyraTerminalApp::working_directory.reset();
    app->minimum_width = app->minimum_height = 0;
    Halcyra::Terminal::settings->shell = "bash";
    Halcyra::Terminal::HalcyraTerminalWindow::geometry_delay_ms = 50;
  }
  void TearDown() override {
    if (!app) return;
    std::vector<int> shells;
    for (auto* w : app->get_windows())
      for (auto* t : w->terminals) {
        if (t->get_child_pid() > 0) shells.push_back(t->get_child_pid());
        t->term_ps();
      }
    // Closed as the user closes them (each goes on an idle turn once hidden), with the about dialog.
    for (auto* w : std::vector(app->get_windows())) w->hide();
    if (auto* about = app->get_about_dialog()) about->hide();
    EXPECT_TRUE(run_until([&] { return app->get_windows().empty(); })) << "a window stayed";
    // A shell that ignores its signals is killed at a deadline; none is left for the next case.
    EXPECT_TRUE(run_until([&] {
      return std::all_of(shells.begin(), shells.end(),
                         [](int pid) { return Halcyra::Terminal::process_gone(pid); });
    })) << "a shell outlived its case";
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

  Glib::RefPtr<Halcyra::Terminal::HalcyraTerminalApp> app;
};

}  // namespace TerminalTest
