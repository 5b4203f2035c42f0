/*
 * Exercises the time and date pickers in a real window, with key presses, typed text and a made-up
 * mouse click. The fixture counts the time picker's announcements and lists the dates of the date
 * picker's, so the cases check how often a change is reported as well as the result. The two
 * differ: the time picker is silent when set from code, while the date picker announces that too.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "platform/obsidra/widgets/date-picker.h"
#include "platform/obsidra/widgets/time-picker.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::press_key;
using Halcyra::Test::run_until;
using Obsidra::Widgets::DatePicker;
using Obsidra::Widgets::TimePicker;

// Both pickers in a shown window, with every announcement they make.
class Pickers : public ::testing::Test {
 protected:
  // Has to run before a fixture is built, since the window and both pickers are members and are
  // constructed ahead of SetUp.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
  void SetUp() override {
    box.pack_start(time);
    box.pack_start(date);
    window.add(box);
    time.signal_time_changed().connect([this] { ++time_changes; });
    // Records the picker's date at the moment of the signal, so a signal sent before the date is
    // updated would show up as a wrong entry.
    date.signal_date_changed().connect([this] { dates.push_back(date.get_date().format("%F")); });
    window.show_all();
    // Key presses need a window that is really on the screen, so the cases wait for it to be
    // mapped.
    ASSERT_TRUE(run_until([&] { return window.get_mapped() && time.get_mapped(); }));
  }
  std::string shown_time() {
    return time.get_hour_button().get_text() + ":" + time.get_minute_button().get_text();
  }
  // Keys are sent to the window, which passes them to the focused widget, so the focus has to be
  // moved first.
  void focus_and_press(Gtk::Widget& widget, guint key) {
    widget.grab_focus();
    press_key(window, key);
  }

  Gtk::Window window;
  Gtk::Box box;
  TimePicker time;
  DatePicker date;
  int time_changes = 0;
  std::vector<std::string> dates;
};

TEST_F(Pickers, TheTimePickerShowsTheTimeSetAndAnnouncesOnlyTheUsersChanges) {
  time.set_time(Glib::DateTime::create_local(2026, 3, 9, 7, 5, 41));
  EXPECT_EQ(shown_time(), "07:05");
  EXPECT_EQ(time_changes, 0) << "setting from code is silent";

  struct Step {
    bool hour;
    guint key;
    const char* shown;
  };
  // The steps build on each other from 07:05. The arrow keys move by one and the page keys by
  // five: 05 to 06, then to 11; hour 07 to 06, then to 01.
  const Step steps[] = {
      {false, GDK_KEY_Up, "07:06"},
      {false, GDK_KEY_Page_Up, "07:11"},
      {true, GDK_KEY_Down, "06:11"},
      {true, GDK_KEY_Page_Down, "01:11"},
  };
  int expected_changes = 0;
  for (const auto& step : steps) {
    focus_and_press(step.hour ? time.get_hour_button() : time.get_minute_button(), step.key);
    EXPECT_EQ(shown_time(), step.shown);
    // The expected count grows by one with each step, so a key that announces twice fails at its
    // own step.
    EXPECT_EQ(time_changes, ++expected_changes) << step.shown;
  }
  // The day of the time set is kept; seconds are not shown, so they are not kept either.
  EXPECT_EQ(time.get_time().format("%F %T"), "2026-03-09 01:11:00");
}

TEST_F(Pickers, TheTimePickerWrapsAtTheEndsAndTakesTypedValues) {
  time.set_time(Glib::DateTime::create_local(2026, 3, 9, 23, 59, 0));
  // The minute wraps from 59 to 00 without carrying into the hour. With a carry the hour would
  // already be 00, and the next Up would show 01:00 instead of 00:00.
  focus_and_press(time.get_minute_button(), GDK_KEY_Up);
  focus_and_press(time.get_hour_button(), GDK_KEY_Up);
  EXPECT_EQ(shown_time(), "00:00");
  focus_and_press(time.get_hour_button(), GDK_KEY_Down);
  EXPECT_EQ(shown_time(), "23:00");

  time.get_hour_button().grab_focus();
  // Selects the whole text so that the typed "9" replaces it; Return then takes the value over,
  // shown with two digits as "09".
  time.get_hour_button().select_region(0, -1);
  Halcyra::Test::type_text(window, "9");
  press_key(window, GDK_KEY_Return);
  EXPECT_EQ(shown_time(), "09:00");
  EXPECT_EQ(time.get_time().get_hour(), 9);
  // Two steps up, one down and one typed value: accepting the text with Return announces once, not
  // twice.
  EXPECT_EQ(time_changes, 4);
}

TEST_F(Pickers, TheDatePickerShowsTheDaySetAndAnnouncesEachChangeOnce) {
  date.set_date(Glib::DateTime::create_local(2026, 1, 31, 15, 30, 0));
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(date.get_label(), Glib::DateTime::create_local(2026, 1, 31, 0, 0, 0).format("%x"));
  EXPECT_EQ(date.get_date().format("%F %T"), "2026-01-31 00:00:00") << "the day at local midnight";
  // Into a shorter month, and to a leap day; the same day again is no change.
  date.set_date(Glib::DateTime::create_local(2026, 2, 28, 8, 0, 0));
  // Year and day change together, and 29 February does not exist in 2026, yet no date in between
  // may be announced. The set after it differs only in the hour, so it is the same day.
  date.set_date(Glib::DateTime::create_local(2024, 2, 29, 8, 0, 0));
  date.set_date(Glib::DateTime::create_local(2024, 2, 29, 23, 0, 0));
  EXPECT_EQ(date.get_date().format("%F"), "2024-02-29");
  EXPECT_EQ(dates, (std::vector<std::string>{"2026-01-31", "2026-02-28", "2024-02-29"}))
      << "one announcement per set, none for the same day";
}

TEST_F(Pickers, AClickOpensTheCalendarAndTheButtonFollowsWhatIsPickedThere) {
  date.set_date(Glib::DateTime::create_local(2027, 1, 31, 12, 0, 0));
  // Setting the date was announced as well; the list is emptied so that it holds only what the
  // calendar brings about.
  dates.clear();
  auto click = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(date.get_window()->gobj()));
    event->button.button = 1;
    // A point 4 pixels inside the picker's allocation in both directions.
    event->button.x = date.get_allocation().get_x() + 4;
    event->button.y = date.get_allocation().get_y() + 4;
    // An event made by hand has no device, so the seat's pointer is given as its source.
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(date.gobj()), event);
    gdk_event_free(event);
  };
  click(GDK_BUTTON_PRESS);
  click(GDK_BUTTON_RELEASE);
  auto& calendar = date.get_calendar();
  ASSERT_TRUE(run_until([&] { return calendar.get_mapped(); }));
  // A day picked in the calendar, then a step to the next month, which keeps the day where it can
  // and has the month's last day otherwise: the shown date follows both.
  calendar.select_day(31);
  // Months count from 0 here, so 1 is February. The 31st was already the date and adds no entry;
  // the step to February, with 28 days in 2027, adds the only one.
  calendar.select_month(1, 2027);
  EXPECT_EQ(date.get_date().format("%F"), "2027-02-28");
  EXPECT_EQ(date.get_label(), Glib::DateTime::create_local(2027, 2, 28, 0, 0, 0).format("%x"));
  EXPECT_EQ(dates, (std::vector<std::string>{"2027-02-28"}));
  calendar.select_day(14);
  EXPECT_EQ(dates.back(), "2027-02-14");
}

}  // namespace
