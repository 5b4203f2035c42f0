/*
 * Drives the real terminal windows, with bash running in their tabs, through closing, restoring,
 * dragging, quitting, saved state, keys, actions, drops, pastes, search, colours and the ending of
 * processes. A case usually opens a window with window_with_tabs, acts on it directly or by
 * synthesised keys, and then waits with run_until, because shells, dialogs and the clipboard
 * answer on the main loop. Results are read from the window's lists, the terminal's text, /proc
 * and the process-wide settings and saved state. AppFixture does not reset saved_state between
 * cases, so a case that depends on its values sets them first.
 */
#include <gdk/gdkkeysyms.h>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/screen.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/messagedialog.h>
#include <signal.h>

#include <fstream>
#include <optional>

#include "apps/terminal/src/foreground-process-dialog.h"
#include "apps/terminal/src/unsafe-paste-dialog.h"
#include "apps/terminal/tests/terminal-test-support.h"
#include "tests/support/test-env.h"

namespace {

using namespace TerminalTest;
using Halcyra::Terminal::ForegroundProcessDialog;
using Halcyra::Terminal::HalcyraTerminalWindow;
using Halcyra::Terminal::TerminalWidget;
using Halcyra::Terminal::UnsafePasteDialog;
namespace T = Halcyra::Terminal;
using Halcyra::Terminal::process_gone;

// Whether `pid` has set hang-up and terminate to be ignored (the SigIgn mask of its status).
bool ignores_hup_and_term(int pid) {
  // A process that is already gone has no status file; the loop then reads nothing and the answer
  // is false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    // The mask is hexadecimal and starts after the 7 characters of the label; stoull skips the tab
    // in between.
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n-1: hang-up (1) gives 0x1 and terminate (15) gives 0x4000, so wanted is
    // 0x4001. A mask of 0x4000 alone fails the comparison below, since both bits have to be set.
    const unsigned long long wanted = (1ull << (SIGHUP - 1)) | (1ull << (SIGTERM - 1));
    return (mask & wanted) == wanted;
  }
  return false;
}

// The pid of the program running in front of the shell, once there is one.
int wait_for_foreground(TerminalWidget& t) {
  // The wait is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  // After a timeout the case goes on with whatever the last attempt left here, -1 if it was not
  // touched.
  int pid = -1;
  EXPECT_TRUE(run_until([&] { return t.try_get_foreground_pid(pid); })) << "nothing runs in front";
  return pid;
}

// Compares addresses only and never looks into the window, so it can be asked about one that has
// already been deleted.
bool window_alive(const Glib::RefPtr<T::HalcyraTerminalApp>& app, HalcyraTerminalWindow* w) {
  const auto& ws = app->get_windows();
  return std::find(ws.begin(), ws.end(), w) != ws.end();
}

class TerminalWindow : public AppFixture {};

// The clipboard's text once its owner answers, or none when it does not answer in time.
std::optional<std::string> clipboard_text() {
  // Stays empty until the callback runs, which keeps an answer of empty text apart from no answer
  // at all.
  std::optional<std::string> text;
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->request_text([&](const Glib::ustring& received) {
    text = received.raw();
  });
  if (!run_until([&] { return text.has_value(); })) return std::nullopt;
  return text;
}

TEST_F(TerminalWindow, ClosedTabKeepsItsShellAndComesBackWithItsScrollback) {
  auto& w = window_with_tabs(3);
  auto* t = w.terminals[1];
  const int shell = t->get_child_pid();
  // The typed line shows the arithmetic as written and only the shell's output has the result, so
  // finding marker-42 proves that the command ran and was not merely echoed. Other cases use the
  // same trick.
  type_into(*t, "echo marker-$((6*7))\n");
  ASSERT_TRUE(run_until([&] { return at_prompt_after(*t, "marker-42"); }));
  t->tab.lock()->close();
  EXPECT_EQ(w.terminals.size(), 2u);
  // Restorable terminals are keyed by their id, and the closed terminal object lives on there;
  // that is why t can still be used below.
  ASSERT_EQ(w.get_restorable_terminals().count(t->terminal_id), 1u);
  // Signal 0 delivers nothing and only reports whether the process exists.
  EXPECT_EQ(kill(shell, 0), 0) << "the shell keeps running";
  EXPECT_FALSE(t->get_killed());
  ASSERT_TRUE(w.notebook.restore_last_tab());
  ASSERT_EQ(w.terminals.size(), 3u);
  // It was the middle tab of three and returns as the last one, not in its old place.
  EXPECT_EQ(w.terminals.back(), t) << "the same terminal comes back";
  EXPECT_EQ(w.current_terminal, t);
  EXPECT_TRUE(w.get_restorable_terminals().empty());
  EXPECT_NE(text_of(*t).find("marker-42"), std::string::npos);
  EXPECT_EQ(t->get_child_pid(), shell);
}

TEST_F(TerminalWindow, ClosingTheOnlyTabEndsItsShellEmptiesTheSavedTabsAndTheWindow) {
  // Filled beforehand, so that the empty list at the end shows that the closing wrote it.
  T::saved_state->tabs = std::vector<Glib::ustring>{"/tmp"};
  auto& w = window_with_tabs(1);
  // Taken before the close, since the terminal may not be there to ask afterwards.
  const int shell = w.terminals[0]->get_child_pid();
  w.terminals[0]->tab.lock()->close();
  EXPECT_TRUE(run_until([&] { return process_gone(shell); }));
  EXPECT_TRUE(T::saved_state->tabs.get().empty());
  EXPECT_TRUE(run_until([&] { return app->get_windows().empty(); })) << "the window stays";
}

