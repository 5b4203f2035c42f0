// Rereading a master that another program rewrote: what prepare finds without touching the photo, and
// what finish stores, applies and announces. Real JPEGs made with ImageMagick, a real photo.db.
#include <gtest/gtest.h>

#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo-reimport.h"
#include "photos/photo/tests/test-photo.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

// Puts a photo whose stored row differs from its file over a real JPEG and takes it through a
// reimport in two steps. The first step returns a state with the metadata read and the list of
// differences, or null when the file cannot be used. The second step takes that state, writes the
// row, updates the photo and sends one announcement. persist_master_metadata and
// finish_update_master_metadata form a similar pair that starts by writing the file and keeps the
// edits. The tests read results from the photo, from PhotoTable and from the signals.
class MasterReimport : public PhotoRecord {
 protected:
  // Capturing starts before each test, as the warnings of a failed prepare are looked up in the
  // log.
  void SetUp() override {
    PhotoRecord::SetUp();
    Halcyra::Test::LogCapture::install(true);
  }

  // A photo stored as 40 x 30, turned right (the file is not), titled "Harbour", over a real file at dir/name.
  std::shared_ptr<TestPhoto> photo_over(const std::string& name) {
    run_checked({"convert", "-size", "40x30", "xc:navy", dir + "/" + name});
    return load(stored_row(name).photo_id);
  }

  // Rewrites the file as another program would: 64 x 48, turned left, with a title and a rating.
  void rewrite(const std::string& name) {
    // convert replaces the whole file, so it has to run before the metadata is set; the other way
    // round the title, rating and orientation would be lost.
    const std::string path = dir + "/" + name;
    run_checked({"convert", "-size", "64x48", "gradient:gold-red", path});
    auto metadata = PhotoMetadata::create();
    metadata->read_from_file(Gio::File::create_for_path(path));
    metadata->set_title("Quay", PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
    metadata->set_rating(Rating::THREE);
    metadata->set_orientation(Orientation::LEFT_BOTTOM);
    metadata->write_to_file(Gio::File::create_for_path(path));
  }

  // md5sum prints 32 hex digits followed by the file name; only the digits are kept. This gives a
  // checksum that does not come from the code under test.
  std::string md5sum(const std::string& name) { return run_checked({"md5sum", dir + "/" + name}).substr(0, 32); }
};

TEST_F(MasterReimport, PrepareReadsTheFileAndFinishStoresAppliesAndAnnouncesIt) {
  auto photo = photo_over("a.jpg");
  // An edit that exists only in the library, to show that prepare keeps it and finish drops it.
  photo->set_crop(Box(2, 2, 20, 30));
  ASSERT_TRUE(photo->has_crop());
  rewrite("a.jpg");
  std::vector<std::shared_ptr<PhotoMetadata>> reimported, baseline, source;
  photo->signal_master_reimported().connect([&](const auto& m) { reimported.push_back(m); });
  photo->signal_baseline_reimported().connect([&](const auto& m) { baseline.push_back(m); });
  photo->signal_source_reimported().connect([&](const auto& m) { source.push_back(m); });
  // Setting up the photo may announce changes too; clearing here makes the later count cover the
  // reimport alone.
  photo->announced.clear();

  auto state = photo->prepare_for_reimport_master();
  ASSERT_TRUE(state);
  // Compared as a vector, so the order counts as well. The new pixel size has no entry of its own.
  EXPECT_EQ(state->get_alterations(),
            (std::vector<std::string>{"metadata:md5", "image:orientation", "metadata:name", "metadata:rating"}));
  // The list includes image:orientation. In the last test, where only metadata:md5 and
  // metadata:name change, the same call returns true.
  EXPECT_FALSE(state->is_metadata_only());
  // Prepare leaves the photo and its row alone.
  EXPECT_EQ(photo->get_master_photo_row()->dim, Dimensions(40, 30));
  EXPECT_EQ(photo->get_title(), "Harbour");
  EXPECT_TRUE(photo->has_crop());
  EXPECT_TRUE(photo->announced.empty());
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->master.dim, Dimensions(40, 30));

