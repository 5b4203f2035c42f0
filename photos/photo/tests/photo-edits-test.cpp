// Edits as a whole over real JPEG files: auto-enhance and its undoing, saved states for undo and redo,
// going back to the master, and whether a photo differs from its file.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include "photos/imaging/saturation-transformation.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/tests/test-photo.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

// Drives edits through a photo object and then compares three views of the result: the object
// itself, the row read back from PhotoTable, and the list of alterations the photo announced.
// Pictures are made by running convert into the fixture's directory, then loaded through a table
// row that names their size. Tests clear the announced list just before the step they measure, so
// setup edits don't count. The later tests also change files or rows behind the photo and load or
// re-import it afterwards, so the order of those steps matters.
class PhotoEdits : public PhotoRecord {
 protected:
  // A dull, narrow-toned picture, so that auto-enhance has something to do.
  std::shared_ptr<TestPhoto> dull_photo(const std::string& name) {
    // Red runs only from 0x60 to 0x80, 32 levels out of 255. The size given here must agree with
    // the Dimensions in the row below.
    run_checked({"convert", "-size", "120x80", "gradient:#605850-#807870", dir + "/" + name});
    return load(file_row(name, Dimensions(120, 80), Orientation::TOP_LEFT));
  }

  static float saturation(Photo& photo) {
    // The cast is unchecked, so the enum value asked for and the class cast to must stay a pair.
    auto t = photo.get_color_adjustment(PixelTransformationType::SATURATION);
    return std::static_pointer_cast<SaturationTransformation>(t)->get_parameter();
  }
};

TEST_F(PhotoEdits, UnenhanceRestoresTheAdjustmentsEnhanceReplaced) {
  auto photo = dull_photo("dull.jpg");
  EXPECT_FALSE(photo->unenhance());  // not enhanced: nothing to undo

  auto bundle = photo->get_color_adjustments();
  // A value set by hand gives unenhance something recognisable to bring back: 10 must survive in
  // original_transforms while the enhanced values are in force.
  bundle->set(SaturationTransformation::create(10.0f));
  photo->set_color_adjustments(*bundle);
  ASSERT_TRUE(photo->enhance());
  EXPECT_TRUE(photo->is_enhanced());
  EXPECT_NE(photo->get_color_adjustments()->save(), bundle->save());
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  EXPECT_TRUE(stored->enhanced);
  ASSERT_TRUE(stored->original_transforms);
  EXPECT_EQ(stored->original_transforms->at("adjustments")->get_float("saturation", 0), 10.0f);

  photo->announced.clear();
  ASSERT_TRUE(photo->unenhance());
  EXPECT_FALSE(photo->is_enhanced());
  EXPECT_EQ(saturation(*photo), 10.0f);
  // The row is checked as well as the object, since a restored value held only in memory would be
  // lost on the next load.
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->transformations->at("adjustments")->get_float(
                "saturation", 0),
            10.0f);

  // A photo without adjustments loses the enhanced ones altogether.
  auto plain = dull_photo("plain.jpg");
  ASSERT_TRUE(plain->enhance());
  EXPECT_TRUE(plain->has_color_adjustments());
  plain->announced.clear();
  ASSERT_TRUE(plain->unenhance());
  EXPECT_FALSE(plain->has_color_adjustments());
  // With its last transformation gone, the row holds no transformations at all rather than an
  // empty set.
  EXPECT_FALSE(PhotoTable::get_instance()->get_row(plain->get_photo_id())->transformations);
  ASSERT_FALSE(plain->announced.empty());
  EXPECT_EQ(plain->announced.back().alteration, "image:color-adjustments");
}