TEST_F(TerminalWindow, ABusyShellAsksBeforeItsTabCloses) {
  auto& w = window_with_tabs(2);
  auto* t = w.terminals[0];
  type_into(*t, "sleep 1000\n");
  const int sleeper = wait_for_foreground(*t);
  // One strong pointer serves the three attempts to close; the terminal itself gives only a weak
  // one.
  auto tab = t->tab.lock();
  // The call returns with the question still open, so the dialog can be fetched and answered from
  // here without a nested loop.
  tab->close();
  auto* dialog = dynamic_cast<ForegroundProcessDialog*>(w.get_pending_dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->property_text().get_value().raw().find("Are you sure you want to close this tab?"),
            std::string::npos);
  // Without a close button in its title bar, the dialog has to be answered by one of its own
  // choices.
  EXPECT_FALSE(dialog->get_deletable());
  dialog->response(ForegroundProcessDialog::CANCEL);
  EXPECT_EQ(w.terminals.size(), 2u);
  EXPECT_EQ(kill(sleeper, 0), 0);
  // Any other way of dismissing it is a refusal too.
  tab->close();
  ASSERT_NE(w.get_pending_dialog(), nullptr);
  w.get_pending_dialog()->response(Gtk::RESPONSE_DELETE_EVENT);
  EXPECT_EQ(w.terminals.size(), 2u);
  tab->close();
  ASSERT_NE(w.get_pending_dialog(), nullptr);
  w.get_pending_dialog()->response(ForegroundProcessDialog::CONFIRM);
  // The tab leaves the list during the response itself, while the program's end is waited for
  // below.
  EXPECT_EQ(w.terminals.size(), 1u);
  EXPECT_TRUE(run_until([&] { return process_gone(sleeper); }));
}

TEST_F(TerminalWindow, AShellThatExitsClosesItsTabWithoutAsking) {
  auto& w = window_with_tabs(2);
  // The shell ends by itself here, so there is no running program to ask about, unlike a close
  // from the outside.
  type_into(*w.terminals[0], "exit\n");
  ASSERT_TRUE(run_until([&] { return w.terminals.size() == 1; }));
  EXPECT_EQ(w.get_pending_dialog(), nullptr);
}

TEST_F(TerminalWindow, DuplicateOpensATabInTheSameDirectory) {
  auto& w = window_with_tabs(1, Halcyra::Test::temp_dir());
  w.notebook.duplicate(w.terminals[0]->tab.lock());
  ASSERT_EQ(w.terminals.size(), 2u);
  auto* copy = w.terminals[1];
  // The tab is there at once but its shell starts later, and cwd_of needs a real pid to read the
  // link in /proc.
  ASSERT_TRUE(run_until([&] { return copy->get_child_pid() > 0; }));
  EXPECT_EQ(cwd_of(copy->get_child_pid()), Halcyra::Test::temp_dir());
}

TEST_F(TerminalWindow, DraggingTheOnlyTabOutMovesItsTerminalToANewWindow) {
  auto& w = window_with_tabs(1);
  auto* t = w.terminals[0];
  const int shell = t->get_child_pid();
  auto tab = t->tab.lock();
  GtkNotebook* made = nullptr;
  // GTK emits this signal when a tab is dropped outside any notebook, with the page and the drop
  // position. It is emitted by hand here, as no pointer drags anything.
  g_signal_emit_by_name(w.notebook.get_notebook().gobj(), "create-window", tab->get_page().gobj(), 300, 200,
                        &made);
  // A null answer tells GTK not to move the page into a notebook itself; the application does the
  // move.
  EXPECT_EQ(made, nullptr);
  // Kept for its address only: the old window may be deleted while the loop runs.
  auto* old_window = &w;
  // The count alone would not do, since it is also 1 before anything has moved. The old window has
  // to be gone as well.
  ASSERT_TRUE(run_until([&] { return !window_alive(app, old_window) && app->get_windows().size() == 1; }));
  auto* moved = app->get_windows().front();
  ASSERT_EQ(moved->terminals.size(), 1u);
  // The same terminal object and the same shell move over; neither is made anew.
  EXPECT_EQ(moved->terminals[0], t);
  EXPECT_EQ(moved->current_terminal, t);
  EXPECT_EQ(t->get_terminal_window(), moved);
  EXPECT_EQ(t->get_child_pid(), shell);
  EXPECT_EQ(kill(shell, 0), 0);
}

TEST_F(TerminalWindow, QuittingAsksForEachBusyTabAndStopsAtARefusal) {
  // A marker no tab here could produce: if a refused quit saved the tabs, it would be replaced.
  T::saved_state->tabs = std::vector<Glib::ustring>{"/unchanged"};
  auto& w = window_with_tabs(2);
  type_into(*w.terminals[0], "sleep 1001\n");
  type_into(*w.terminals[1], "sleep 1002\n");
  const int first = wait_for_foreground(*w.terminals[0]);
  const int second = wait_for_foreground(*w.terminals[1]);
  // Closing the window goes through the busy tabs one after the other, with a question for each.
  // The dialogs come on the main loop, hence the waits.
  w.close();
  ASSERT_TRUE(run_until([&] { return w.get_pending_dialog() != nullptr; }));
  auto* dialog = dynamic_cast<ForegroundProcessDialog*>(w.get_pending_dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->property_text().get_value().raw().find("Are you sure you want to quit Terminal?"),
            std::string::npos);
  dialog->response(ForegroundProcessDialog::CONFIRM);
  ASSERT_TRUE(run_until([&] { return w.get_pending_dialog() != nullptr; })) << "the second busy tab asks too";
  w.get_pending_dialog()->response(ForegroundProcessDialog::CANCEL);
  // The confirmed program ends although the quit as a whole is then refused; a refusal does not
  // undo earlier answers.
  EXPECT_TRUE(run_until([&] { return process_gone(first); }));
  EXPECT_EQ(kill(second, 0), 0);
  EXPECT_TRUE(window_alive(app, &w));
  EXPECT_EQ(T::saved_state->tabs.get(), std::vector<Glib::ustring>{"/unchanged"});
}

