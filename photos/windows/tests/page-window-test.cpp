// The window hosting its pages: merging and unmerging their UI on a switch, the order of the calls,
// keys that a focused entry takes first, the nested busy cursor and the Undo and Redo actions that
// follow the command stack.
#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include "common/task.h"
#include "common/time-scale.h"
#include "photos/config/config-facade.h"
#include "photos/windows/tests/test-window.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace PhotosWindowsTest {
namespace {

using Halcyra::Test::press_key;

struct PageWindowTest : ::testing::Test {
  PageWindowTest() {
    Halcyra::Test::init_gtk();
    journal().clear();
    window = std::make_unique<TestWindow>();
    a = std::make_unique<TestPage>("A");
    b = std::make_unique<TestPage>("B");
    window->show_all();
    Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000);
  }
  ~PageWindowTest() override {
    window.reset();
    a.reset();
    b.reset();
  }
  Gtk::Widget* ui_widget(const std::string& path) { return window->get_ui_manager()->get_widget(path); }
  // The labels of a menu's visible items, separators as "--".
  static std::vector<std::string> labels(Gtk::Menu* menu) {
    std::vector<std::string> out;
    if (!menu) return out;
    for (Gtk::Widget* child : menu->get_children()) {
      if (!child->get_visible()) continue;
      if (dynamic_cast<Gtk::SeparatorMenuItem*>(child))
        out.push_back("--");
      else if (auto* item = dynamic_cast<Gtk::MenuItem*>(child))
        out.push_back(item->get_label());
    }
    return out;
  }
  void answer(guint keyval, guint state = 0) { press_key(*window, keyval, state); }

  std::unique_ptr<TestWindow> window;
  std::unique_ptr<TestPage> a, b;
};

TEST_F(PageWindowTest, ASwitchLeavesTheOldPagesUiAndMergesTheNewOnes) {
  window->show_page(*a);
  ASSERT_NE(ui_widget("/ToolbarA"), nullptr);
  EXPECT_EQ(ui_widget("/ToolbarB"), nullptr);
  EXPECT_EQ(a->get_toolbar(), ui_widget("/ToolbarA"));
  // The injected items sit in the placeholder, each separator numbered within its group.
  EXPECT_EQ(labels(a->menu()), (std::vector<std::string>{"Action A", "--", "Fulls_creen"}));
  EXPECT_NE(ui_widget("/MenuA/ExtrasPlaceholder/InjectedFullscreen"), nullptr);
  EXPECT_NE(ui_widget("/MenuA/ExtrasPlaceholder/0-separator"), nullptr);
  EXPECT_NE(ui_widget("/MenuA/ExtrasPlaceholder/1-separator"), nullptr);
  EXPECT_TRUE(a->is_in_view());

  journal().clear();
  window->show_page(*b);
  EXPECT_EQ(journal(), (std::vector<std::string>{"A:clear_container", "B:set_container", "switched A>B"}));
  EXPECT_FALSE(a->is_in_view());
  EXPECT_EQ(ui_widget("/ToolbarA"), nullptr);
  EXPECT_EQ(ui_widget("/MenuA/ExtrasPlaceholder/InjectedFullscreen"), nullptr);
  EXPECT_EQ(a->get_action_group()->get_action("ActionA"), a->get_action("ActionA"));
  EXPECT_NE(ui_widget("/ToolbarB"), nullptr);
  EXPECT_EQ(labels(b->menu()), std::vector<std::string>{"Action B"});

  // Back again: A merges as it did the first time, nothing doubled.
  window->show_page(*a);
  EXPECT_EQ(labels(a->menu()), (std::vector<std::string>{"Action A", "--", "Fulls_creen"}));
  EXPECT_EQ(ui_widget("/ToolbarB"), nullptr);
  // The window's accelerators reach the common actions and the page's own ones run from its menu.
  auto* item = dynamic_cast<Gtk::MenuItem*>(ui_widget("/MenuA/ItemA"));
  ASSERT_NE(item, nullptr);
  item->activate();
  EXPECT_EQ(a->action_runs, 1);
  answer(GDK_KEY_F11);
  EXPECT_EQ(window->fullscreen_runs, 1);

  journal().clear();
  window->clear_current_page();
  window->clear_current_page();
  EXPECT_EQ(journal(), (std::vector<std::string>{"A:clear_container", "switched A>-", "switched ->-"}));
}

