// The photo over a real library file: construction from its rows, the setters' order of database
// write and announcement, flags, ratings and the backing files behind a RAW master.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "photos/db/database-table.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

using namespace PhotoTest;

TEST_F(PhotoRecord, IdentityAndFilesComeFromTheRow) {
  PhotoRow row = stored_row("harbour.jpg");
  // The row gets a chosen id so that the derived names are known: 26 is 1a in hexadecimal, padded
  // to 16 digits after the type name. The photo is loaded only afterwards, since it keeps the id
  // it was built with.
  exec("UPDATE PhotoTable SET id = 26 WHERE id = " + std::to_string(row.photo_id.id));
  auto photo = load(PhotoID(26));
  EXPECT_EQ(photo->get_source_id(), "thumb000000000000001a");
  EXPECT_EQ(photo->get_typename(), "thumb");
  EXPECT_EQ(photo->to_string(), "[26] " + dir + "/harbour.jpg");
  EXPECT_EQ(photo->get_basename(), "harbour.jpg");
  EXPECT_EQ(photo->get_file()->get_path(), dir + "/harbour.jpg");
  EXPECT_EQ(photo->get_master_filesize(), 4242u);
  EXPECT_EQ(photo->get_exposure_time(), 1600000000);
  EXPECT_TRUE(photo->is_master_baseline());
  // The fixture stores a row without creating a file, so identity, size and time can come only
  // from the database.
  EXPECT_FALSE(photo->does_master_exist());
  // With no editable version and no developments the master is the one backing file.
  ASSERT_EQ(photo->get_backing_files_state().size(), 1u);
  EXPECT_EQ(photo->get_backing_files_state()[0].md5, "md5-harbour.jpg");
}

TEST_F(PhotoRecord, SettersWriteTheDatabaseFirstAndAnnounceWithTheLockReleased) {
  // A setter with the alteration it must announce and a test of the stored row. The test runs
  // twice: on the row as the database held it during the announcement, and on the row read again
  // afterwards.
  struct Case {
    const char* alteration;
    std::function<void(Photo&)> set;
    std::function<bool(const PhotoRow&)> stored;
    // Rating steps announce inside their own hold of the lock, which is recursive.
    bool wraps_setter = false;
  } cases[] = {
      {"metadata:name", [](Photo& p) { p.set_title(" Pier\nat dusk "); },
       [](const PhotoRow& r) { return r.title == "Pier at dusk"; }},
      {"metadata:comment", [](Photo& p) { p.set_comment("Cold\nwind"); },
       [](const PhotoRow& r) { return r.comment == "Cold\nwind"; }},
      {"metadata:rating", [](Photo& p) { p.set_rating(Rating::FOUR); },
       [](const PhotoRow& r) { return r.rating == Rating::FOUR; }},
      {"metadata:rating", [](Photo& p) { p.decrease_rating(); },
       [](const PhotoRow& r) { return r.rating == Rating::REJECTED; }, true},
      {"metadata:exposure-time", [](Photo& p) { p.set_exposure_time(1700000000); },
       [](const PhotoRow& r) { return r.exposure_time == 1700000000; }},
      {"metadata:import-id", [](Photo& p) { p.set_import_id(ImportID(1234)); },
       [](const PhotoRow& r) { return r.import_id == ImportID(1234); }},
      {"metadata:master-dirty", [](Photo& p) { p.set_master_metadata_dirty(true); },
       [](const PhotoRow& r) { return r.metadata_dirty; }},
      {"metadata:enhanced", [](Photo& p) { p.set_enhanced(true); }, [](const PhotoRow& r) { return r.enhanced; }},
      {"metadata:flags", [](Photo& p) { p.add_flags(Photo::FLAG_TRASH); },
       [](const PhotoRow& r) { return r.flags == Photo::FLAG_TRASH; }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alteration);
    // Each case gets a photo of its own, so values set by one cannot hide a missing write in the
    // next, as with the two rating cases.
    auto photo = load(stored_row("p" + std::to_string(n++) + ".jpg").photo_id);
    c.set(*photo);
    // Exactly one announcement for each change; the entry is used below, so the test stops if
    // there is none.
    ASSERT_EQ(photo->announced.size(), 1u);
    EXPECT_EQ(photo->announced[0].alteration, c.alteration);
    ASSERT_TRUE(photo->announced[0].stored);
    // This row was read from the database inside the announcement. The new value in it shows that
    // the write came before the announcement.
    EXPECT_TRUE(c.stored(*photo->announced[0].stored));
    // The two flags must be opposite: a plain setter has let go of the lock when it announces
    // (true against false), while decrease_rating still holds it (false against true).
    EXPECT_NE(photo->announced[0].lock_free, c.wraps_setter);
    // The reloaded photo has it too.
    EXPECT_TRUE(c.stored(*PhotoTable::get_instance()->get_row(photo->get_photo_id())));
  }
}