TEST_F(TerminalWindow, ClosingTheWindowSavesTheTabDirectoriesAndTheyComeBack) {
  auto& w = window_with_tabs(1, Halcyra::Test::temp_dir());
  w.new_tab("/tmp");
  ASSERT_TRUE(run_until([&] { return at_first_prompt(*w.terminals[1]); }));
  // Read while the window still exists, to check below that its shell ended with it.
  const int shell = w.terminals[0]->get_child_pid();
  w.close();
  ASSERT_TRUE(run_until([&] { return app->get_windows().empty(); }));
  // The directories are saved in the order of the tabs.
  EXPECT_EQ(T::saved_state->tabs.get(), (std::vector<Glib::ustring>{Halcyra::Test::temp_dir(), "/tmp"}));
  EXPECT_TRUE(run_until([&] { return process_gone(shell); }));

  // A saved directory that is gone is skipped.
  T::saved_state->tabs = std::vector<Glib::ustring>{Halcyra::Test::temp_dir(), "/gone/away", "/tmp"};
  T::settings->remember_tabs = true;
  app->new_window();
  ASSERT_EQ(app->get_windows().size(), 1u);
  auto* again = app->get_windows().front();
  // Three directories were saved and one of them does not exist, so two tabs are the full result,
  // with the others still in order.
  ASSERT_TRUE(run_until([&] {
    return again->terminals.size() == 2 && again->terminals[0]->get_child_pid() > 0 &&
           again->terminals[1]->get_child_pid() > 0;
  }));
  EXPECT_EQ(cwd_of(again->terminals[0]->get_child_pid()), Halcyra::Test::temp_dir());
  EXPECT_EQ(cwd_of(again->terminals[1]->get_child_pid()), "/tmp");
}

TEST_F(TerminalWindow, WithEverySavedTabGoneOneTabOpensInTheWorkingDirectory) {
  T::saved_state->tabs = std::vector<Glib::ustring>{"/gone/one", "/gone/two"};
  T::settings->remember_tabs = true;
  app->new_window();
  auto* w = app->get_windows().front();
  ASSERT_TRUE(run_until([&] { return w->terminals.size() == 1 && at_first_prompt(*w->terminals[0]); }));
  // The fixture cleared the application's working directory, so the shell starts where the test
  // process itself is.
  EXPECT_EQ(cwd_of(w->terminals[0]->get_child_pid()), Glib::get_current_dir());
  // Without saved tabs the home directory opens.
  w->close();
  ASSERT_TRUE(run_until([&] { return app->get_windows().empty(); }));
  T::saved_state->tabs = std::vector<Glib::ustring>{};
  app->new_window();
  // The first window is gone by now and its pointer must not be used, so w is set to the new one.
  w = app->get_windows().front();
  ASSERT_TRUE(run_until([&] { return w->terminals.size() == 1 && w->terminals[0]->get_child_pid() > 0; }));
  EXPECT_EQ(cwd_of(w->terminals[0]->get_child_pid()), Glib::get_home_dir());
}

TEST_F(TerminalWindow, GeometryIsSavedAfterMovesAndAnUnsetPositionCentres) {
  // A horizontal position of -1 means that no position is saved. The 200 below is there to show
  // that the vertical one is then ignored too.
  T::saved_state->opening_x = -1;
  T::saved_state->opening_y = 200;
  T::saved_state->window_width = 600;
  T::saved_state->window_height = 400;
  app->new_window();
  auto* w = app->get_windows().front();
  ASSERT_TRUE(run_until([&] { return w->get_mapped(); }));
  Gdk::Rectangle area;
  w->get_screen()->get_display()->get_monitor(0)->get_geometry(area);
  int x = 0, y = 0;
  // On a monitor of 1280 by 1000, cx is 340 and cy is 300. A reported position of 344,304 passes;
  // 344,200 would mean that the saved 200 had been used.
  const int cx = (area.get_width() - 600) / 2, cy = (area.get_height() - 400) / 2;
  // The toolkit reports the position with its decoration margin: the same offset on both axes.
  ASSERT_TRUE(run_until([&] {
    w->get_position(x, y);
    return std::abs(x - cx) <= 16;
  })) << x
      << "," << y;
  EXPECT_EQ(y - cy, x - cx) << "centred on both axes, not only horizontally";
  w->move(40, 60);
  // Saving follows the move after a delay, which the fixture sets to 50 ms, so the saved values
  // are waited for.
  EXPECT_TRUE(run_until(
      [&] { return T::saved_state->opening_x.get() == 40 && T::saved_state->opening_y.get() == 60; }));
  EXPECT_EQ(T::saved_state->window_state.get(), T::HalcyraTerminalWindowState::NORMAL);
}