TEST_F(PageWindowTest, AFocusedEntryGetsItsKeysBeforeThePageAndTheAccelerators) {
  window->show_page(*a);
  a->grab_focus();
  answer(GDK_KEY_a);
  EXPECT_EQ(a->keys, std::vector<guint>{GDK_KEY_a}) << "without an entry the page takes the key";

  window->entry.grab_focus();
  answer(GDK_KEY_b);
  answer(GDK_KEY_a);
  EXPECT_EQ(window->entry.get_text(), "ba");
  EXPECT_EQ(a->keys, std::vector<guint>{GDK_KEY_a}) << "the page never saw the typed keys";
  // Ctrl+A selects the entry's text instead of running the window's select-all accelerator.
  window->entry.select_region(0, 0);
  answer(GDK_KEY_a, GDK_CONTROL_MASK);
  int start = 0, end = 0;
  EXPECT_TRUE(window->entry.get_selection_bounds(start, end));
  EXPECT_EQ(end - start, 2);
  EXPECT_EQ(window->entry.get_text(), "ba");
}

TEST_F(PageWindowTest, TheBusyCursorNestsAndIsRestoredInOrder) {
  auto cursor = [&] {
    auto c = window->get_window()->get_cursor();
    return c ? c->get_cursor_type() : Gdk::X_CURSOR;
  };
  window->set_busy_cursor();
  window->set_busy_cursor();
  EXPECT_EQ(cursor(), Gdk::WATCH);
  window->set_normal_cursor();
  EXPECT_EQ(cursor(), Gdk::WATCH) << "the outer busy call still holds it";
  window->set_normal_cursor();
  EXPECT_EQ(cursor(), Gdk::LEFT_PTR);
  window->set_normal_cursor();
  EXPECT_EQ(window->get_busy_count(), 0);
  window->set_busy_cursor();
  EXPECT_EQ(cursor(), Gdk::WATCH) << "a stray normal call did not leave the count below zero";
}

// A command sets the busy cursor while it runs: nothing else waiting on the main loop, a key's
// action for one, may run inside it.
TEST_F(PageWindowTest, TheBusyCursorRunsNothingThatIsWaiting) {
  bool ran = false;
  Glib::signal_idle().connect_once([&] { ran = true; });
  window->set_busy_cursor();
  EXPECT_FALSE(ran);
  window->set_normal_cursor();
  EXPECT_FALSE(ran);
  while (Glib::MainContext::get_default()->iteration(false)) {
  }
  EXPECT_TRUE(ran);
}

TEST_F(PageWindowTest, UndoAndRedoFollowTheStackThroughTheirAccelerators) {
  window->show_page(*a);
  a->grab_focus();
  auto undo = AppWindow::get_common_action("CommonUndo");
  auto redo = AppWindow::get_common_action("CommonRedo");
  EXPECT_EQ(undo->get_label(), "Undo");
  EXPECT_FALSE(undo->get_sensitive());

  auto manager = AppWindow::get_command_manager();
  ASSERT_EQ(manager, a->get_command_manager());
  std::vector<std::shared_ptr<CountingCommand>> commands;
  for (int i = 1; i <= 20; ++i) {
    commands.push_back(std::make_shared<CountingCommand>("Rotate " + std::to_string(i)));
    manager->execute(commands.back());
  }
  EXPECT_EQ(undo->get_label(), "Undo Rotate 20");
  EXPECT_EQ(undo->get_tooltip(), "Undo Rotate 20");
  EXPECT_TRUE(undo->get_sensitive());

  for (int i = 0; i < 20; ++i) answer(GDK_KEY_z, GDK_CONTROL_MASK);
  EXPECT_EQ(commands[19]->undone, 1);
  EXPECT_EQ(commands[1]->undone, 1);
  EXPECT_EQ(commands[0]->undone, 0) << "a depth of 20 keeps 19";
  EXPECT_EQ(undo->get_label(), "Undo");
  EXPECT_EQ(undo->get_tooltip(), "");
  EXPECT_FALSE(undo->get_sensitive());
  EXPECT_EQ(redo->get_label(), "Redo Rotate 2");

  answer(GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  EXPECT_EQ(commands[1]->executed, 2);
  EXPECT_EQ(undo->get_label(), "Undo Rotate 2");
  EXPECT_EQ(redo->get_label(), "Redo Rotate 3");
}

// A burst of configure events reaches the page as one phase: a start, each step, one finish.
TEST_F(PageWindowTest, ConfigureBurstsBecomeOnePhaseOfMovesAndOneOfResizes) {
  Halcyra::set_time_scale(0.05);
  auto configure = [&](int x, int y, int width, int height) {
    GdkEventConfigure event{};
    event.type = GDK_CONFIGURE;
    event.x = x;
    event.y = y;
    event.width = width;
    event.height = height;
    a->notify_configure_event(&event);
  };
  configure(0, 0, 300, 200);
  ASSERT_TRUE(Halcyra::Test::run_until([] { return journal().back() == "A:resize_finished"; }, 10000));
  journal().clear();
  configure(3, 0, 300, 200);
  configure(5, 0, 300, 200);
  ASSERT_TRUE(Halcyra::Test::run_until([] { return !journal().empty() && journal().back() == "A:move_finished"; }, 10000));
  EXPECT_EQ(journal(), (std::vector<std::string>{"A:move_start", "A:move 3", "A:move 5", "A:move_finished"}));

  journal().clear();
  configure(5, 0, 320, 200);
  configure(7, 0, 340, 200);
  ASSERT_TRUE(Halcyra::Test::run_until([] { return !journal().empty() && journal().back() == "A:resize_finished"; }, 10000));
  EXPECT_EQ(journal(), (std::vector<std::string>{"A:resize_start", "A:resize 320", "A:move 7", "A:resize 340",
                                                 "A:resize_finished"}))
      << "a move inside a resize phase is reported, but opens no phase of its own";
}

// The pointer hides after the delay without motion and comes back, as it was, on the next motion.
TEST_F(PageWindowTest, ThePointerHidesAfterItsDelayAndReturnsOnMotion) {
  Halcyra::set_time_scale(0.01);
  window->show_page(*a);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return a->area.get_realized(); }, 10000));
  auto cursor = [&] {
    auto c = a->area.get_window()->get_cursor();
    return c ? c->get_cursor_type() : Gdk::X_CURSOR;
  };
  a->set_cursor_hide_time(0);
  a->start_cursor_hiding();
  EXPECT_FALSE(a->is_cursor_hidden()) << "a delay of 0 never hides";

  a->set_cursor_hide_time(2000);
  a->start_cursor_hiding();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return a->is_cursor_hidden(); }, 10000));
  EXPECT_EQ(cursor(), Gdk::BLANK_CURSOR);

  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(a->area.get_bin_window()->gobj()));
  motion->motion.x = 10;
  motion->motion.y = 10;
  gdk_event_set_device(motion, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(motion);
  gdk_event_free(motion);
  EXPECT_FALSE(a->is_cursor_hidden());
  EXPECT_EQ(cursor(), Gdk::LEFT_PTR);
  a->stop_cursor_hiding();
  a->stop_cursor_hiding();
}