TEST_F(PhotoRecord, UnchangedValuesWriteAndAnnounceNothing) {
  auto photo = load(stored_row("quiet.jpg").photo_id);
  // Sets the flag that is added again below and forgets its announcement, so that the list starts
  // out empty.
  photo->add_flags(Photo::FLAG_TRASH);
  photo->announced.clear();

  // Trimmed, this is the "Harbour" already stored, so the comparison has to come after the
  // clean-up of the text.
  photo->set_title("  Harbour \n");
  photo->set_rating(Rating::UNRATED);
  // Ratings outside REJECTED to FIVE are ignored by the setter and not clamped, unlike in
  // rating_unserialize.
  photo->set_rating(static_cast<Rating>(6));
  photo->set_rating(static_cast<Rating>(-2));
  photo->set_enhanced(false);
  photo->set_master_metadata_dirty(false);
  // The flag calls return the whole flag word after the change, also when nothing changed.
  EXPECT_EQ(photo->add_flags(Photo::FLAG_TRASH), Photo::FLAG_TRASH);
  EXPECT_EQ(photo->toggle_flags(0), Photo::FLAG_TRASH);
  EXPECT_TRUE(photo->announced.empty());

  // The exposure time is written and announced even when it stays.
  photo->set_exposure_time(photo->get_exposure_time());
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_EQ(photo->announced[0].alteration, "metadata:exposure-time");
}

TEST_F(PhotoRecord, FlagWordsAndTheirExtraAlteration) {
  auto photo = load(stored_row("flags.jpg").photo_id);
  // The extra alteration is joined to "metadata:flags" in a single announcement, so listeners for
  // either detail hear of it once.
  EXPECT_EQ(photo->add_flags(Photo::FLAG_FLAGGED, Alteration::create("metadata", "flagged")), 16u);
  ASSERT_EQ(photo->announced.size(), 1u);
  auto announced = Alteration::from_list(photo->announced[0].alteration);
  EXPECT_TRUE(announced->has_detail("metadata", "flags"));
  EXPECT_TRUE(announced->has_detail("metadata", "flagged"));
  // Flags are added and removed in one step. The word goes from 16 to 4 + 8 = 12, then to 4 when
  // OFFLINE is toggled off, then to 0 when TRASH is removed.
  EXPECT_EQ(photo->add_remove_flags(Photo::FLAG_TRASH | Photo::FLAG_OFFLINE, Photo::FLAG_FLAGGED), 12u);
  EXPECT_EQ(photo->toggle_flags(Photo::FLAG_OFFLINE), 4u);
  EXPECT_EQ(photo->remove_flags(Photo::FLAG_TRASH), 0u);
  EXPECT_EQ(photo->replace_flags(0), 0u);  // always written
  // One for each of the five calls, the last included, although it replaced 0 by 0.
  EXPECT_EQ(photo->announced.size(), 5u);
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->flags, 0u);
}

