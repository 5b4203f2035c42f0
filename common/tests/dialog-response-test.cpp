#include <gtkmm/dialog.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtest/gtest.h>

#include "common/gtk/dialog-response.h"
#include "tests/support/main-loop.h"

TEST(DialogResponse, AwaitsTheAnswerWithoutANestedLoop) {
  int argc = 0;
  char** argv = nullptr;
  Gtk::Main kit(argc, argv);
  Gtk::Dialog dialog("Question");
  dialog.add_button("OK", Gtk::RESPONSE_OK);
  int depth_at_answer = -1;
  auto ask = [&]() -> Halcyra::Task<int> { co_return co_await Halcyra::Gtk::dialog_response(dialog); };
  Glib::signal_idle().connect_once([&] {
    depth_at_answer = g_main_depth();
    dialog.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(Halcyra::Test::run_task(ask()), Gtk::RESPONSE_OK);
  EXPECT_EQ(depth_at_answer, 1) << "the answer came from the test's own loop, not a nested one";

  Gtk::Dialog closed("Closed");
  auto ask_closed = [&]() -> Halcyra::Task<int> { co_return co_await Halcyra::Gtk::dialog_response(closed); };
  Glib::signal_idle().connect_once([&] { closed.hide(); });
  EXPECT_EQ(Halcyra::Test::run_task(ask_closed()), Gtk::RESPONSE_DELETE_EVENT);
}