TEST_F(TerminalWindow, TheSavedPositionComesBackAsSavedAtEveryStart) {
  // Three starts in a row, each reading what the one before it saved. A shift by the frame's
  // margin at each save would add up and show from the second round on.
  T::saved_state->opening_x = 100;
  T::saved_state->opening_y = 120;
  T::saved_state->window_width = 600;
  T::saved_state->window_height = 400;
  T::saved_state->tabs = std::vector<Glib::ustring>{"/tmp"};
  std::pair<int, int> first_origin;
  for (int start = 0; start < 3; ++start) {
    app->new_window();
    auto* w = app->get_windows().back();
    // The size is read; a stand-in shows when the geometry save after the window appeared has run.
    T::saved_state->window_width = 1;
    // The width of 1 written above is replaced only once the new window has saved its geometry;
    // checking the position before that would merely read back the values set at the top.
    ASSERT_TRUE(run_until([&] {
      return w->get_mapped() && T::saved_state->window_width.get() != 1 && w->terminals.size() == 1 &&
             at_first_prompt(*w->terminals[0]);
    }));
    EXPECT_EQ(T::saved_state->opening_x.get(), 100) << "start " << start;
    EXPECT_EQ(T::saved_state->opening_y.get(), 120) << "start " << start;
    int x = 0, y = 0;
    w->get_position(x, y);
    EXPECT_EQ(x, 100) << "start " << start;
    EXPECT_EQ(y, 120) << "start " << start;
    // Where the window is drawn on the screen (its frame, shadow included) stays put too.
    int root_x = 0, root_y = 0;
    w->get_window()->get_root_origin(root_x, root_y);
    // The drawn origin may differ from 100,120 by the frame, so the first start supplies the value
    // to compare with, and not a fixed number.
    if (start == 0) first_origin = {root_x, root_y};
    EXPECT_EQ(std::make_pair(root_x, root_y), first_origin) << "start " << start;
    w->close();
    ASSERT_TRUE(run_until([&] { return app->get_windows().empty(); }));
  }
}

TEST_F(TerminalWindow, AltDigitsSwitchTabs) {
  auto& w = window_with_tabs(3);
  press_key(w, GDK_KEY_1, GDK_MOD1_MASK);
  EXPECT_EQ(w.current_terminal, w.terminals[0]);
  // The event is built by hand and given straight to the handler, because its return value is what
  // counts: false means not handled, so the key goes on to the terminal.
  GdkEventKey alt5{};
  alt5.type = GDK_KEY_PRESS;
  alt5.keyval = GDK_KEY_5;
  alt5.state = GDK_MOD1_MASK;
  EXPECT_FALSE(w.on_key_press(&alt5)) << "Alt+5 with three tabs goes on to the terminal";
  EXPECT_EQ(w.current_terminal, w.terminals[0]);
  // Alt+9 goes to the last tab however many there are: with three tabs that is index 2, while
  // Alt+5 above changes nothing.
  press_key(w, GDK_KEY_9, GDK_MOD1_MASK);
  EXPECT_EQ(w.current_terminal, w.terminals[2]);
}

TEST_F(TerminalWindow, ControlDAtAnIdlePromptClosesTheTabAndKeepsItRestorable) {
  auto& w = window_with_tabs(2);
  auto* t = w.current_terminal;
  // The shell does not see this key as an end of input; the window takes it and closes the tab as
  // tab->close() would, leaving the shell alive.
  press_key(w, GDK_KEY_d, GDK_CONTROL_MASK);
  EXPECT_EQ(w.terminals.size(), 1u);
  EXPECT_EQ(w.get_restorable_terminals().count(t->terminal_id), 1u);
  EXPECT_EQ(kill(t->get_child_pid(), 0), 0);
}

TEST_F(TerminalWindow, ControlCCopiesASelectionByItsPhysicalKey) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  type_into(*t, "echo copy-$((40+2))\n");
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("copy-42") != std::string::npos; }));
  vte_terminal_select_all(t->vte());
  ASSERT_TRUE(vte_terminal_get_has_selection(t->vte()));
  // With a selection Control+C copies, where it would otherwise interrupt the program in front.
  press_key(w, GDK_KEY_c, GDK_CONTROL_MASK);
  std::optional<std::string> copied = clipboard_text();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->find("copy-42"), std::string::npos);
  guint c_keycode = 0;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  // Asks the current keyboard layout which physical key yields c. The array belongs to the caller
  // and is released below, once the first entry's keycode has been taken.
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                GDK_KEY_c, &keys, &n));
  c_keycode = keys[0].keycode;
  g_free(keys);
  // The key that yields c matches c and not v, so the match depends on the key and not merely on
  // being some known key.
  EXPECT_TRUE(HalcyraTerminalWindow::match_keycode(GDK_KEY_c, c_keycode));
  EXPECT_FALSE(HalcyraTerminalWindow::match_keycode(GDK_KEY_v, c_keycode));
}

