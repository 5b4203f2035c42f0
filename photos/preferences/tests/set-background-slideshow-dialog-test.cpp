// The background slideshow dialog: the delay its scale gives, in words and in seconds, and its
// answer when the user moves the scale and clicks OK or Cancel.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include "photos/preferences/set-background-slideshow-dialog.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

class SetBackgroundSlideshowDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Halcyra::Test::init_gtk(); }

  // Once the dialog is on screen: the scale moved to `value`, then a click on the button with that
  // response.
  static void answer_when_shown(SetBackgroundSlideshowDialog& dialog, double value, int response) {
    Gtk::Dialog* window = dialog.get_dialog();
    Gtk::Scale* scale = dialog.get_delay_scale();
    Glib::signal_timeout().connect(
        [window, scale, value, response] {
          if (!window->get_mapped()) return true;
          scale->set_value(value);
          auto* button = window->get_widget_for_response(response);
          Halcyra::Test::drain_main_loop();
          GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(button->gobj()));
          const double x = button->get_allocated_width() / 2.0, y = button->get_allocated_height() / 2.0;
          Halcyra::Test::send_button(input, GDK_BUTTON_PRESS, x, y, 1);
          Halcyra::Test::send_button(input, GDK_BUTTON_RELEASE, x, y, 1);
          return false;
        },
        20);
  }
};

TEST_F(SetBackgroundSlideshowDialogTest, TheScaleGivesTheDelayInWordsAndInWholeUnits) {
  const struct {
    double value;
    const char* label;
    int delay;
  } cases[] = {{0, "5 seconds", 5},      {20, "51 seconds", 51},  {30, "6 minutes", 360}, {40, "25 minutes", 1500},
               {50, "1 hour", 3600},     {80, "13 hours", 46800}, {89, "22 hours", 79200}, {90, "1 day", 86400},
               {1, "5 seconds", 5},      {60, "3 hours", 10800}};
  SetBackgroundSlideshowDialog dialog;
  ASSERT_TRUE(dialog.get_dialog() && dialog.get_delay_scale() && dialog.get_delay_value_label());
  // The value set at construction counts as a move of the scale.
  EXPECT_EQ(dialog.get_delay(), 3600);
  for (const auto& c : cases) {
    dialog.get_delay_scale()->set_value(c.value);
    EXPECT_EQ(dialog.get_delay_value_label()->get_text(), c.label) << c.value;
    EXPECT_EQ(dialog.get_delay(), c.delay) << c.value;
  }
}

TEST_F(SetBackgroundSlideshowDialogTest, ExecuteAnswersWhetherTheUserAcceptedAndHandsOutTheDelay) {
  const struct {
    int response;
    bool accepted;
  } cases[] = {{Gtk::RESPONSE_OK, true}, {Gtk::RESPONSE_CANCEL, false}};
  for (const auto& c : cases) {
    SetBackgroundSlideshowDialog dialog;
    answer_when_shown(dialog, 30, c.response);
    int delay = -1;
    EXPECT_EQ(dialog.execute(delay), c.accepted) << c.response;
    EXPECT_EQ(delay, 360) << c.response;
    EXPECT_EQ(dialog.get_dialog(), nullptr);
  }
}

}  // namespace