TEST_F(PhotoRecord, ManyPhotosAreFlaggedInOneTransaction) {
  auto a = load(stored_row("a.jpg").photo_id), b = load(stored_row("b.jpg").photo_id);
  // Flagged beforehand, so that removing the flag is a real change. Its own commit falls before
  // the hook is set and is not counted.
  b->add_flags(Photo::FLAG_FLAGGED);
  std::vector<std::shared_ptr<Photo>> mark{a}, unmark{b};
  int commits = 0;
  // SQLite calls the hook at each commit. The comma expression counts and then returns 0; any
  // other value would turn the commit into a rollback.
  sqlite3_commit_hook(DatabaseTable::db(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
  Photo::add_remove_many_flags(&mark, Photo::FLAG_FLAGGED, nullptr, &unmark, Photo::FLAG_FLAGGED, nullptr);
  // The hook points at a local variable, so it has to go before the test returns.
  sqlite3_commit_hook(DatabaseTable::db(), nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(a->is_flag_set(Photo::FLAG_FLAGGED));
  EXPECT_FALSE(b->is_flag_set(Photo::FLAG_FLAGGED));
  EXPECT_EQ(PhotoTable::get_instance()->get_row(a->get_photo_id())->flags, Photo::FLAG_FLAGGED);
}

TEST_F(PhotoRecord, RefusedImportIdIsLoggedAndNotAnnounced) {
  Halcyra::Test::LogCapture::install(true);
  auto photo = load(stored_row("refused.jpg").photo_id);
  // The trigger makes SQLite abort an update that names import_id, which stands in for a failing
  // database. The row was inserted before and is not affected.
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF import_id ON PhotoTable BEGIN SELECT RAISE(ABORT, 'no'); END");
  photo->set_import_id(ImportID(99));
  EXPECT_TRUE(photo->announced.empty());
  // The photo keeps its old value in memory as well: after a failed write it must not show what
  // the database does not hold.
  EXPECT_EQ(photo->get_import_id(), ImportID());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to write import ID for", G_LOG_LEVEL_WARNING));
}

TEST_F(PhotoRecord, RatingArithmetic) {
  // The scale runs from REJECTED through UNRATED and the stars to FIVE. Steps move by one and stop
  // at both ends.
  EXPECT_EQ(rating_decrease(Rating::UNRATED), Rating::REJECTED);
  EXPECT_EQ(rating_decrease(Rating::REJECTED), Rating::REJECTED);
  EXPECT_EQ(rating_increase(Rating::FIVE), Rating::FIVE);
  EXPECT_EQ(rating_increase(Rating::REJECTED), Rating::UNRATED);
  EXPECT_FALSE(rating_can_increase(Rating::FIVE));
  EXPECT_FALSE(rating_can_decrease(Rating::REJECTED));
  EXPECT_FALSE(rating_is_valid(static_cast<Rating>(6)));
  // Numbers from outside are clamped to the nearest end of the scale, so 7 reads as FIVE and -5 as
  // REJECTED.
  EXPECT_EQ(rating_unserialize(7), Rating::FIVE);
  EXPECT_EQ(rating_unserialize(-5), Rating::REJECTED);
  // In the other direction an invalid rating is written as 0 and not clamped to five.
  EXPECT_EQ(rating_serialize(static_cast<Rating>(9)), 0);
  // The first argument is the set of exceptions and the second the edit asked about: an edit is
  // prohibited when its bit is in the set and allowed when it is not.
  EXPECT_TRUE(photo_exception_prohibits(PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_ADJUST, PHOTO_EXCEPTION_CROP));
  EXPECT_TRUE(photo_exception_allows(PHOTO_EXCEPTION_CROP, PHOTO_EXCEPTION_ORIENTATION));
}

// The edits are the user's work: a lost editable row must not take them along.
TEST_F(PhotoRecord, MissingEditableRowIsDetachedAndTheEditsKept) {
  Halcyra::Test::LogCapture::install(true);
  PhotoRow row = stored_row("edited.jpg");
  // One key is enough here: the crop counts as present because its group is stored, whatever the
  // group holds.
  KeyValueMap crop("crop");
  crop.set_int("left", 1);
  ASSERT_TRUE(PhotoTable::get_instance()->set_transformation(row.photo_id, crop));
  ASSERT_TRUE(PhotoTable::get_instance()->set_orientation(row.photo_id, Orientation::BOTTOM_RIGHT));
  ASSERT_TRUE(PhotoTable::get_instance()->set_enhanced(row.photo_id, true));
  // Points the photo at an editable row that does not exist. It is done in SQL after the edits are
  // stored, and the photo meets it on loading.
  exec("UPDATE PhotoTable SET editable_id = 777 WHERE id = " + std::to_string(row.photo_id.id));

  auto photo = load(row.photo_id);
  EXPECT_FALSE(photo->has_editable());
  ASSERT_TRUE(photo->transformations());
  EXPECT_TRUE(photo->has_crop());
  EXPECT_TRUE(photo->is_enhanced());
  EXPECT_EQ(photo->orientation(), Orientation::BOTTOM_RIGHT);
  EXPECT_TRUE(photo->announced.empty());
  // With the editable version detached the photo falls back on its master file.
  EXPECT_EQ(photo->get_file()->get_path(), dir + "/edited.jpg");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Editable backing row 777", G_LOG_LEVEL_WARNING));
  auto stored = PhotoTable::get_instance()->get_row(row.photo_id);
  // The dead link is cleared in the database too, so the next load does not meet it again, while
  // the crop beside it stays.
  EXPECT_FALSE(stored->editable_id.is_valid());
  ASSERT_TRUE(stored->transformations);
  EXPECT_TRUE(stored->transformations->count("crop"));
}

TEST_F(PhotoRecord, RawMasterRendersFromItsCurrentDevelopment) {
  std::string raw = make_dng("camera.dng");
  PhotoRow row;
  row.master.filepath = raw;
  row.master.file_format = PhotoFileFormat::RAW;
  row.master.filesize = 1;
  row.md5 = "raw";
  row.developer = RawDeveloper::CAMERA;
  // Adding fills in the new id in the row passed, which the calls below depend on; the same holds
  // for the development's row.
  ASSERT_TRUE(PhotoTable::get_instance()->add(row).is_valid());
  BackingPhotoRow development;
  development.filepath = dir + "/camera_camera.jpg";
  development.filesize = 777;
  BackingPhotoTable::get_instance()->add(development);
  // A development whose row is gone is left out.
  PhotoTable::get_instance()->update_raw_development(row, RawDeveloper::EMBEDDED, BackingPhotoID(555));
  // The row names CAMERA as its developer, so this link decides which development the photo is
  // drawn from.
  PhotoTable::get_instance()->update_raw_development(row, RawDeveloper::CAMERA, development.id);

  auto photo = load(row.photo_id);
  // Pixels come from the developed JPEG while the master reader still points at the RAW file. The
  // size reported is the development's 777 and not the master's 1.
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), dir + "/camera_camera.jpg");
  EXPECT_EQ(photo->get_master_reader()->get_filepath(), raw);
  EXPECT_EQ(photo->get_filesize(), 777u);
  EXPECT_TRUE(photo->is_master_baseline());
  // The master and the camera development; the embedded one, whose row 555 is missing, does not
  // count.
  EXPECT_EQ(photo->get_backing_files_state().size(), 2u);
  EXPECT_EQ(photo->get_preferred_thumbnail_format(), PhotoFileFormat::JFIF);
}

TEST_F(PhotoRecord, DimensionsFollowOrientationStraightenAndCrop) {
  PhotoRow row = stored_row("big.jpg");
  row.master.dim = Dimensions(4000, 3000);
  BackingPhotoRow master = row.master;
  exec("UPDATE PhotoTable SET width = 4000, height = 3000 WHERE id = " + std::to_string(row.photo_id.id));
  auto photo = load(row.photo_id);
  // RIGHT_TOP shows the 4000x3000 file on its side. Leaving the orientation out gives the file's
  // own size back.
  EXPECT_EQ(photo->get_dimensions(), Dimensions(3000, 4000));
  EXPECT_EQ(photo->get_dimensions(PHOTO_EXCEPTION_ORIENTATION), Dimensions(4000, 3000));
  EXPECT_FALSE(photo->has_transformations());

  // An angle of zero must not enlarge the picture.
  photo->set_straighten(0);
  EXPECT_EQ(photo->get_dimensions(), Dimensions(3000, 4000));

  // A box reaching past the picture is clamped to its last pixels.
  photo->set_crop(Box(100, 200, 5000, 5000));
  auto raw = photo->get_raw_crop();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->right, 3999);
  EXPECT_EQ(raw->bottom, 2999 - 100);  // the displayed left edge, turned back
  EXPECT_EQ(photo->get_dimensions(PHOTO_EXCEPTION_ORIENTATION), raw->get_dimensions());
  EXPECT_EQ(photo->get_dimensions(), Dimensions(raw->get_height(), raw->get_width()));

  // A box past the left edge keeps its first column.
  photo->set_orientation(Orientation::TOP_LEFT);
  photo->set_crop(Box(-30, 10, 20, 40));
  EXPECT_EQ(photo->get_transformation("crop")->get_int("left", -1), 0);
  // Columns 0 to 20 and rows 10 to 40, both ends included, make 21x31.
  EXPECT_EQ(photo->get_dimensions(), Dimensions(21, 31));

  auto square = load(stored_row("square.jpg").photo_id);
  exec("UPDATE PhotoTable SET width = 100, height = 100, orientation = 1 WHERE id = " +
       std::to_string(square->get_photo_id().id));
  // Loaded again because a photo keeps the row it was built from and does not see changes made in
  // SQL.
  square = load(square->get_photo_id());
  square->set_straighten(10);
  // A square of 100 turned by 10 degrees needs 100 x (cos 10 + sin 10) = 115.8 pixels each way,
  // cut to whole pixels.
  EXPECT_EQ(square->get_dimensions(), Dimensions(115, 115));
  EXPECT_EQ(square->announced.back().alteration, "image:straighten");
}

