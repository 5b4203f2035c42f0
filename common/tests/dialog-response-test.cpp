/*
 * Runs dialog_response against real GTK dialogs and checks which answer the awaiting task receives
 * for each way a dialog can end. Most cases start the wait through a shared helper, which spawns a
 * task that writes its outcome into an optional owned by the test. The test then answers, closes,
 * destroys or cancels the dialog and turns the main loop until that optional is filled. The dialog
 * has to be asked first, since a response is a signal and is not kept for later listeners.
 */
#include <giomm/cancellable.h>
#include <giomm/error.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>

#include "common/gtk/dialog-response.h"
#include "tests/support/main-loop.h"

namespace {

class DialogResponse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Gtk::Main takes both by reference, so they are static like the kit, which is built once and
    // lasts until the process exits.
    static int argc = 0;
    static char** argv = nullptr;
    static Gtk::Main kit(argc, argv);
  }

  // Asks `dialog` from a spawned task; the answer (or -100 for a cancellation) lands in `answer`.
  static void ask(Gtk::Dialog& dialog, std::optional<int>& answer,
                  Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    // The lambda captures nothing: parameters are kept in the coroutine frame, while captures
    // would die with the temporary closure at the end of this statement. `answer` is held by
    // reference and must outlive the task.
    Halcyra::spawn(
        [](Gtk::Dialog& d, std::optional<int>& out, Glib::RefPtr<Gio::Cancellable> c) -> Halcyra::Task<void> {
          try {
            out = co_await Halcyra::Gtk::dialog_response(d, c);
          } catch (const Glib::Error& e) {
            // Any other error leaves `out` empty, so a test waiting for a value fails instead of
            // mistaking it for a cancellation.
            if (Halcyra::is_cancelled(e)) out = -100;
          }
        }(dialog, answer, std::move(cancellable)),
        "ask");
  }
};

TEST_F(DialogResponse, AwaitsTheAnswerWithoutANestedLoop) {
  Gtk::Dialog dialog("Question");
  dialog.add_button("OK", Gtk::RESPONSE_OK);
  int depth_at_answer = -1;
  auto question = [&]() -> Halcyra::Task<int> { co_return co_await Halcyra::Gtk::dialog_response(dialog); };
  // The idle callback needs a turning loop, so the response cannot be sent before run_task has
  // taken over.
  Glib::signal_idle().connect_once([&] {
    depth_at_answer = g_main_depth();
    dialog.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(Halcyra::Test::run_task(question()), Gtk::RESPONSE_OK);
  EXPECT_EQ(depth_at_answer, 1) << "the answer came from the test's own loop, not a nested one";
}

TEST_F(DialogResponse, TheChosenAnswerWinsOverAnEarlierHandlerThatHidesDestroysOrDeletes) {
  enum class Then { HIDES, DESTROYS, DELETES };
  for (Then then : {Then::HIDES, Then::DESTROYS, Then::DELETES}) {
    SCOPED_TRACE(static_cast<int>(then));
    auto dialog = std::make_unique<Gtk::Dialog>("Question");
    dialog->add_button("OK", Gtk::RESPONSE_OK);
    // Kept because the DELETES case empties `dialog` while the response is still being emitted;
    // the emission holds its own reference to the GTK object.
    GtkDialog* raw = dialog->gobj();
    // Connected before ask(), so this handler is registered ahead of whatever the wait connects.
    dialog->signal_response().connect([&](int) {
      switch (then) {
        case Then::HIDES:
          dialog->hide();
          break;
        case Then::DESTROYS:
          gtk_widget_destroy(GTK_WIDGET(raw));
          break;
        case Then::DELETES:
          dialog.reset();
          break;
      }
    });
    std::optional<int> answer;
    ask(*dialog, answer);
    // The spawned task runs up to its first suspension inside ask(), so the dialog is already
    // shown without a turn of the loop.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(raw)));
    gtk_dialog_response(raw, GTK_RESPONSE_OK);
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, Gtk::RESPONSE_OK);
  }
}

TEST_F(DialogResponse, ClosedHiddenDestroyedOrDeletedAnswersDeleteEvent) {
  enum class End { CLOSED_BY_USER, HIDDEN, DESTROYED_WITH_PARENT, DELETED };
  for (End end : {End::CLOSED_BY_USER, End::HIDDEN, End::DESTROYED_WITH_PARENT, End::DELETED}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto parent = std::make_unique<Gtk::Window>();
    parent->show();
    auto dialog = std::make_unique<Gtk::Dialog>("Question", *parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog->gobj()), TRUE);
    dialog->add_button("OK", Gtk::RESPONSE_OK);
    std::optional<int> answer;
    ask(*dialog, answer);
    // gtk_window_close does nothing on an unrealized window, and a mapped one is realized.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return dialog->get_mapped(); }));
    switch (end) {
      case End::CLOSED_BY_USER:
        gtk_window_close(GTK_WINDOW(dialog->gobj()));  // what the title bar's close button sends
        break;
      case End::HIDDEN:
        dialog->hide();
        break;
      case End::DESTROYED_WITH_PARENT:
        parent.reset();
        break;
      case End::DELETED:
        dialog.reset();  // the C++ object goes first: its own signal proxies no longer call anyone
        break;
    }
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, Gtk::RESPONSE_DELETE_EVENT);
    EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
  }
}

TEST_F(DialogResponse, ACancellationHidesTheDialogAndEndsTheWait) {
  Gtk::Dialog dialog("Question");
  auto cancellable = Gio::Cancellable::create();
  std::optional<int> answer;
  ask(dialog, answer, cancellable);
  ASSERT_TRUE(dialog.get_visible());
  cancellable->cancel();
  EXPECT_FALSE(answer) << "the waiter resumes later, from the main loop";
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, -100);
  EXPECT_FALSE(dialog.get_visible());
  dialog.response(Gtk::RESPONSE_OK);  // a late answer reaches nobody
  Halcyra::Test::drain_main_loop();

  // Already cancelled: the dialog is never shown.
  Gtk::Dialog never("Never");
  std::optional<int> none;
  // The cancellable stays cancelled from the first half, so this wait begins with it already
  // triggered.
  ask(never, none, cancellable);
  EXPECT_FALSE(never.get_visible());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return none.has_value(); }));
  EXPECT_EQ(*none, -100);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

}  // namespace
