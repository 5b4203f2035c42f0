// The progress dialog as the user meets it: when it comes up, what its bar reads, which updates the
// monitor shows, and what Cancel and a close request do. Time comes from a manual clock.
#include <gtest/gtest.h>

#include "photos/dialogs/progress-dialog.h"
#include "photos/threads/manual-clock.h"
#include "photos/util/unity-progress-bar.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

// One clock serves all dialogs of a test and is never set back, so a dialog's waiting time has to
// count from its own start and not from the clock's zero.
struct ProgressDialogTest : ::testing::Test {
  ProgressDialogTest() { Halcyra::Test::init_gtk(); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(ProgressDialogTest, AppearsOnlyAfterTheMinimumTimeWhileWorkRemains) {
  struct Case {
    uint64_t after_ms;
    double fraction;
    bool shown;
    const char* text;
  };
  // 500 ms is still too early and 600 ms is enough, but a finished fraction keeps the window down
  // even then. Percentages are cut, not rounded: 0.999 reads 99%, so 100% appears only when the
  // work is done. Fractions outside 0 to 1 read as the nearer end, -0.5 as 0% and 1.5 as 100%.
  for (Case c : {Case{400, 0.5, false, "50%"}, Case{500, 0.5, false, "50%"}, Case{600, 0.9, true, "90%"},
                 Case{600, 0.99, true, "99%"}, Case{600, 1.0, false, "100%"}, Case{600, 0.999, true, "99%"},
                 Case{600, 0.0, true, "0%"}, Case{600, -0.5, true, "0%"}, Case{600, 1.5, false, "100%"}}) {
    SCOPED_TRACE(std::to_string(c.after_ms) + " ms at " + std::to_string(c.fraction));
    ProgressDialog dialog(nullptr, "Working", {}, clock);
    clock->advance(c.after_ms);
    dialog.set_percentage(c.fraction);
    EXPECT_EQ(dialog.get_mapped(), c.shown);
    EXPECT_EQ(dialog.get_progress_bar().get_text(), c.text);
    EXPECT_EQ(UnityProgressBar::get_instance()->get_visible(), c.shown);
    dialog.close();
    // The bar behind get_instance() is shared between dialogs, so closing has to hide it and
    // return it to 0, or the next case would start from this one's state.
    EXPECT_FALSE(UnityProgressBar::get_instance()->get_visible());
    EXPECT_EQ(UnityProgressBar::get_instance()->get_progress(), 0.0);
  }
}

TEST_F(ProgressDialogTest, MonitorShowsEveryNthCountAndAgainWhenCountingRestarts) {
  ProgressDialog dialog(nullptr, "Working", {}, clock);
  dialog.update_display_every(10);
  std::vector<std::string> shown;
  // With a total of 100 each count is its own percentage. After 1 is shown, 5 is too near and 11
  // is ten further; 12 is skipped and 21 shown. 3 lies below 21, which counts as a restart and
  // shows at once.
  for (uint64_t count : {1, 5, 11, 12, 21, 3}) {
    const std::string before = dialog.get_progress_bar().get_text();
    EXPECT_TRUE(dialog.monitor(count, 100, false));
    if (dialog.get_progress_bar().get_text() != before) shown.push_back(dialog.get_progress_bar().get_text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1%", "11%", "21%", "3%"}));
}

TEST_F(ProgressDialogTest, StatusShowsTheWindowAtOnce) {
  ProgressDialog dialog(nullptr, "Loading", {}, clock);
  dialog.set_status("Reading");
  // The clock is not advanced here, so the window can only come up because a status skips the
  // minimum time.
  Halcyra::Test::run_until([&] { return dialog.get_mapped(); });
  EXPECT_TRUE(dialog.get_mapped());
  EXPECT_EQ(dialog.get_progress_bar().get_text(), "Reading");
  dialog.close();
}

// A close request as the window manager sends it.
void request_close(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own. The
  // dialog must be realized by now, since get_window() is null before that.
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(ProgressDialogTest, CancelAndCloseRequestStopTheWorkOnlyWhenCancellable) {
  {
    ProgressDialog dialog(nullptr, "Working", {}, clock);
    EXPECT_EQ(dialog.get_cancel_button(), nullptr);
    dialog.set_status("");
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return dialog.get_mapped(); }));
    request_close(dialog);
    EXPECT_TRUE(dialog.get_visible()) << "a dialog without Cancel cannot be closed";
    EXPECT_TRUE(dialog.monitor(1, 2, true));
  }
  // A cancellable stays cancelled, so each way of stopping gets a new one along with a new dialog.
  for (bool by_button : {true, false}) {
    SCOPED_TRACE(by_button ? "Cancel" : "close request");
    auto cancellable = Gio::Cancellable::create();
    ProgressDialog dialog(nullptr, "Working", cancellable, clock);
    ASSERT_NE(dialog.get_cancel_button(), nullptr);
    EXPECT_EQ(dialog.get_cancel_button()->get_label(), "_Cancel");
    dialog.set_status("");
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return dialog.get_mapped(); }));
    EXPECT_TRUE(dialog.monitor(1, 4, true));
    if (by_button) {
      // The button is the one control that takes focus: Space presses it.
      dialog.get_cancel_button()->grab_focus();
      Halcyra::Test::press_key(dialog, GDK_KEY_space);
      Halcyra::Test::run_until([&] { return cancellable->is_cancelled(); });
      EXPECT_FALSE(dialog.get_cancel_button()->get_sensitive());
    } else {
      // The event is dispatched before request_close returns, so unlike the key press this needs
      // no wait.
      request_close(dialog);
    }
    EXPECT_TRUE(cancellable->is_cancelled());
    EXPECT_FALSE(dialog.monitor(2, 4, true));
  }
}

}  // namespace