  photo->finish_reimport_master(state);
  // Asked of the file system, so that the expected size does not depend on the photo.
  const auto size = Gio::File::create_for_path(dir + "/a.jpg")->query_info()->get_size();
  // A fresh load shows what a restart would: the database holds every value the photo took over.
  for (const auto& seen : {std::shared_ptr<Photo>(photo), std::shared_ptr<Photo>(load(photo->get_photo_id()))}) {
    SCOPED_TRACE(seen == photo ? "in memory" : "reloaded");
    EXPECT_EQ(seen->get_master_photo_row()->dim, Dimensions(64, 48));
    EXPECT_EQ(seen->get_master_filesize(), uint64_t(size));
    EXPECT_EQ(seen->get_master_md5(), md5sum("a.jpg"));
    // The row said turned right and the file says turned left: both the current and the original
    // orientation follow the file.
    EXPECT_EQ(seen->get_orientation(), Orientation::LEFT_BOTTOM);
    EXPECT_EQ(seen->get_original_orientation(), Orientation::LEFT_BOTTOM);
    EXPECT_EQ(seen->get_title(), "Quay");
    EXPECT_EQ(seen->get_rating(), Rating::THREE);
    EXPECT_FALSE(seen->has_crop());
    EXPECT_FALSE(seen->has_transformations());
    EXPECT_EQ(seen->get_exposure_time(), 1600000000) << "a file without an exposure date keeps the photo's";
  }
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  // The stored edits must be gone as well, or the crop made for the old 40 x 30 picture would
  // return at the next load.
  EXPECT_FALSE(stored->transformations);
  EXPECT_GT(stored->time_reimported, 0);

  // Everything arrives in one announcement: the four prepared alterations plus image:master and
  // image:baseline, which finish adds.
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_EQ(photo->announced[0].alteration,
            Alteration::from_list("metadata:md5,image:orientation,metadata:name,metadata:rating,image:master,"
                                  "image:baseline")
                ->to_string());
  EXPECT_TRUE(photo->announced[0].lock_free);
  ASSERT_EQ(reimported.size(), 1u);
  // Compares pointers: listeners receive the very object that prepare read, not a second reading
  // of the file.
  EXPECT_EQ(reimported[0], state->get_metadata());
  // The master of this JPEG is also its baseline and its source, so each of these signals is sent
  // once too.
  EXPECT_EQ(baseline.size(), 1u);
  EXPECT_EQ(source.size(), 1u);
}

TEST_F(MasterReimport, AnUnchangedMasterAnnouncesOnlyTheReimportAndStillDropsTheEdits) {
  auto photo = photo_over("a.jpg");
  // The stored row differs from the file at first, in its orientation for one. This first reimport
  // brings them into step, so that the second finds no difference.
  auto first = photo->prepare_for_reimport_master();
  ASSERT_TRUE(first);
  photo->finish_reimport_master(first);
  photo->set_straighten(5.0);
  photo->announced.clear();

  auto again = photo->prepare_for_reimport_master();
  ASSERT_TRUE(again);
  // An empty list is still a valid state, unlike the null of a file that cannot be read. The
  // straightening does not appear in it, as the row is compared with the file and edits are not.
  EXPECT_TRUE(again->get_alterations().empty());
  photo->finish_reimport_master(again);
  EXPECT_FALSE(photo->has_transformations());
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_EQ(photo->announced[0].alteration, Alteration::from_list("image:master,image:baseline")->to_string());
}

