// The photo edits as undoable commands on real library photos: what undo and redo restore, which
// edits merge into one undo entry, how a run over many photos reports progress and stops on Cancel,
// and when the history is dropped because a photo went away.
#include "photos/commands/photo-transformation-commands.h"
#include "photos/commands/tests/command-fixture.h"
#include "photos/imaging/pixel-transformation-bundle.h"

namespace CommandsTest {
namespace {

using PhotoCommands = Commands;

// A bundle that differs from the identity only in its exposure.
PixelTransformationBundle exposure_bundle(const std::string& exposure) {
  // Loading starts from the identity's own saved entries, so every other setting reaches load with
  // its neutral value and only the exposure is replaced.
  PixelTransformationBundle bundle;
  bundle.set_to_identity();
  auto entries = bundle.save();
  entries["exposure"] = exposure;
  bundle.load(entries);
  return bundle;
}

// A photo without adjustments reads as "0", so the tests can compare text after an undo without
// first asking whether any adjustments are left. Where adjustments exist, at() throws if the saved
// entries hold no exposure.
std::string exposure_of(const Photo& photo) {
  auto adjustments = photo.get_color_adjustments();
  return adjustments ? adjustments->save().at("exposure") : "0";
}

TEST_F(PhotoCommands, RotationsAndFlipsUndoByTurningBack) {
  auto photo = make_photos(1).front();
  const Orientation before = photo->get_orientation();
  for (Rotation rotation : {Rotation::CLOCKWISE, Rotation::COUNTERCLOCKWISE, Rotation::MIRROR, Rotation::UPSIDE_DOWN}) {
    SCOPED_TRACE(static_cast<int>(rotation));
    manager->execute(std::make_shared<RotateSingleCommand>(photo, rotation, "Rotate", ""));
    EXPECT_EQ(photo->get_orientation(), orientation_perform(before, rotation));
    ASSERT_TRUE(manager->undo());
    EXPECT_EQ(photo->get_orientation(), before);
    ASSERT_TRUE(manager->redo());
    EXPECT_EQ(photo->get_orientation(), orientation_perform(before, rotation));
    // Each pass must end with the photo back at its starting orientation, because the next pass
    // computes its expected result from the same `before`.
    ASSERT_TRUE(manager->undo());
  }
}

TEST_F(PhotoCommands, RepeatedEnhanceIsOneUndoEntryAndRevertAnother) {
  auto photo = make_photos(1, true).front();
  manager->execute(std::make_shared<EnhanceSingleCommand>(photo));
  ASSERT_TRUE(photo->is_enhanced());
  // The enhanced exposure depends on the picture, so it is recorded here and compared with, rather
  // than written as a constant.
  const std::string enhanced = exposure_of(*photo);
  manager->execute(std::make_shared<EnhanceSingleCommand>(photo));
  EXPECT_EQ(exposure_of(*photo), enhanced);
  // One undo has to take back both enhances at once: the photo loses its adjustments altogether
  // and nothing is left to undo.
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(photo->is_enhanced());
  EXPECT_FALSE(photo->has_color_adjustments());
  EXPECT_FALSE(manager->can_undo()) << "the second enhance left an undo entry";

  ASSERT_TRUE(manager->redo());
  EXPECT_TRUE(photo->is_enhanced());
  // The history now holds the enhance and then the revert. They must not merge, so the first undo
  // below brings the enhancement back and the second removes it.
  manager->execute(std::make_shared<RevertSingleCommand>(photo));
  EXPECT_FALSE(photo->has_transformations());
  ASSERT_TRUE(manager->undo());
  EXPECT_TRUE(photo->is_enhanced());
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(photo->is_enhanced());
}

TEST_F(PhotoCommands, ColourAdjustmentsOfOnePhotoMergeAndKeepTheirOwnCopyOfTheBundle) {
  auto photos_ = make_photos(2, true);
  auto photo = photos_[0];
  PixelTransformationBundle bundle = exposure_bundle("0.1");
  auto first = std::make_shared<AdjustColorsSingleCommand>(photo, bundle, "Adjust", "");
  // The tool goes on moving its sliders after it handed the bundle over.
  bundle = exposure_bundle("0.9");
  // The variable already holds 0.9 at this point. A command that kept a reference to it instead of
  // a copy would apply 0.9 here, not 0.1.
  manager->execute(first);
  EXPECT_EQ(exposure_of(*photo), "0.1");

  // These two join the entry of the first adjustment, as all three concern the same photo. The
  // exposure goes from 0.1 through 0.2 to 0.3 while the history still has one entry for it.
  manager->execute(std::make_shared<AdjustColorsSingleCommand>(photo, exposure_bundle("0.2"), "Adjust", ""));
  manager->execute(std::make_shared<AdjustColorsSingleCommand>(photo, exposure_bundle("0.3"), "Adjust", ""));
  EXPECT_EQ(exposure_of(*photo), "0.3");
  // Another photo's adjustment is an entry of its own.
  manager->execute(std::make_shared<AdjustColorsSingleCommand>(photos_[1], exposure_bundle("0.4"), "Adjust", ""));

  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(exposure_of(*photos_[1]), "0");
  // The merged entry goes back to the state before its first adjustment, so the exposure drops
  // from 0.3 straight to 0 and does not stop at 0.2 or 0.1.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(exposure_of(*photo), "0");
  EXPECT_FALSE(manager->can_undo());
  // Redoing a merged entry applies its last value. Only this one of the two undone entries is
  // redone, so the second photo stays at 0 until the paste below.
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(exposure_of(*photo), "0.3");

  // The many-photo form copies its bundle as well.
  bundle = exposure_bundle("0.5");
  auto multiple = std::make_shared<AdjustColorsMultipleCommand>(views(photos_), bundle, "Paste", "");
  bundle = exposure_bundle("0.8");
  manager->execute(multiple);
  EXPECT_EQ(exposure_of(*photos_[0]), "0.5");
  EXPECT_EQ(exposure_of(*photos_[1]), "0.5");
  // The undo gives each photo its own earlier state: 0.3 for the first, none for the second. One
  // common value for all photos would fail here.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(exposure_of(*photos_[0]), "0.3");
  EXPECT_EQ(exposure_of(*photos_[1]), "0");
}

TEST_F(PhotoCommands, StraightenSetsAngleAndCropAndUndoRestoresBoth) {
  auto photo = make_photos(1, true).front();
  const Box crop(4, 3, 30, 20);
  manager->execute(std::make_shared<StraightenCommand>(photo, 5.5, crop, "Straighten", ""));
  EXPECT_EQ(photo->get_straighten(), 5.5);
  EXPECT_EQ(photo->get_crop(), crop);
  ASSERT_TRUE(manager->undo());
  // Both a missing angle and an angle of 0.0 count as not straightened. The crop is held to more:
  // it has to be gone entirely.
  EXPECT_FALSE(photo->get_straighten().has_value() && *photo->get_straighten() != 0.0);
  EXPECT_FALSE(photo->get_crop().has_value());
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(photo->get_crop(), crop);
}

TEST_F(PhotoCommands, ManyPhotosShowProgressFromFiveOnUpdatedEveryFiftiethAndUndoWithoutCancel) {
  struct Case {
    int photos;
    bool display;
    int updates;
  };
  auto all = make_photos(200);
  // The counts fit a step of photos / 50 in whole numbers, but at least one: 60 photos give a step
  // of 1 and 60 updates, 200 give a step of 4 and 50 updates. Four photos lie just below the limit
  // for showing progress, five just on it.
  for (Case c : {Case{4, false, 0}, Case{5, true, 5}, Case{60, true, 60}, Case{200, true, 50}}) {
    SCOPED_TRACE(c.photos);
    // The host gathers progress records across passes, and the checks below address them by
    // position, so each pass has to start with an empty list.
    host->progress.clear();
    std::vector<std::shared_ptr<LibraryPhoto>> some(all.begin(), all.begin() + c.photos);
    manager->execute(std::make_shared<RotateMultipleCommand>(views(some), Rotation::MIRROR, "Flip Horizontally", "",
                                                             "Flipping Horizontally", "Undoing Flip Horizontally"));
    ASSERT_TRUE(manager->undo());
    EXPECT_EQ(host->busy, 0);
    if (!c.display) {
      EXPECT_TRUE(host->progress.empty());
      continue;
    }
    // One record comes from the run and one from its undo, in that order. Only the run may be
    // cancelled.
    ASSERT_EQ(host->progress.size(), 2u);
    EXPECT_EQ(host->progress[0].text, "Flipping Horizontally");
    EXPECT_TRUE(host->progress[0].cancellable);
    EXPECT_EQ(host->progress[0].fractions.size(), size_t(c.updates));
    // The last update has to report the full number of photos, even when updates skip some of
    // them.
    EXPECT_EQ(host->progress[0].fractions.back(), c.photos);
    EXPECT_TRUE(host->progress[0].closed);
    EXPECT_EQ(host->progress[1].text, "Undoing Flip Horizontally");
    EXPECT_FALSE(host->progress[1].cancellable);
  }
}

TEST_F(PhotoCommands, CancelledRunIsUndoneOnlyWhereItRanAndRedoneInFull) {
  auto all = make_photos(10);
  const Orientation before = all[0]->get_orientation();
  // With ten photos there is one update per photo, so cancelling at the third update leaves
  // exactly three photos turned.
  host->cancel_at = [](const Progress& p) { return p.fractions.size() == 3; };
  manager->execute(std::make_shared<RotateMultipleCommand>(views(all), Rotation::CLOCKWISE, "Rotate Right", "",
                                                           "Rotating", "Undoing Rotate"));
  auto turned = [&] {
    int n = 0;
    // Any orientation other than the starting one counts, so a photo turned the wrong way by an
    // undo shows up as well. This relies on all ten photos starting out like the first.
    for (const auto& p : all) n += p->get_orientation() != before;
    return n;
  };
  EXPECT_EQ(turned(), 3);
  // An undo that turned every photo back would leave seven turned the other way.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(turned(), 0);
  // Without this the redo would be cancelled at its third update too. The redo is expected to
  // cover all ten photos, not only the three that the cancelled run reached.
  host->cancel_at = nullptr;
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(turned(), 10);
  EXPECT_TRUE(host->progress.back().cancellable);
}

TEST_F(PhotoCommands, DestroyingAPhotoOfACommandDropsTheHistory) {
  auto all = make_photos(3);
  manager->execute(std::make_shared<RotateMultipleCommand>(views(std::vector{all[0], all[1]}), Rotation::CLOCKWISE,
                                                           "Rotate Right", "", "Rotating", "Undoing Rotate"));
  destroy(all[2]);
  EXPECT_TRUE(manager->can_undo()) << "a photo the command does not hold";
  // Losing one of the command's two photos is enough to drop its entry, although the other photo
  // still exists.
  destroy(all[1]);
  EXPECT_FALSE(manager->can_undo());

  manager->execute(std::make_shared<RotateSingleCommand>(all[0], Rotation::CLOCKWISE, "Rotate Right", ""));
  // The undo moves the command to the redo side, so the destruction below shows that redo entries
  // are dropped in the same way.
  ASSERT_TRUE(manager->undo());
  destroy(all[0]);
  EXPECT_FALSE(manager->can_redo());
}

}  // namespace
}  // namespace CommandsTest