TEST_F(PhotoEdits, SavedStateLoadsAgainAndBreaksWithANewBaseline) {
  auto photo = dull_photo("undo.jpg");
  photo->set_crop(Box(10, 10, 59, 49));
  photo->set_orientation(Orientation::BOTTOM_RIGHT);
  auto state = photo->save_transformation_state();
  int broken = 0;
  state->signal_broken().connect([&] { broken++; });

  // Two rounds show that loading a state doesn't use it up, as repeated undo and redo need.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    photo->remove_all_transformations();
    EXPECT_FALSE(photo->has_crop());
    photo->announced.clear();
    ASSERT_TRUE(photo->load_transformation_state(state));
    ASSERT_EQ(photo->announced.size(), 1u);
    EXPECT_EQ(photo->announced[0].alteration, "image:transformation-state");
    // Box edges are inclusive: 59 - 10 + 1 = 50 wide and 49 - 10 + 1 = 40 high. BOTTOM_RIGHT is a
    // half turn, so width and height don't swap.
    EXPECT_EQ(photo->get_dimensions(), Dimensions(50, 40));
    auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
    EXPECT_EQ(stored->orientation, Orientation::BOTTOM_RIGHT);
    // The crop is stored in coordinates that the later turn leaves alone; mirrored within the
    // 120-pixel width, the right edge would be 109 instead.
    EXPECT_EQ(stored->transformations->at("crop")->get_int("right", 0), 59);
  }

  EXPECT_FALSE(state->is_broken());
  photo->notify_baseline_replaced();
  // The second notice must not signal again: a state breaks once, hence the count of 1 below.
  photo->notify_baseline_replaced();
  EXPECT_TRUE(state->is_broken());
  EXPECT_EQ(broken, 1);
}

TEST_F(PhotoEdits, RevertingTrashesTheEditableAndDropsTheEdits) {
  auto master = dull_photo("harbour.jpg");
  PhotoID id = master->get_photo_id();
  run_checked({"convert", "-size", "120x80", "xc:teal", dir + "/harbour_modified.jpg"});
  BackingPhotoRow editable;
  editable.filepath = dir + "/harbour_modified.jpg";
  editable.dim = Dimensions(120, 80);
  // The backing row is added first because attaching it needs its id.
  BackingPhotoTable::get_instance()->add(editable);
  PhotoRow row = *PhotoTable::get_instance()->get_row(id);
  PhotoTable::get_instance()->attach_editable(row, editable.id);

  // Loaded again after the attachment, so that this object starts out with the editable.
  auto photo = load(id);
  ASSERT_TRUE(photo->has_editable());
  photo->set_straighten(5.0);
  photo->announced.clear();
  int replaced = 0;
  photo->signal_baseline_replaced().connect([&] { replaced++; });
  photo->revert_to_master();
  EXPECT_FALSE(photo->has_editable());
  EXPECT_FALSE(Glib::file_test(dir + "/harbour_modified.jpg", Glib::FILE_TEST_EXISTS));
  EXPECT_FALSE(photo->has_transformations());
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), dir + "/harbour.jpg");
  EXPECT_EQ(replaced, 1);
  // Dropping the copy and the straightening together is announced as one alteration, not one for
  // each.
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_EQ(photo->announced[0].alteration, "image:revert");
  auto stored = PhotoTable::get_instance()->get_row(id);
  EXPECT_FALSE(stored->editable_id.is_valid());
  EXPECT_FALSE(stored->transformations);
  EXPECT_FALSE(BackingPhotoTable::get_instance()->fetch(editable.id));
}

