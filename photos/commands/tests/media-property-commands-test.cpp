// The property commands on real library photos: rating, flag, titles, trash and date and time, with
// their undo, their progress displays and their reaction to media that go away.
#include "photos/commands/media-property-commands.h"
#include "photos/commands/tests/command-fixture.h"
#include "photos/media/event.h"

namespace CommandsTest {
namespace {

using PropertyCommands = Commands;

TEST_F(PropertyCommands, RatingsSetAndStepAndUndoToEachOwnRating) {
  auto all = make_photos(3);
  all[0]->set_rating(Rating::TWO);
  all[1]->set_rating(Rating::FIVE);
  all[2]->set_rating(Rating::REJECTED);
  auto ratings = [&] {
    std::vector<Rating> r;
    for (const auto& p : all) r.push_back(p->get_rating());
    return r;
  };
  const auto before = ratings();

  // One step up takes TWO to THREE and REJECTED to UNRATED, while FIVE is already the top and
  // stays. Undo therefore can't just step down, which would turn FIVE into FOUR; each photo needs
  // its own former rating.
  auto up = SetRatingCommand::new_inc_dec(views(all), true);
  EXPECT_EQ(up->get_name(), "Increase Rating");
  manager->execute(up);
  EXPECT_EQ(ratings(), (std::vector{Rating::THREE, Rating::FIVE, Rating::UNRATED}));
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(ratings(), before);

  manager->execute(std::make_shared<SetRatingCommand>(views(all), Rating::FOUR));
  EXPECT_EQ(ratings(), std::vector<Rating>(3, Rating::FOUR));
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(ratings(), before);

  // The single form steps down from FIVE, the rating the undo above has just restored.
  manager->execute(SetRatingSingleCommand::new_inc_dec(all[1], false));
  EXPECT_EQ(all[1]->get_rating(), Rating::FOUR);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(all[1]->get_rating(), Rating::FIVE);
}

TEST_F(PropertyCommands, FlagUndoesAndShowsProgressFromAThousandOn) {
  auto all = make_photos(4);
  all[0]->mark_flagged();
  manager->execute(std::make_shared<FlagUnflagCommand>(media(all), true));
  for (const auto& p : all) EXPECT_TRUE(p->is_flagged());
  ASSERT_TRUE(manager->undo());
  // Starts at 1 because all[0] was flagged before the command ran.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_FALSE(all[i]->is_flagged());
  EXPECT_TRUE(host->progress.empty());

  // The display depends only on the count: the same photos many times over stand in for a thousand.
  MediaSourceList many;
  for (int i = 0; i < 999; ++i) many.push_back(all[i % 4]);
  // Building the command is enough here, since the display is opened by the constructor and not by
  // execute. 999 media open none, and the one added next reaches the limit.
  auto flag999 = std::make_shared<FlagUnflagCommand>(many, true);
  EXPECT_TRUE(host->progress.empty());
  many.push_back(all[0]);
  auto flag1000 = std::make_shared<FlagUnflagCommand>(many, false);
  ASSERT_EQ(host->progress.size(), 1u);
  EXPECT_EQ(host->progress[0].text, "Unflagging selected photos");
  EXPECT_TRUE(host->progress[0].shown_at_once);
  EXPECT_FALSE(host->progress[0].owned);
  manager->execute(flag1000);
  // One update for each list entry: repeated photos are counted each time, so four photos listed
  // 1000 times in all give 1000 updates.
  EXPECT_EQ(host->progress[0].fractions.size(), 1000u);
  EXPECT_TRUE(host->progress[0].closed);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(host->progress[0].fractions.size(), 1000u) << "undo shows no progress";
}

TEST_F(PropertyCommands, TitlesOfManyUndoToEachOwnTitle) {
  auto all = make_photos(2);
  all[0]->set_title(std::string("first"));
  manager->execute(std::make_shared<EditMultipleTitlesCommand>(media(all), std::string("same")));
  EXPECT_EQ(all[0]->get_title(), "same");
  EXPECT_EQ(all[1]->get_title(), "same");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(all[0]->get_title(), "first");
  // The second photo had no title, and undo has to bring back that absence, not an empty string.
  EXPECT_EQ(all[1]->get_title(), std::nullopt);
  // The command is on the redo stack at this point, so the loss of one of its media must clear
  // that side as well.
  destroy(all[1]);
  EXPECT_FALSE(manager->can_redo());
}

TEST_F(PropertyCommands, TrashShowsProgressAboveFiveAndWorksOnItsOwnCopyOfTheMedia) {
  auto all = make_photos(7);
  // Five is the largest count without a display; the six used further down are the first to get
  // one.
  std::vector<std::shared_ptr<LibraryPhoto>> five(all.begin(), all.begin() + 5);
  manager->execute(std::make_shared<TrashUntrashPhotosCommand>(media(five), true));
  for (const auto& p : five) EXPECT_TRUE(p->is_trashed());
  EXPECT_TRUE(host->progress.empty());
  ASSERT_TRUE(manager->undo());
  for (const auto& p : five) EXPECT_FALSE(p->is_trashed());

  std::vector<std::shared_ptr<LibraryPhoto>> six(all.begin(), all.begin() + 6);
  manager->execute(std::make_shared<TrashUntrashPhotosCommand>(media(six), true));
  ASSERT_EQ(host->progress.size(), 1u);
  EXPECT_EQ(host->progress[0].text, "Moving Photos to Trash");
  EXPECT_FALSE(host->progress[0].cancellable);
  // The display is told to refresh at every second step, yet the command still calls monitor for
  // each of the six media, as the next expectation shows.
  EXPECT_EQ(host->progress[0].update_every, 2);
  EXPECT_EQ(host->progress[0].monitored, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(host->progress[0].closed);
  ASSERT_TRUE(manager->undo());
  // Undo opens a display of its own, the second record, instead of reusing the one that execute
  // closed.
  EXPECT_EQ(host->progress[1].text, "Restoring Photos From Trash");

  // The caller's list stays as the caller made it while the command forgets destroyed media.
  all[5]->trash();
  // Trashed directly and not through the manager, so the command below has media to restore and no
  // extra entry reaches the undo stack.
  all[6]->trash();
  MediaSourceList callers = {all[5], all[6]};
  auto command = std::make_shared<TrashUntrashPhotosCommand>(callers, false);
  manager->execute(command);
  // Losing one of two media only shortens the command's list and leaves the history usable. The
  // history is dropped when the second goes and the list is empty.
  destroy(all[5]);
  EXPECT_EQ(callers.size(), 2u);
  EXPECT_EQ(command->get_sources().size(), 1u);
  EXPECT_TRUE(manager->can_undo());
  destroy(all[6]);
  EXPECT_EQ(callers.size(), 2u);
  EXPECT_FALSE(manager->can_undo()) << "no medium left";
}

// With relativity kept, each set time moves by 3600, so 1600100000 becomes 1600103600. The photo
// with time 0 does not become 3600 but gets 1600003600, the shifted time of the first photo.
// Without relativity all three get that value.
TEST_F(PropertyCommands, DateAndTimeShiftOrSetAndUndoEachOwnTimeAndEvent) {
  struct Case {
    bool keep_relativity;
    std::vector<int64_t> after;
  };
  const std::vector<int64_t> times = {1600000000, 1600100000, 0};
  for (const Case& c : {Case{true, {1600003600, 1600103600, 1600003600}},
                        Case{false, {1600003600, 1600003600, 1600003600}}}) {
    SCOPED_TRACE(c.keep_relativity);
    // Gives the second case a fresh library too. The framework has already called SetUp and will
    // call TearDown at the end, so this order keeps the calls paired.
    TearDown();
    SetUp();
    auto all = make_photos(3);
    for (size_t i = 0; i < all.size(); ++i) all[i]->set_exposure_time(times[i]);
    Event::generate_many_events(media(all), *std::make_unique<ViewCollection>("events"));
    std::vector<std::shared_ptr<Event>> events;
    // Remembered before the command runs, because a new time may move a photo to another event and
    // undo must bring back this very object.
    for (const auto& p : all) events.push_back(p->get_event());

    // The last argument is false, so the times are not written into the masters. These photos have
    // no files, and the empty error list checked below depends on it.
    manager->execute(std::make_shared<AdjustDateTimePhotosCommand>(views(all), 3600, c.keep_relativity, false));
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->get_exposure_time(), c.after[i]) << i;
    ASSERT_TRUE(manager->undo());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i]->get_exposure_time(), times[i]) << i;
      EXPECT_EQ(all[i]->get_event(), events[i]) << i;
    }
    EXPECT_TRUE(host->errors.empty());
  }
}