TEST_F(MasterReimport, FilesThatAreNoLongerTakenPrepareNothing) {
  struct Case {
    const char* name;
    // Each case spoils the file in its own way, after the photo has been loaded over a good one.
    std::function<void(const std::string&)> replace;
    const char* warning;
  } cases[] = {
      {"text.jpg", [](const std::string& path) { run_checked({"sh", "-c", "echo not a picture > " + path}); },
       "Unable to retrieve photo state from %s for reimport"},
      {"gone.jpg", [](const std::string& path) { run_checked({"rm", path}); },
       "Unable to retrieve photo state from %s for reimport"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto photo = photo_over(c.name);
    const std::string path = dir + "/" + c.name;
    c.replace(path);
    // Cleared so that the search below sees only what this call logs.
    Halcyra::Test::LogCapture::clear();
    photo->announced.clear();
    EXPECT_FALSE(photo->prepare_for_reimport_master());
    std::string warning = c.warning;
    // Puts the path in place of the two characters %s, which gives the full line expected in the
    // log.
    warning.replace(warning.find("%s"), 2, path);
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains(warning, G_LOG_LEVEL_WARNING));
    // A failed prepare leaves the photo with its last known size and announces nothing.
    EXPECT_EQ(photo->get_master_photo_row()->dim, Dimensions(40, 30));
    EXPECT_TRUE(photo->announced.empty());
  }
}

TEST_F(MasterReimport, ARefusedWriteLeavesThePhotoAsItWas) {
  auto photo = photo_over("a.jpg");
  photo->set_crop(Box(2, 2, 20, 30));
  rewrite("a.jpg");
  auto state = photo->prepare_for_reimport_master();
  ASSERT_TRUE(state);
  // From here any UPDATE of PhotoTable aborts. The trigger comes after the crop and prepare so
  // that it strikes only the write made by finish.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON PhotoTable BEGIN SELECT RAISE(ABORT, 'refused'); END");
  photo->announced.clear();
  size_t reimported = 0;
  photo->signal_master_reimported().connect([&](const auto&) { ++reimported; });

  // The row is written before the photo in memory changes, so the error leaves the two in
  // agreement. Signals come later still: the counter stays at 0.
  EXPECT_THROW(photo->finish_reimport_master(state), Glib::Error);
  EXPECT_EQ(photo->get_master_photo_row()->dim, Dimensions(40, 30));
  EXPECT_EQ(photo->get_title(), "Harbour");
  EXPECT_TRUE(photo->has_crop());
  EXPECT_TRUE(photo->announced.empty());
  EXPECT_EQ(reimported, 0u);
}

TEST_F(MasterReimport, PersistedMetadataIsRereadAndKeepsTheEdits) {
  auto photo = photo_over("a.jpg");
  // Brings the row into step with the file first; otherwise its differences would join the list
  // expected at the end. The crop is set afterwards because this step drops edits.
  photo->finish_reimport_master(photo->prepare_for_reimport_master());
  photo->set_crop(Box(2, 2, 20, 20));
  photo->announced.clear();

  auto metadata = photo->get_master_metadata();
  metadata->set_title("Pier", PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
  // Writes the title into the file and returns the state to finish with; the photo takes the title
  // over in the next step.
  auto state = photo->persist_master_metadata(*metadata);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->is_metadata_only());
  photo->finish_update_master_metadata(state);
  EXPECT_EQ(photo->get_title(), "Pier");
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->title, "Pier");
  // Writing the title changed the file's bytes, so the photo must hold the checksum of the
  // rewritten file.
  EXPECT_EQ(photo->get_master_md5(), md5sum("a.jpg"));
  EXPECT_TRUE(photo->has_crop());
  ASSERT_EQ(photo->announced.size(), 1u);
  // Without image:master or image:baseline: the pixels are the same, which is also why the crop
  // can stay.
  EXPECT_EQ(photo->announced[0].alteration, Alteration::from_list("metadata:md5,metadata:name")->to_string());

  // A format without a metadata writer: nothing is written or prepared.
  run_checked({"convert", "-size", "40x30", "xc:navy", dir + "/b.bmp"});
  auto bmp = load(stored_row("b.bmp", PhotoFileFormat::BMP).photo_id);
  const std::string before = md5sum("b.bmp");
  // A null state says that there is nothing to finish, and the equal checksums show that the file
  // was left alone.
  EXPECT_FALSE(bmp->persist_master_metadata(*metadata));
  EXPECT_EQ(md5sum("b.bmp"), before);
}

}  // namespace