TEST_F(TerminalWindow, ActionsAndTheirAccelerators) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  // Actions are looked up by these exact names, with the spaces in some and not in others.
  auto action = [&](const char* name) { return w.main_actions->get_action(name); };
  for (const char* name : {"CloseTab", "New window", "New tab", "Copy", "Search", "Paste", "Select All",
                           "About", "NextTab", "PreviousTab", "ZoomIn", "ZoomOut", "Fullscreen"})
    EXPECT_TRUE(action(name)) << name;
  EXPECT_FALSE(action("Copy")->get_sensitive()) << "nothing selected yet";
  ASSERT_NE(w.get_app_menu(), nullptr);
  EXPECT_EQ(w.get_app_menu()->get_children().size(), 4u);

  type_into(*t, "echo accel-$((30+3))\n");
  // Waits for the output and not for the echoed command, so that there is text to select and copy.
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("accel-33") != std::string::npos; }));
  action("Select All")->activate();
  EXPECT_TRUE(vte_terminal_get_has_selection(t->vte()));
  EXPECT_TRUE(action("Copy")->get_sensitive()) << "a selection makes Copy sensitive";
  // Control+Shift+C through the window's accelerators.
  press_key(w, GDK_KEY_C, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  std::optional<std::string> copied = clipboard_text();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->find("accel-33"), std::string::npos);
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);

  // Control with the physical V key pastes (here without a question: nothing mentions sudo).
  clipboard->set_text("echo natural-$((7*6))");
  // Paste becomes sensitive only after the clipboard has reported its new text, and that comes on
  // the main loop.
  ASSERT_TRUE(run_until([&] { return action("Paste")->get_sensitive(); }));
  press_key(w, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("echo natural-$((7*6))") != std::string::npos; }));

  // Opening the search also has to move the focus to its entry, as the Escape below is handled
  // there.
  action("Search")->activate();
  EXPECT_TRUE(w.search_button.get_active());
  press_key(w, GDK_KEY_Escape);
  EXPECT_FALSE(w.search_button.get_active()) << "Escape in the search entry closes the bar";

  action("New tab")->activate();
  ASSERT_EQ(w.terminals.size(), 2u);
  ASSERT_TRUE(run_until([&] { return w.terminals[1]->get_child_pid() > 0; }));
  // A new tab from the action opens in the home directory, not in the /tmp of the tab it was
  // opened from.
  EXPECT_EQ(cwd_of(w.terminals[1]->get_child_pid()), Glib::get_home_dir());
  action("PreviousTab")->activate();
  EXPECT_EQ(w.current_terminal, w.terminals[0]);
  action("NextTab")->activate();
  EXPECT_EQ(w.current_terminal, w.terminals[1]);

  action("About")->activate();
  ASSERT_NE(app->get_about_dialog(), nullptr);
  EXPECT_EQ(app->get_about_dialog()->get_program_name(), "Terminal");
  EXPECT_EQ(app->get_about_dialog()->get_logo_icon_name(), "utilities-terminal");
  EXPECT_NE(app->get_about_dialog()->get_version().raw().find("0.4"), std::string::npos);
  EXPECT_EQ(app->get_about_dialog()->get_transient_for(), &w);

  action("Fullscreen")->activate();
  // The window's own flag is read right after the action, without waiting for the window manager
  // to change anything.
  EXPECT_TRUE(w.get_is_fullscreen());
  action("Fullscreen")->activate();
  EXPECT_FALSE(w.get_is_fullscreen());
}

TEST_F(TerminalWindow, LinksUnderThePointerAreFound) {
  auto& w = window_with_tabs(1);
  // A quiet program, so nothing but the text below is on the screen.
  w.new_tab("/tmp", std::string("sleep 1004"));
  // The tab just opened is the last in the list, and runs the given program in place of an
  // interactive shell.
  auto* t = w.terminals.back();
  // This writes to the screen as if the program had printed it, unlike type_into, which sends
  // input to the program. The length of -1 means up to the terminating zero.
  vte_terminal_feed(t->vte(), "see https://halcyra.example/docs?page=2 and mail dev@halcyra.example now", -1);
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("now") != std::string::npos; }));
  // Matches are looked for in what the terminal has laid out and drawn.
  bool drawn = false;
  // Connected to run after the default drawing, so the flag is set only when the text has been
  // drawn. The handler returns false, which lets the drawing go on.
  auto c =
      t->signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return !(drawn = true); }, true);
  t->queue_draw();
  ASSERT_TRUE(run_until([&] { return drawn; }));
  c.disconnect();
  const long cw = vte_terminal_get_char_width(t->vte()), ch = vte_terminal_get_char_height(t->vte());
  // Takes the middle of a cell in the first row: with cells 10 wide, column 6 is x = 65. The web
  // address covers columns 4 to 38 and the mail address 49 to 67, so 6 and 52 fall inside a link,
  // while 1 is in "see" and 45 in "mail".
  auto at = [&](long col) { return t->get_link(col * cw + cw / 2.0, ch / 2.0); };
  EXPECT_EQ(at(6).value_or(""), "https://halcyra.example/docs?page=2");
  EXPECT_EQ(at(52).value_or(""), "dev@halcyra.example");
  EXPECT_FALSE(at(1)) << "plain text is no link";
  EXPECT_FALSE(at(45));
}

// A drop as GTK hands it over: the selection data of `target` carrying `data`.
void drop_onto(TerminalWidget& t, const char* target, const std::string& data, guint kind) {
  // The clipboard is the one public way to come by real selection data.
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  // The data is captured by value, as the clipboard may ask for it after this function has
  // returned.
  clipboard->set(
      {Gtk::TargetEntry(target)},
      [data](Gtk::SelectionData& sel, guint) {
        // The 8 is the number of bits in a unit, so the data goes over as plain bytes.
        sel.set(8, reinterpret_cast<const guint8*>(data.data()), static_cast<int>(data.size()));
      },
      [] {});
  GtkSelectionData* received = nullptr;
  // The selection data is valid only during the callback. It is copied for use after the wait, and
  // the copy is freed at the end.
  clipboard->request_contents(
      target, [&](const Gtk::SelectionData& sel) { received = gtk_selection_data_copy(sel.gobj()); });
  ASSERT_TRUE(run_until([&] { return received != nullptr; }));
  // The handler tells the kinds of drop apart by this number: the callers below pass 0 for a list
  // of files and 2 for text.
  g_signal_emit_by_name(t.vte(), "drag-data-received", nullptr, 10, 10, received, kind, GDK_CURRENT_TIME);
  gtk_selection_data_free(received);
}

