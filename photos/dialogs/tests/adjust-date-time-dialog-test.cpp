// The date and time dialog as the user meets it: the time it shows in 12- and 24-hour form, the shift
// message, the options and what Apply and Cancel answer and store. Local time is UTC here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "photos/config/config-facade.h"
#include "photos/dialogs/adjust-date-time-dialog.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "tests/support/main-loop.h"

namespace {

// 2021-03-04 14:05:09 UTC.
constexpr int64_t TAKEN = 1614866709;

// Each test gets a library holding one photo with a known exposure time and the same four starting
// settings. A test builds its dialog on that photo and usually passes it to run, which makes the
// changes inside the dialog's own loop and returns the answer. Changes and answer are then checked
// against the widgets, the result and the shared configuration.
class DateTimeDialogTest : public LibraryTest::Library {
 protected:
  // The time zone is set before a dialog exists, so that 14:05:09 UTC is also the time on its
  // clock. The photo is fetched after load, since the row becomes an object in the collection only
  // then. The four settings are written out because the tests themselves change them through the
  // dialogs.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    Halcyra::Test::init_gtk();
    Library::SetUp();
    row("p.jpg");
    load();
    photo = std::dynamic_pointer_cast<LibraryPhoto>(photos->get_at(0));
    photo->set_exposure_time(TAKEN);
    config = ConfigFacade::get_instance();
    config->set_use_24_hour_time(false);
    config->set_commit_metadata_to_masters(false);
    config->set_keep_relativity(true);
    config->set_modify_originals(false);
  }
  void TearDown() override {
    ConfigFacade::internal_reset();
    Library::TearDown();
  }

  // Runs the dialog; once it is up, `act` changes it as the user would and then it is answered with
  // the button of that label.
  AdjustDateTimeDialog::Result run(AdjustDateTimeDialog& dialog, std::function<void()> act,
                                   const std::string& button) {
    // The callback is queued before execute because execute blocks until an answer comes; its loop
    // then runs the callback. The dialog can be captured by reference, as run does not return
    // before the dialog has been answered. The label must match in full, mnemonic underscore
    // included, or no key is pressed.
    Glib::signal_idle().connect_once([&dialog, act, button] {
      act();
      for (Gtk::Widget* child : dialog.get_action_area()->get_children())
        if (auto* b = dynamic_cast<Gtk::Button*>(child); b && b->get_label() == button) {
          b->grab_focus();
          Halcyra::Test::press_key(dialog, GDK_KEY_space);
        }
    });
    return dialog.execute();
  }

  std::shared_ptr<LibraryPhoto> photo;
  std::shared_ptr<ConfigFacade> config;
};

// The 14:05:09 photo opens as 02 PM. Going to 24 hours rewrites the hour as 14 and leaves the time
// alone, so no shift is announced. Going on to AM keeps the clock face at 02 but means 02:05:09,
// twelve hours earlier, hence a shift of -43200 seconds. The format is stored at once, before
// Apply.
TEST_F(DateTimeDialogTest, TwelveAndTwentyFourHourFormsShowTheSameTime) {
  AdjustDateTimeDialog dialog(*photo, 1, true, false, false);
  auto result = run(
      dialog,
      [&] {
        EXPECT_EQ(dialog.hour.get_text(), "02");
        EXPECT_EQ(dialog.minute.get_text(), "05");
        EXPECT_EQ(dialog.second.get_text(), "09");
        EXPECT_EQ(dialog.system.get_active_text(), "PM");
        EXPECT_EQ(dialog.original_time_label.get_text(), "Original: 03/04/2021, 02:05:09 PM");
        dialog.system.set_active(AdjustDateTimeDialog::TWENTYFOUR_HR);
        EXPECT_EQ(dialog.hour.get_text(), "14");
        EXPECT_TRUE(config->get_use_24_hour_time());
        EXPECT_EQ(dialog.original_time_label.get_text(), "Original: 03/04/2021, 14:05:09");
        EXPECT_FALSE(dialog.notification.get_visible());
        dialog.system.set_active(AdjustDateTimeDialog::AM);
        EXPECT_EQ(dialog.hour.get_text(), "02");
        EXPECT_FALSE(config->get_use_24_hour_time());
        EXPECT_EQ(dialog.notification.get_text(),
                  "Exposure time will be shifted backward by\n0 days, 12 hours, 0 minutes, and 0 seconds.");
      },
      "_Apply");
  EXPECT_TRUE(result.applied);
  EXPECT_EQ(result.time_shift, -12 * 3600);
}

