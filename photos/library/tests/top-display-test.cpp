// The top display on its own, on a clock the test moves: the most important activity keeps it, a
// finished or empty report returns it to the title, and known fractions reach the launcher.
#include <gtest/gtest.h>

#include "photos/library/top-display.h"
#include "photos/threads/manual-clock.h"
#include "photos/util/unity-progress-bar.h"
#include "tests/support/gtk-input.h"

namespace {

class TopDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    owned = std::make_unique<TopDisplay>(clock);
  }

  bool shows_title() { return owned->get_visible_child() == &owned->get_title_label(); }
  std::string label() { return owned->get_activity_label().get_text(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<TopDisplay> owned;
};

TEST_F(TopDisplayTest, TheMostImportantActivityKeepsTheDisplayUntilItEnds) {
  EXPECT_TRUE(shows_title());
  EXPECT_EQ(owned->get_title_label().get_text(), "Photos");

  owned->update_background_progress_bar("Auto-importing photos…", TopDisplay::AUTO_IMPORT_PRIORITY, 3, 10);
  EXPECT_FALSE(shows_title());
  EXPECT_EQ(label(), "Auto-importing photos… (30%)");
  EXPECT_DOUBLE_EQ(owned->get_activity_bar().get_fraction(), 0.3);
  auto launcher = UnityProgressBar::get_instance();
  EXPECT_TRUE(launcher->get_visible());
  EXPECT_DOUBLE_EQ(launcher->get_progress(), 0.3);

  // Metadata write-back is less important: ignored while the import is shown.
  owned->update_background_progress_bar("Writing metadata to files…", TopDisplay::METADATA_WRITER_PRIORITY, 5, 40);
  owned->clear_background_progress_bar(TopDisplay::METADATA_WRITER_PRIORITY);
  EXPECT_EQ(label(), "Auto-importing photos… (30%)");
  EXPECT_EQ(owned->get_current_priority(), TopDisplay::AUTO_IMPORT_PRIORITY);

  // Reaching the total returns to the title; then the next write-back report shows.
  owned->update_background_progress_bar("Auto-importing photos…", TopDisplay::AUTO_IMPORT_PRIORITY, 10, 10);
  EXPECT_TRUE(shows_title());
  EXPECT_EQ(owned->get_current_priority(), 0);
  EXPECT_FALSE(UnityProgressBar::get_instance()->get_visible());
  owned->update_background_progress_bar("Writing metadata to files…", TopDisplay::METADATA_WRITER_PRIORITY, 39.9, 40);
  EXPECT_EQ(label(), "Writing metadata to files… (99%)");
  EXPECT_FALSE(shows_title());
}

TEST_F(TopDisplayTest, EmptyAndFinishedReportsClearInsteadOfShowingTheirEnds) {
  const struct {
    double count, total;
    bool shown;
  } cases[] = {{0, 10, false}, {10, 10, false}, {12, 10, false}, {1, 0, false}, {-1, 5, false}, {1, 100, true}};
  for (const auto& c : cases) {
    owned->update_background_progress_bar("Updating library…", TopDisplay::AUTO_UPDATE_PRIORITY, c.count, c.total);
    EXPECT_EQ(!shows_title(), c.shown) << c.count << " of " << c.total;
    if (!c.shown) {
      EXPECT_EQ(label(), "");
      EXPECT_EQ(owned->get_activity_bar().get_fraction(), 0.0);
    }
  }
  EXPECT_EQ(label(), "Updating library… (1%)");
}

TEST_F(TopDisplayTest, APulseRunsOneTimerAndEndsOnlyByAnEqualOrHigherPriority) {
  owned->start_pulse_background_progress_bar("Updating library…", TopDisplay::DISCOVERY_PRIORITY);
  owned->start_pulse_background_progress_bar("Updating library…", TopDisplay::DISCOVERY_PRIORITY);
  EXPECT_EQ(clock->get_timer_count(), 1);
  EXPECT_EQ(clock->interval_of(1).value_or(TopDisplay::PULSE_MSEC), TopDisplay::PULSE_MSEC);
  EXPECT_FALSE(shows_title());
  EXPECT_EQ(label(), "Updating library…");
  clock->advance(1000);
  EXPECT_EQ(clock->get_timer_count(), 1);

  // A discovery that completes while the auto-import above it is shown changes nothing.
  owned->start_pulse_background_progress_bar("Preparing to auto-import photos…", TopDisplay::AUTO_IMPORT_PRIORITY);
  EXPECT_EQ(clock->get_timer_count(), 1);
  owned->stop_pulse_background_progress_bar(TopDisplay::DISCOVERY_PRIORITY, true);
  EXPECT_TRUE(owned->is_pulsing());
  EXPECT_EQ(label(), "Preparing to auto-import photos…");

  owned->stop_pulse_background_progress_bar(TopDisplay::AUTO_IMPORT_PRIORITY, true);
  EXPECT_FALSE(owned->is_pulsing());
  EXPECT_EQ(clock->get_timer_count(), 0);
  EXPECT_TRUE(shows_title());
  // With nothing above it, a stop of the discovery clears too.
  owned->start_pulse_background_progress_bar("Updating library…", TopDisplay::DISCOVERY_PRIORITY);
  owned->stop_pulse_background_progress_bar(TopDisplay::DISCOVERY_PRIORITY, true);
  EXPECT_TRUE(shows_title());
  EXPECT_EQ(clock->get_timer_count(), 0);
}

}  // namespace