TEST_F(PropertyCommands, DateAndTimeOfOneMediumMovesItAndItsEventComesBack) {
  auto photo = make_photos(1).front();
  photo->set_exposure_time(1600000000);
  // Moves the time back by one day, from 1600000000 to 1599913600.
  manager->execute(std::make_shared<AdjustDateTimePhotoCommand>(photo, -86400, false));
  EXPECT_EQ(photo->get_exposure_time(), 1600000000 - 86400);
  ASSERT_NE(photo->get_event(), nullptr) << "a medium without an event gets one";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(photo->get_exposure_time(), 1600000000);
  // The photo had no event before the command, so undo has to take it out of the one it was given.
  EXPECT_EQ(photo->get_event(), nullptr);
}

TEST_F(PropertyCommands, FilesThatCannotBeChangedAreReportedTogether) {
  // Masters that are not there: writing the time into them fails, the library keeps its times.
  auto all = make_photos(2);
  for (const auto& p : all) p->set_exposure_time(1600000000);
  manager->execute(std::make_shared<AdjustDateTimePhotosCommand>(views(all), 60, true, true));
  // Two files fail but there is one report, with the number of media in brackets at its end.
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_EQ(host->errors[0], "Time Adjustment Error: The following original photos could not be adjusted. (2)");
  EXPECT_EQ(all[0]->get_exposure_time(), 1600000000);
}