TEST_F(PhotoRecord, EditsAreStoredInTheTransformationsText) {
  auto photo = load(stored_row("edits.jpg").photo_id);
  // Stores centres (0,0), (10,20) and (20,40) with radii 5, 6 and 7. The keys are numbered from
  // zero, so the last is radius2 and the count is kept apart in num_points.
  for (int i = 0; i < 3; i++) photo->add_redeye_instance({10 * i, 20 * i}, 5 + i);
  auto bundle = PixelTransformationBundle::create();
  bundle->set_to_identity();
  bundle->load({{"exposure", "0.5"}, {"saturation", "0.25"}});
  // Set before the adjustments to show that choosing colours by hand ends the automatic
  // enhancement.
  photo->set_enhanced(true);
  photo->set_color_adjustments(*bundle);
  EXPECT_FALSE(photo->is_enhanced());

  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  ASSERT_TRUE(stored->transformations);
  auto redeye = stored->transformations->at("redeye");
  EXPECT_EQ(redeye->get_int("num_points", 0), 3);
  EXPECT_EQ(redeye->get_int("radius2", 0), 7);
  EXPECT_EQ(redeye->get_point("center2", {}), (KeyValueMap::Point{20, 40}));
  EXPECT_EQ(stored->transformations->at("adjustments")->get_string("exposure"), "0.5");
  EXPECT_EQ(photo->announced.back().alteration, "image:color-adjustments");
  // A photo built anew from the row has to read the adjustments back from the stored text.
  EXPECT_FALSE(load(photo->get_photo_id())->get_color_adjustments()->is_identity());

  // The identity removes the group.
  bundle->set_to_identity();
  photo->set_color_adjustments(*bundle);
  EXPECT_FALSE(photo->has_color_adjustments());
  // The red-eye group is still stored, so the row has transformations to look into and only the
  // adjustments are gone.
  EXPECT_FALSE(PhotoTable::get_instance()->get_row(photo->get_photo_id())->transformations->count("adjustments"));

  // Removing everything also brings back the file's own orientation.
  photo->rotate(Rotation::CLOCKWISE);
  EXPECT_EQ(photo->announced.back().alteration, "image:orientation");
  photo->remove_all_transformations();
  EXPECT_EQ(photo->announced.back().alteration, "image:revert");
  EXPECT_FALSE(photo->has_transformations());
  stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  // With no group left the row holds no transformations at all, not an empty set of them.
  EXPECT_FALSE(stored->transformations);
  // The orientation goes back to the master's original one, which stored_row records as RIGHT_TOP,
  // and not to upright.
  EXPECT_EQ(stored->orientation, Orientation::RIGHT_TOP);
}

}  // namespace