TEST_F(TerminalWindow, DroppedFilesAndTextAreTypedButNotRun) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  type_into(*t, "echo ready-$((5*5))\n");
  // A drop before the prompt is ready could be taken as ordinary input, and its first line would
  // run.
  ASSERT_TRUE(run_until([&] { return at_prompt_after(*t, "ready-25"); }));
  drop_onto(*t, "text/uri-list", "file:///tmp/a%20b\r\nfile:///tmp/c\r\n", 0);
  // Each path quoted and followed by a space (the terminal's text drops the trailing one).
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("'/tmp/a b' '/tmp/c'") != std::string::npos; }))
      << text_of(*t);
  // Clear the line (readline's kill), then a dropped multi-line text waits at the prompt too.
  type_into(*t, "\x15");
  // The paths have to be off the screen before the next drop, so that the two are not joined on
  // one line.
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("'/tmp/a b'") == std::string::npos; }));
  drop_onto(*t, "text/plain", "echo DROP-$((3+4))\necho TWO-$((1+1))\n", 2);
  // Once the second line is on the screen, the first would have run already if its newline had
  // counted as Enter. Its result, DROP-7, is then looked for.
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("echo TWO-$((1+1))") != std::string::npos; }));
  EXPECT_EQ(text_of(*t).find("DROP-7"), std::string::npos) << "the dropped text ran";
}

TEST_F(TerminalWindow, SettingChangesReachEveryOpenTerminalButTheFontWaitsForNewWindows) {
  auto& w = window_with_tabs(2);
  auto* other = app->new_window_with_coords(0, 0, false);
  other->new_tab("/tmp");
  std::vector<TerminalWidget*> all = {w.terminals[0], w.terminals[1], other->terminals[0]};
  // Assigning to a setting applies it to the open terminals during the assignment itself: the
  // checks follow without a turn of the main loop.
  T::settings->cursor_shape = T::cursor_shape::IBEAM;
  T::settings->audible_bell = false;
  for (auto* t : all) {
    EXPECT_EQ(vte_terminal_get_cursor_shape(t->vte()), VTE_CURSOR_SHAPE_IBEAM);
    EXPECT_FALSE(vte_terminal_get_audible_bell(t->vte()));
  }
  // The size before the change is the measure, as the font in use depends on the settings.
  const int size = pango_font_description_get_size(vte_terminal_get_font(all[0]->vte()));
  T::settings->font = "Monospace 23";
  EXPECT_EQ(pango_font_description_get_size(vte_terminal_get_font(all[0]->vte())), size);
  auto* later = app->new_window_with_coords(0, 0, false);
  later->new_tab("/tmp");
  // Sizes are in Pango units of 1/1024 point: 23 points are 23552.
  EXPECT_EQ(pango_font_description_get_size(vte_terminal_get_font(later->terminals[0]->vte())),
            23 * PANGO_SCALE);
}

// Adds a way to fill the clipboard that returns only when the text can be read back.
class PasteCheck : public AppFixture {
 protected:
  void set_clipboard(const std::string& text) {
    auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
    clipboard->set_text(text);
    // Until the clipboard reports its new owner, Paste may still be insensitive.
    ASSERT_TRUE(clipboard_text());
  }
};

TEST_F(PasteCheck, TextMentioningSudoAsksFirstUntilTheWindowIsToldNotTo) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  // A plain substring test: inside a longer word counts too.
  set_clipboard("  echo visudo-$((1+1))  ");
  // The clipboard is read asynchronously, so the call returns before the question is there.
  w.action_paste();
  ASSERT_TRUE(run_until([&] { return w.get_pending_dialog() != nullptr; })) << "no question for visudo";
  auto* dialog = dynamic_cast<UnsafePasteDialog*>(w.get_pending_dialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_transient_for(), &w);
  dialog->response(UnsafePasteDialog::DONT_PASTE);
  // A refusal holds for this one paste; the next text with sudo has to raise the question again.
  EXPECT_FALSE(w.unsafe_ignored);

  set_clipboard("echo sudo-$((2+2))");
  w.action_paste();
  ASSERT_TRUE(run_until([&] { return w.get_pending_dialog() != nullptr; }));
  // Pressing the button both pastes this text and sets the flag that stops further questions.
  dynamic_cast<UnsafePasteDialog*>(w.get_pending_dialog())->get_paste_anyway_button().clicked();
  EXPECT_TRUE(w.unsafe_ignored);
  // The text is expected with its arithmetic unexpanded: it lies at the prompt and has not run.
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("echo sudo-$((2+2))") != std::string::npos; }));
  EXPECT_EQ(text_of(*t).find("visudo"), std::string::npos) << "refused text was pasted";
  // No more questions in this window.
  set_clipboard(" sudo true-$((3+3))");
  w.action_paste();
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("sudo true-$((3+3))") != std::string::npos; }));
  EXPECT_EQ(w.get_pending_dialog(), nullptr);
}

TEST_F(PasteCheck, AMultiLinePasteWaitsAtThePromptInsteadOfRunning) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  // The first report comes before readline turns bracketed paste on; wait for a prompt after a command.
  type_into(*t, "echo ready-$((5*5))\n");
  ASSERT_TRUE(run_until([&] { return at_prompt_after(*t, "ready-25"); }));
  // Both lines end in a newline, which would run them if they were typed. With bracketed paste the
  // shell takes them as text.
  set_clipboard("echo FIRST-$((1+1))\necho SECOND-$((2+2))\n");
  w.action_paste();
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("echo SECOND-$((2+2))") != std::string::npos; }));
  // The pasted line shows $((1+1)) as written, so FIRST-2 can only come from a command that ran.
  EXPECT_EQ(text_of(*t).find("FIRST-2"), std::string::npos)
      << "the first line ran before the user saw the paste";
}