// Hour 12 is the exception in the 12-hour form: 12 AM must give hour 0 and 12 PM hour 12. In UTC
// the remainder by 86400 is the time of day, so 0 and 43200 are expected. The dialog is never run;
// get_time reads the widgets directly.
TEST_F(DateTimeDialogTest, TwelveOClockIsMidnightInTheMorningAndNoonInTheAfternoon) {
  for (auto [system, expected] : {std::pair{AdjustDateTimeDialog::AM, 0}, std::pair{AdjustDateTimeDialog::PM, 12}}) {
    AdjustDateTimeDialog dialog(*photo, 1, true, false, false);
    dialog.system.set_active(system);
    dialog.hour.set_value(12);
    dialog.minute.set_value(0);
    dialog.second.set_value(0);
    EXPECT_EQ(dialog.get_time() % 86400, expected * 3600);
  }
}

// From 4 March 14:05:09 to 5 March 12:35:09 is a day less an hour and a half: 22 h 30 min, or
// 81000 seconds. Choosing the batch option hides the message, but the result still carries the
// shift.
TEST_F(DateTimeDialogTest, ShiftMessageAndSetAllForASelection) {
  AdjustDateTimeDialog dialog(*photo, 3, true, false, false);
  auto result = run(
      dialog,
      [&] {
        dialog.calendar.select_day(5);
        dialog.hour.set_value(12);  // 12:35 PM, one hour and thirty minutes earlier
        dialog.minute.set_value(35);
        EXPECT_TRUE(dialog.notification.get_visible());
        EXPECT_EQ(dialog.notification.get_text(),
                  "Exposure time will be shifted forward by\n0 days, 22 hours, 30 minutes, and 0 seconds.");
        dialog.batch_radio.set_active(true);
        EXPECT_FALSE(dialog.notification.get_visible());
      },
      "_Apply");
  EXPECT_EQ(result.time_shift, 22 * 3600 + 30 * 60);
  EXPECT_FALSE(result.keep_relativity);
  EXPECT_FALSE(config->get_keep_relativity()) << "the choice is stored for a selection";
}

// An exposure time of 0 stands for no time at all: there is no original to show and no shift to
// announce. The answer is then the chosen time itself, which equals a shift counted from 0.
TEST_F(DateTimeDialogTest, ItemWithoutATimeAnswersTheChosenTime) {
  photo->set_exposure_time(0);
  AdjustDateTimeDialog dialog(*photo, 1, true, false, false);
  int64_t chosen = 0;
  auto result = run(
      dialog,
      [&] {
        EXPECT_EQ(dialog.original_time_label.get_text(), "");
        dialog.hour.set_value(3);
        EXPECT_FALSE(dialog.notification.get_visible());
        chosen = dialog.get_time();
      },
      "_Apply");
  EXPECT_EQ(result.time_shift, chosen);
}

TEST_F(DateTimeDialogTest, OptionsFollowTheSettingsAndTheItems) {
  struct Case {
    bool commit;
    int count;
    bool contains_video, only_video;
    bool checked, sensitive, radios_sensitive;
    const char* label;
  };
  for (const Case& c : {Case{true, 2, false, false, true, false, true, "_Modify original files"},
                        Case{false, 1, false, false, false, true, false, "_Modify original file"},
                        Case{false, 2, true, true, false, false, true, "_Modify original photo files"}}) {
    SCOPED_TRACE(c.label);
    // Applying a case changes the stored settings, so each one sets them afresh. The second, for
    // example, leaves modify_originals false, while the third needs it true to show that a locked
    // check leaves it alone.
    config->set_commit_metadata_to_masters(c.commit);
    config->set_keep_relativity(true);
    config->set_modify_originals(true);
    AdjustDateTimeDialog dialog(*photo, c.count, true, c.contains_video, c.only_video);
    EXPECT_EQ(dialog.modify_originals.get_label(), c.label);
    EXPECT_EQ(dialog.modify_originals.get_active(), c.checked);
    EXPECT_EQ(dialog.modify_originals.get_sensitive(), c.sensitive);
    EXPECT_EQ(dialog.batch_radio.get_sensitive(), c.radios_sensitive);
    auto result = run(
        dialog, [&] { dialog.relativity_radio.set_active(false), dialog.batch_radio.set_active(true); }, "_Apply");
    EXPECT_EQ(result.modify_originals, c.checked);
    // A locked check stores nothing; a sensitive one stores its state.
    EXPECT_EQ(config->get_modify_originals(), c.sensitive ? c.checked : true);
    // With one item the radios are locked and the stored true survives; with two the batch choice
    // is stored as false.
    EXPECT_EQ(config->get_keep_relativity(), !c.radios_sensitive);
  }
}

// The hour is changed first, so a zero shift shows that the edit was dropped and not that there
// was none.
TEST_F(DateTimeDialogTest, CancelAnswersNoShift) {
  AdjustDateTimeDialog dialog(*photo, 2, true, false, false);
  auto result = run(dialog, [&] { dialog.hour.set_value(5); }, "_Cancel");
  EXPECT_FALSE(result.applied);
  EXPECT_EQ(result.time_shift, 0);
  EXPECT_TRUE(result.keep_relativity);
  EXPECT_FALSE(result.modify_originals);
}

}  // namespace