TEST_F(PropertyCommands, DuplicatesGoOnUndoAndTheirDestructionDropsTheHistory) {
  auto all = make_photos(2, true);
  for (const auto& p : all) {
    Thumbnails thumbnails;
    // Both sizes keep a 4:3 shape: 360 by 270 and 128 by 96.
    for (auto [size, side] : {std::pair{ThumbnailCacheSize::BIG, 360}, {ThumbnailCacheSize::MEDIUM, 128}}) {
      PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, side, side * 3 / 4));
      // A new pixbuf's memory is not cleared, so it is filled to give the thumbnails defined
      // pixels.
      gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
      thumbnails.set(size, pixbuf);
    }
    ThumbnailCache::import_thumbnails(*p, thumbnails, true);
  }
  // The duplicates are made only once the cache has no more work waiting from the imports above.
  ThumbnailCache::wait_for_idle();
  manager->execute(std::make_shared<DuplicateMultiplePhotosCommand>(views(all)));
  ASSERT_EQ(photos->get_count(), 4);
  EXPECT_TRUE(host->errors.empty());
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(photos->get_count(), 2);
  ASSERT_TRUE(manager->redo());
  ASSERT_EQ(photos->get_count(), 4);
  std::shared_ptr<LibraryPhoto> duplicate;
  // Redo has made two duplicates, and the loop ends with the last photo that is not an original.
  // Either would do: unlike with the trash command, the loss of one is enough to drop the history.
  for (const auto& object : photos->get_all())
    if (std::find(all.begin(), all.end(), object) == all.end()) duplicate = std::dynamic_pointer_cast<LibraryPhoto>(object);
  ASSERT_TRUE(duplicate);
  destroy(duplicate);
  EXPECT_FALSE(manager->can_undo());
}

// The photo has a real file but no thumbnails were imported for it, and the copy must still be
// made without an error report.
TEST_F(PropertyCommands, DuplicateOfAPhotoWhoseThumbnailsAreGone) {
  auto all = make_photos(1, true);
  manager->execute(std::make_shared<DuplicateMultiplePhotosCommand>(views(all)));
  EXPECT_EQ(photos->get_count(), 2);
  EXPECT_TRUE(host->errors.empty());
}

}  // namespace
}  // namespace CommandsTest