class SearchBar : public AppFixture {};

TEST_F(SearchBar, FindsLiteralTextIgnoringCaseAndWraps) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  // The command typed at the prompt has a backslash after the word and only the output has a real
  // line end there, so the wait cannot be met by the echo.
  type_into(*t, "printf 'abcXdef\\n'\n");
  ASSERT_TRUE(run_until([&] { return text_of(*t).find("abcXdef\n") != std::string::npos; }));
  w.search_button.set_active(true);
  EXPECT_TRUE(w.get_search_revealer().get_reveal_child());
  auto& bar = w.get_search_toolbar();
  // Runs one search as the bar would, and answers whether something was found. The selection is
  // cleared first, so that one seen afterwards comes from this search.
  auto search = [&](const char* text) {
    bar.search_entry.set_text(text);
    // The entry reports changes after a short delay; the bar acts on that report.
    g_signal_emit_by_name(bar.search_entry.gobj(), "search-changed");
    vte_terminal_unselect_all(t->vte());
    return bool(vte_terminal_search_find_next(t->vte()));
  };
  // As a regular expression this would match cXd; a miss shows that the text is escaped.
  EXPECT_FALSE(search("c.d")) << "the dot is literal";
  EXPECT_TRUE(search("CXD")) << "case is ignored";
  EXPECT_TRUE(vte_terminal_get_has_selection(t->vte()));
  EXPECT_TRUE(vte_terminal_search_get_wrap_around(t->vte()));
  // An unclosed bracket is not a valid expression. It has to be taken as ordinary text that simply
  // does not occur.
  EXPECT_FALSE(search("[x"));
  // Hiding the bar empties it and gives the terminal the focus back.
  w.search_button.set_active(false);
  EXPECT_EQ(bar.search_entry.get_text(), "");
}

TEST(TerminalColors, PaletteEntriesReplaceTheDefaultsFromTheFirst) {
  // Writes a colour as six hex digits, each channel rounded to the nearest of 0 to 255, with /0
  // added when it is fully transparent. That tells an unset colour from real black.
  auto hex = [](const GdkRGBA& c) {
    char buf[16];
    g_snprintf(buf, sizeof buf, "%02X%02X%02X%s", int(c.red * 255 + .5), int(c.green * 255 + .5),
               int(c.blue * 255 + .5), c.alpha == 0 ? "/0" : "");
    return std::string(buf);
  };
  // A name that cannot be parsed leaves the background transparent, and the three palette entries
  // replace indexes 0 to 2 only. From index 3 on the defaults stay.
  auto three = TerminalWidget::parse_colors("#ffffff", "nonsense", "#010101:#020202:#030303");
  EXPECT_EQ(hex(three.foreground), "FFFFFF");
  EXPECT_EQ(hex(three.background), "000000/0");
  EXPECT_EQ(hex(three.palette[2]), "030303");
  EXPECT_EQ(hex(three.palette[3]), "FFFFCC");
  EXPECT_EQ(hex(three.palette[11]), "FFFFB6");
  std::string twenty;
  // Builds #101000 to #101019, more entries than are checked: index 15 has to hold the sixteenth,
  // and the longer list must do no harm.
  for (int i = 0; i < 20; ++i)
    twenty += (i ? ":" : "") + std::string("#1010") + (i < 10 ? "0" : "") + std::to_string(i);
  auto all = TerminalWidget::parse_colors("", "", twenty);
  EXPECT_EQ(hex(all.palette[15]), "101015");
  // An empty entry still takes up its place: index 1 becomes transparent and #333333 stays at
  // index 2, not moved down to 1.
  auto holes = TerminalWidget::parse_colors("", "", "#111111::#333333:");
  EXPECT_EQ(hex(holes.palette[1]), "000000/0");
  EXPECT_EQ(hex(holes.palette[2]), "333333");
  EXPECT_EQ(hex(holes.palette[3]), "FFFFCC") << "a trailing colon adds nothing";
}

class TerminalWidgetProcesses : public AppFixture {};