// A pointer far down a tall content, while the button went down near its top: the content's
// coordinates come out exact, not corrected for a 16-bit wrap that no window of the page has.
TEST_F(PageWindowTest, ThePointerOverContentTallerThanSixteenBitsIsExact) {
  a->area.set_size(400, 100000);
  window->show_page(*a);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return a->area.get_allocated_height() > 100; }, 10000));
  GdkWindow* bin = a->area.get_bin_window()->gobj();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));

  // The primary button goes down 100 pixels into the content, then the view scrolls far down.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(bin));
  press->button.button = 1;
  press->button.x = 50;
  press->button.y = 100;
  gdk_event_set_device(press, pointer);
  gtk_main_do_event(press);
  gdk_event_free(press);
  a->get_vadjustment()->set_value(60000);
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    int x = 0, y = 0;
    gdk_window_get_position(bin, &x, &y);
    return y == -60000;
  }, 10000));

  int ox = 0, oy = 0;
  a->area.get_window()->get_origin(ox, oy);
  gdk_device_warp(pointer, gdk_screen_get_default(), ox + 50, oy + 40);
  int x = 0, y = 0;
  Gdk::ModifierType mask{};
  ASSERT_TRUE(a->get_event_source_pointer(x, y, mask));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60040);
}

}  // namespace
}  // namespace PhotosWindowsTest

namespace PhotosWindowsTest {
namespace {

// Before the toolkit starts: the case is read through the accessibility bus.
struct AccessibilityBridge {
  AccessibilityBridge() {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
  }
};

// The Undo and Redo buttons as a screen reader reads them, while the user undoes by key.
struct AccessibleWindowTest : AccessibilityBridge, PageWindowTest {
  // What the reader finds once a line holds `until`; the main loop runs meanwhile, since the reader
  // asks this process.
  std::string read(const std::string& until) {
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    Halcyra::Test::ChildProcess reader(
        {SYSTEM_PYTHON, READ_ACCESSIBLES, std::to_string(getpid()), "--until", until}, options);
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return !reader.running(); }, 60000));
    std::string text;
    while (auto line = reader.read_line(std::chrono::seconds(5))) text += *line + "\n";
    return text;
  }
};

TEST_F(AccessibleWindowTest, TheUndoButtonReadsTheCommandOnTopOfTheStack) {
  if (!Halcyra::Test::first_case_of_process())
    GTEST_SKIP() << "the toolkit joins the accessibility bus at its start, which an earlier case made without it";
  window->show_page(*a);
  a->grab_focus();
  AppWindow::get_command_manager()->execute(std::make_shared<CountingCommand>("Rotate"));
  std::string text = read("push button|Undo Rotate|sensitive");
  EXPECT_NE(text.find("push button|Undo Rotate|sensitive,showing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("push button|Redo|showing\n"), std::string::npos) << text;

  answer(GDK_KEY_z, GDK_CONTROL_MASK);
  text = read("push button|Redo Rotate|");
  EXPECT_NE(text.find("push button|Undo|showing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("push button|Redo Rotate|sensitive,showing\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace PhotosWindowsTest