TEST_F(PhotoEdits, AlterationsAreMeasuredAgainstTheFile) {
  const std::string path = dir + "/pier.jpg";
  run_checked({"convert", "-size", "60x40", "xc:navy", path});
  run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:05:06 07:08:09", "-XMP:Title=Pier",
               path});
  auto photo = load(file_row("pier.jpg", Dimensions(60, 40), Orientation::TOP_LEFT));
  // The EXIF date carries no time zone, so the expected timestamp is taken from the metadata
  // reader rather than written as a number.
  const int64_t taken = photo->get_metadata()->get_exposure_date_time()->get_timestamp();
  photo->set_exposure_time(taken);
  photo->set_title("Pier");
  EXPECT_FALSE(photo->has_alterations());
  EXPECT_FALSE(photo->only_metadata_changed());

  struct Case {
    const char* what;
    std::function<void(Photo&)> change;
    // Title and comment count as alterations, yet only_metadata_changed() is false for them; it is
    // true here just for orientation and time.
    bool metadata_only;
  } cases[] = {
      {"orientation", [](Photo& p) { p.set_orientation(Orientation::RIGHT_TOP); }, true},
      {"time", [taken](Photo& p) { p.set_exposure_time(taken + 60); }, true},
      {"title", [](Photo& p) { p.set_title("Quay"); }, false},
      {"comment", [](Photo& p) { p.set_comment("Cold"); }, false},
      {"crop", [](Photo& p) { p.set_crop(Box(1, 1, 20, 20)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = load(photo->get_photo_id());
    c.change(*fresh);
    EXPECT_TRUE(fresh->has_alterations());
    EXPECT_EQ(fresh->only_metadata_changed(), c.metadata_only);
    // Back to the file's state for the next case.
    fresh->remove_all_transformations();
    // Removing transformations takes back the turn and the crop, but time, title and comment must
    // be reset one by one. The cases share one photo id, so a leftover would spoil the next.
    fresh->set_exposure_time(taken);
    fresh->set_title("Pier");
    fresh->set_comment(std::nullopt);
    EXPECT_FALSE(fresh->has_alterations());
  }
}

// A render smaller than the file keeps what it decoded: the render after an edit and the enhancement's
// analysis come from it without reading the file again, until the file is read anew.
TEST_F(PhotoEdits, RendersAfterAnEditReuseTheLastReadUntilTheFileIsReadAgain) {
  const std::string path = dir + "/kept.jpg", away = dir + "/away.jpg";
  const auto write = [&](const char* colour) {
    run_checked({"convert", "-size", "800x600", std::string("xc:") + colour, "-quality", "95", path});
  };
  const auto centre = [](const PixbufPtr& picture) {
    // Rows are stepped by rowstride, which may include padding. For 400x300 this is row 150,
    // column 200.
    const guchar* p = gdk_pixbuf_read_pixels(picture.get()) +
                      size_t(gdk_pixbuf_get_height(picture.get()) / 2) * gdk_pixbuf_get_rowstride(picture.get()) +
                      size_t(gdk_pixbuf_get_width(picture.get()) / 2) * gdk_pixbuf_get_n_channels(picture.get());
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const auto near = [](const std::vector<int>& seen, const std::vector<int>& wanted) {
    // Four levels per channel allow for JPEG loss.
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(seen[i] - wanted[i]) > 4) return false;
    return true;
  };
  write("#607080");
  auto photo = load(file_row("kept.jpg", Dimensions(800, 600), Orientation::TOP_LEFT));
  const Scaling shown = Scaling::for_viewport(Dimensions(400, 300), false);
  PixbufPtr first = photo->get_pixbuf(shown);
  ASSERT_TRUE(first);
  EXPECT_EQ(Dimensions::for_pixbuf(first.get()), Dimensions(400, 300));
  EXPECT_TRUE(near(centre(first), {0x60, 0x70, 0x80}));

  // With the file gone, only what the first render kept can serve these.
  ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
  ASSERT_TRUE(photo->enhance());
  auto bundle = photo->get_color_adjustments();
  // The comparison below needs this to move the centre by more than the four levels near()
  // accepts.
  bundle->set(SaturationTransformation::create(40.0f));
  photo->set_color_adjustments(*bundle);
  PixbufPtr edited = photo->get_pixbuf(shown);
  ASSERT_TRUE(edited);
  EXPECT_EQ(Dimensions::for_pixbuf(edited.get()), Dimensions(400, 300));
  EXPECT_FALSE(near(centre(edited), centre(first))) << "the edit is applied to what was kept";
  PixbufPtr unedited = photo->get_master_pixbuf(shown, true);
  // Exact equality holds because both renders start from the same kept pixels.
  EXPECT_EQ(centre(unedited), centre(first));
  // 600x450 is still below the file's 800x600 but exceeds the 400x300 rendered before, so the
  // missing file is needed and the call throws.
  EXPECT_THROW(photo->get_pixbuf(Scaling::for_viewport(Dimensions(600, 450), false)), Glib::Error)
      << "a larger render reads the file";

  // A file written anew and read again shows its own pixels, not the kept ones.
  ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0);
  write("#c02010");
  // The edits go first, or the saturation would shift the new colour away from the values expected
  // below.
  photo->remove_all_transformations();
  auto state = photo->prepare_for_reimport_master();
  ASSERT_TRUE(state);
  photo->finish_reimport_master(state);
  // Asking at the same scale as the first render is what would expose stale pixels: they'd show
  // 0x60, 0x70, 0x80.
  EXPECT_TRUE(near(centre(photo->get_pixbuf(shown)), {0xc0, 0x20, 0x10}));
}

}  // namespace