TEST_F(TerminalWidgetProcesses, ForegroundProgramsAndABoundedEndOfAStubbornShell) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  EXPECT_FALSE(t->has_foreground_process()) << "an idle prompt";
  type_into(*t, "sleep 1003\n");
  const int sleeper = wait_for_foreground(*t);
  // Ends the program in front and not the shell, whose prompt then has to count as idle again.
  t->kill_fg();
  EXPECT_TRUE(run_until([&] { return process_gone(sleeper) && !t->has_foreground_process(); }));

  // A pipeline whose first program has ended still runs in front.
  type_into(*t, "sh -c : | sleep 1004\n");
  int group = -1;
  // The number found is that of the process group, which the first program of the pipeline leads.
  // Waiting until that program is gone leaves a group with only the sleep in it.
  ASSERT_TRUE(run_until([&] { return t->try_get_foreground_pid(group) && process_gone(group); }));
  // A negative number signals the whole group; the leader's own pid no longer stands for a running
  // program.
  kill(-group, SIGKILL);
  EXPECT_TRUE(run_until([&] { return !t->has_foreground_process(); }));

  // A program that has ended while the shell has not yet taken the terminal back, reaped or not (here
  // the shell is stopped, as a busy machine may leave it for a moment): nothing runs in front any more.
  const int shell = t->get_child_pid();
  // The inner shell stops its parent, the shell of the tab, and ends right after. The parent
  // cannot take the terminal back while it is stopped, which holds the brief moment still for the
  // check.
  type_into(*t, "sh -c 'kill -STOP $PPID'\n");
  // The state letter follows the program's name in parentheses. The name may hold spaces or
  // parentheses itself, so the last closing one is searched for: "12 (bash) T ..." is a stopped
  // process.
  const auto stopped = [](int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto paren = line.rfind(')');
    return paren != std::string::npos && line.compare(paren, 3, ") T") == 0;
  };
  // The file lists the pids of the children. With no children nothing can be read and the result
  // is not above 0, which the callers take as none.
  const auto child_of = [](int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = -1;
    in >> child;
    return child;
  };
  ASSERT_TRUE(run_until([&] {
    if (!stopped(shell)) return false;
    const int child = child_of(shell);
    // The program may have been reaped, leaving no child, or have ended and still wait for the
    // stopped shell to collect it. Either will do.
    return child <= 0 || process_gone(child);
  })) << "the shell never stopped with its program ended";
  EXPECT_FALSE(t->has_foreground_process()) << "the ended program counts as running";
  // The shell has to run again to reap its program and take the terminal back; until then it could
  // not act on anything the fixture does at the end.
  kill(shell, SIGCONT);
  EXPECT_TRUE(run_until([&] { return !stopped(shell) && child_of(shell) <= 0 && !t->has_foreground_process(); }));

  // A program that ignores hang-up and terminate.
  w.new_tab("/tmp", std::string("bash -c 'trap \"\" HUP TERM; while :; do sleep 1; done'"));
  auto* stubborn = w.terminals.back();
  ASSERT_GT(stubborn->get_child_pid(), 0);
  const int pid = stubborn->get_child_pid();
  // This wait belongs to the class and not to one terminal, so it applies to all of them from here
  // on. It is short so that the shell is given up on quickly.
  TerminalWidget::term_wait = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  stubborn->term_ps();
  // The limit is far above the 200 ms, so a slow machine passes while an endless wait does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The mark is set when term_ps returns, whether or not the process has gone by then; its end is
  // waited for separately.
  EXPECT_TRUE(stubborn->get_killed());
  EXPECT_TRUE(run_until([&] { return process_gone(pid); }));
}

TEST_F(TerminalWidgetProcesses, ClosingAWindowDoesNotWaitForShellsThatIgnoreTheirSignals) {
  auto* w = app->new_window_with_coords(0, 0, false);
  w->present();
  const std::string stubborn = "bash -c 'trap \"\" HUP TERM; while :; do sleep 1; done'";
  std::vector<int> pids;
  for (int i = 0; i < 3; ++i) {
    w->new_tab("/tmp", stubborn);
    pids.push_back(w->terminals.back()->get_child_pid());
    ASSERT_GT(pids.back(), 0);
  }
  // Until a shell has run its trap, the first signal would end it, and the check below that all
  // three outlive the window would fail.
  ASSERT_TRUE(run_until([&] { return std::all_of(pids.begin(), pids.end(), ignores_hup_and_term); }));
  // Waiting would take three times this; not waiting takes a small part of it.
  TerminalWidget::term_wait = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  w->close();
  ASSERT_TRUE(run_until([&] { return app->get_windows().empty(); }));
  // Three shells waited for in turn would take 6 seconds, and even one would take 2, so a time
  // below a single wait shows that the close waited for none.
  EXPECT_LT(std::chrono::steady_clock::now() - start, TerminalWidget::term_wait);
  // The window went while the shells were still there.
  for (int pid : pids) EXPECT_FALSE(process_gone(pid)) << pid;
  // And none of them outlives its deadline.
  EXPECT_TRUE(run_until([&] { return std::all_of(pids.begin(), pids.end(), process_gone); }));
}

TEST_F(TerminalWidgetProcesses, ZoomStepsFromTheDefaultSize) {
  auto& w = window_with_tabs(1);
  auto* t = w.current_terminal;
  PangoFontDescription* font = pango_font_description_from_string("Monospace 10");
  // Set directly on the terminal, so that the sizes below do not depend on the font in the
  // settings.
  vte_terminal_set_font(t->vte(), font);
  pango_font_description_free(font);
  // VTE reports the font as it is at a scale of 1, so the zoom has to change the font itself to be
  // seen here.
  auto size = [&] { return pango_font_description_get_size(vte_terminal_get_font(t->vte())); };
  ASSERT_EQ(size(), 10240);
  t->increment_size();
  // One step is one point, or 1024 units: 10240 + 1024 = 11264.
  EXPECT_EQ(size(), 11264);
  t->increment_size();
  EXPECT_EQ(size(), 12288);
  // Returns to the size set at the start in one go, and the steps down then count from there.
  t->set_default_font_size();
  EXPECT_EQ(size(), 10240);
  t->decrement_size();
  EXPECT_EQ(size(), 9216);
  t->decrement_size();
  EXPECT_EQ(size(), 8192);
  t->decrement_size();
  // One unit above 7 * 1024 = 7168: the third step down is pinned to the exact outcome of the
  // calculation, not to a whole point.
  EXPECT_EQ(size(), 7169);
  // Control+0 goes through the window's key handling and has to end at the same size as
  // set_default_font_size.
  press_key(w, GDK_KEY_0, GDK_CONTROL_MASK);
  EXPECT_EQ(size(), 10240);
}

}  // namespace
