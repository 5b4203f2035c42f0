// Whole imports into a temporary library: what lands in the dated folders and in the manifest, pairs,
// events and thumbnails, names that collide, injected failures, cancellation, a full disk, and the
// duplicates that are rejected or restored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <utility>

#include "photos/db/database-table.h"
#include "photos/db/photo-table.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/import/batch-import.h"
#include "photos/import/duplicated-file.h"
#include "photos/import/library-files.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/media/event-source-collection.h"
#include "photos/raw/tests/dng-fixture.h"
#include "photos/threads/manual-clock.h"
#include "photos/util/checksum.h"

namespace {

// Runs real batches against a temporary library. The tests hold three views of an import against
// each other: the manifest, the files on disk and the rows of the photo table; a copy or row left
// behind shows up as a difference between them.
class Batch : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    load();
  }
  void TearDown() override {
    // Tests install copy hooks that capture their locals by reference. Taking the hook out here
    // works after a failed ASSERT too, so it cannot reach into the next test with dangling
    // references.
    LibraryFiles::internal_set_copy(nullptr);
    Library::TearDown();
  }

  struct Outcome {
    std::shared_ptr<ImportManifest> manifest;
    std::shared_ptr<BatchImportRoll> roll;
    // `callbacks` counts the function given to `create`, `completions` the signal; `run` expects
    // each exactly once.
    int callbacks = 0;
    int completions = 0;
    int imported = 0;
    std::vector<ImportResult> job_failed;
    std::vector<std::pair<ImportResult, std::optional<std::string>>> fatal;
  };

  // Runs the batch to its completion and until it is released.
  Outcome run(BatchImport::Jobs jobs, const std::function<void(BatchImport&)>& setup = {},
              Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    Outcome outcome;
    // Watches for the batch letting go of itself. The inner block drops the test's own reference,
    // so from then on the batch lives by what its jobs and timers hold.
    std::weak_ptr<BatchImport> weak;
    {
      auto batch = BatchImport::create(
          std::move(jobs), "test",
          [&](const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&) { ++outcome.callbacks; },
          {}, {}, cancellable);
      batch->signal_import_complete().connect(
          [&](const std::shared_ptr<ImportManifest>& manifest, const std::shared_ptr<BatchImportRoll>& roll) {
            ++outcome.completions;
            outcome.manifest = manifest;
            outcome.roll = roll;
          });
      batch->signal_imported().connect([&](const std::shared_ptr<MediaSource>&, const PixbufPtr&, int) { ++outcome.imported; });
      batch->signal_import_job_failed().connect(
          [&](const std::shared_ptr<BatchImportResult>& result) { outcome.job_failed.push_back(result->result); });
      batch->signal_fatal_error().connect([&](ImportResult result, const std::optional<std::string>& message) {
        outcome.fatal.emplace_back(result, message);
      });
      // Before `schedule`, so that options are in place before the first file is looked at.
      if (setup) setup(*batch);
      batch->schedule();
      weak = batch;
    }
    bool timed_out = false;
    // Sets the flag and, being a source of the main loop, also wakes the blocking iteration below,
    // which could otherwise wait for ever. The comma expression answers G_SOURCE_REMOVE, so it
    // fires once.
    guint guard = g_timeout_add_seconds(
        100, [](gpointer data) { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &timed_out);
    while (!weak.expired() && !timed_out) g_main_context_iteration(nullptr, TRUE);
    // A guard that has fired has removed itself, and removing it again would draw a GLib warning.
    if (!timed_out) g_source_remove(guard);
    EXPECT_FALSE(timed_out) << "the batch neither completed nor let go";
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.callbacks, 1);
    return outcome;
  }

  // `count` JPEGs "PREFIXi.jpg" of one EXIF date, each of its own size and so its own checksum.
  std::vector<std::string> dated_jpegs(const std::string& prefix, int count, const std::string& date) {
    // The size is what sets the files apart: with two alternating colours, files 0 and 2 would
    // otherwise be the same teal picture and the second would be rejected as a duplicate. For
    // `in/B` and 40 this makes `in/B0.jpg` to `in/B39.jpg`, sized from 100 x 60 to 139 x 60.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(prefix + std::to_string(i) + ".jpg");
      jpeg(paths.back(), "", i % 2 ? "navy" : "teal", 100 + i, 60);
    }
    set_date(paths, date);
    return paths;
  }
  std::shared_ptr<BatchImportJob> job(const std::string& path, bool copy = true) {
    return FileImportJob::create(file(path), copy);
  }
  // Paths below the library folder of every regular file in it.
  std::set<std::string> library_files() const {
    // Walks the tree with a stack of folders still to be read. Empty folders leave no trace in the
    // answer, so a dated folder without files does not fail a comparison.
    std::set<std::string> files;
    std::vector<std::string> folders{library};
    while (!folders.empty()) {
      std::string folder = folders.back();
      folders.pop_back();
      auto children = Gio::File::create_for_path(folder)->enumerate_children("standard::*");
      while (auto info = children->next_file()) {
        const std::string path = folder + "/" + info->get_name();
        if (info->get_file_type() == Gio::FILE_TYPE_DIRECTORY)
          folders.push_back(path);
        else
          files.insert(path.substr(library.size() + 1));
      }
    }
    return files;
  }
  // Masters alone: for a RAW and JPEG pair this holds the RAW file, while `library_files` holds
  // both.
  static std::set<std::string> master_paths(const ImportManifest& manifest) {
    std::set<std::string> paths;
    for (const auto& source : manifest.imported) paths.insert(source->get_master_file()->get_path());
    return paths;
  }
  // Cuts the library folder and its slash off by length without comparing them, so it is meant for
  // paths inside the library; an item imported in place would come out as a meaningless tail or
  // throw.
  std::set<std::string> in_library(const std::set<std::string>& paths) const {
    std::set<std::string> relative;
    for (const auto& path : paths) relative.insert(path.substr(library.size() + 1));
    return relative;
  }
  static int photo_rows() { return static_cast<int>(PhotoTable::get_instance()->get_all().size()); }
};

TEST_F(Batch, AFolderOfThreeDaysWithADuplicateAPairAndStrayFiles) {
  const char* days[] = {"2014:03:05", "2014:03:06", "2014:03:07"};
  const char* colors[] = {"navy", "teal", "maroon", "olive", "purple", "gray", "orange", "green", "black", "pink"};
  for (int day = 0; day < 3; ++day) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
      paths.push_back("in/day" + std::to_string(day) + "/P" + std::to_string(day * 10 + i) + ".jpg");
      // The size differs by day, so the ten colours can be used again on each day without making
      // duplicates.
      jpeg(paths.back(), "", colors[i], 120 + day, 80);
    }
    set_date(paths, std::string(days[day]) + " 10:00:00");
  }
  g_mkdir_with_parents((dir + "/in/again").c_str(), 0700);
  // Copied after the dates were written, so the two files are equal to the byte; an earlier copy
  // would lack the date and count as a picture of its own.
  file("in/day0/P0.jpg")->copy(file("in/again/copy.jpg"));
  jpeg("in/.hidden/secret.jpg", "2014:03:05 09:00:00", "white");
  // Points at P10, which is imported anyway: were the link followed, it would show as one more
  // entry in `already_imported`.
  ASSERT_EQ(symlink((dir + "/in/day1/P10.jpg").c_str(), (dir + "/in/link.jpg").c_str()), 0);
  DngFixture raw;
  raw.date_time = "2014:03:06 08:00:00";
  // Gold against the RAW file's grey, so that the colour of the thumbnail tells below which of the
  // two it was made from.
  jpeg("in/pair/IMG_1.JPG", "2014:03:06 08:00:00", "gold");
  write_dng(dir + "/in/pair/IMG_1.CR2", raw);
  // Lies outside `in` and is handed over as a job of its own, so it reaches the type check and is
  // filed as skipped.
  std::ofstream(dir + "/notes.txt") << "a list of the pictures\n";

  Outcome outcome = run({job("in"), job("notes.txt")});
  const ImportManifest& manifest = *outcome.manifest;
  // 30 dated pictures, the copy, the pair as one item and the text file make 33 results: 31
  // imported, one duplicate, one skipped. The hidden picture and the link give none. The two that
  // were not imported are the two failed jobs.
  EXPECT_EQ(manifest.success.size(), 31u);
  ASSERT_EQ(manifest.imported.size(), 31u);
  ASSERT_EQ(manifest.already_imported.size(), 1u) << "a followed link would be a second duplicate";
  EXPECT_EQ(manifest.skipped_files.size(), 1u);
  EXPECT_EQ(manifest.skipped_files[0]->result, ImportResult::NOT_AN_IMAGE);
  EXPECT_EQ(manifest.all.size(), 33u);
  EXPECT_EQ(outcome.imported, 31);
  EXPECT_EQ(outcome.job_failed.size(), 2u);
  EXPECT_TRUE(outcome.fatal.empty());

  // The duplicate names the first file of the pair of equal files; which one came first is the walk's.
  const auto& duplicate = manifest.already_imported[0];
  // Either twin may have been imported, so the checks accept both names and then ask that the
  // duplicate and its original are not the same file.
  std::set<std::string> twins{dir + "/in/day0/P0.jpg", dir + "/in/again/copy.jpg"};
  EXPECT_TRUE(twins.count(duplicate->file->get_path()));
  ASSERT_TRUE(duplicate->duplicate_of);
  EXPECT_TRUE(twins.count(duplicate->duplicate_of->get_file()->get_path()));
  EXPECT_NE(duplicate->duplicate_of->get_file()->get_path(), duplicate->file->get_path());

  for (const auto& result : manifest.all)
    for (const char* never : {"/.hidden/", "link.jpg"}) EXPECT_EQ(result->file->get_path().find(never), std::string::npos);

  std::set<std::string> expected;
  for (int day = 0; day < 3; ++day) {
    for (int i = 0; i < 10; ++i) {
      const int n = day * 10 + i;
      // P0 is left out because its twin may have taken its place; the line after the loops adds
      // whichever of the two was imported, both under P0's date.
      if (n != 0) expected.insert("2014/03/0" + std::to_string(5 + day) + "/P" + std::to_string(n) + ".jpg");
    }
  }
  expected.insert(duplicate->file->get_basename() == "P0.jpg" ? "2014/03/05/copy.jpg" : "2014/03/05/P0.jpg");
  expected.insert("2014/03/06/IMG_1.CR2");
  std::set<std::string> masters = in_library(master_paths(manifest));
  EXPECT_EQ(masters, expected);
  // The camera's JPEG is the RAW file's development: the program makes none of its own.
  expected.insert("2014/03/06/IMG_1.JPG");
  // Here the JPEG counts as well: it is a file in the library but no item's master, which is why
  // it joins `expected` after the comparison of masters.
  EXPECT_EQ(library_files(), expected) << "copies under the dated folders, nothing else";

  for (const auto& source : manifest.imported) {
    EXPECT_TRUE(ThumbnailCache::exists(*source)) << source->to_string();
    auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
    ASSERT_TRUE(photo);
    if (photo->get_master_file_format() == PhotoFileFormat::RAW) {
      EXPECT_TRUE(photo->is_raw_developer_available(RawDeveloper::CAMERA)) << "the JPEG is the camera's development";
      EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::CAMERA);
      // Its thumbnails are of the gold JPEG, not of the RAW file's own grey picture.
      PixbufPtr thumbnail = ThumbnailCache::fetch(*photo, 128);
      ASSERT_TRUE(thumbnail);
      // The centre pixel: half the height in rows, then half the width in pixels. The row offset
      // has to use the rowstride, as rows may be padded beyond width times channels.
      const guchar* middle = gdk_pixbuf_get_pixels(thumbnail.get()) +
                             gdk_pixbuf_get_height(thumbnail.get()) / 2 * gdk_pixbuf_get_rowstride(thumbnail.get()) +
                             gdk_pixbuf_get_width(thumbnail.get()) / 2 * gdk_pixbuf_get_n_channels(thumbnail.get());
      // Gold is 255, 215, 0, so red exceeds blue by 255, while grey gives about 0; 150 leaves room
      // for what JPEG compression changes.
      EXPECT_GT(int(middle[0]) - int(middle[2]), 150) << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
    }
  }
  EXPECT_EQ(LibraryPhoto::global()->get_count(), 31);
  // One event per day: the pair is dated 6 March and joins the pictures of that day.
  EXPECT_EQ(Event::global()->get_count(), 3);
  EXPECT_EQ(outcome.roll->generated_events.get_count(), 3);
}

TEST_F(Batch, EqualNamesOfOneDayGetNumbersAndTheSettingLowersThem) {
  jpeg("in/a/IMG_0001.JPG", "2019:07:01 10:00:00", "navy");
  jpeg("in/b/IMG_0001.JPG", "2019:07:01 11:00:00", "teal");
  // Different colours keep the two from being duplicates, so the name is all they collide in. The
  // set leaves open which one gets the `_1`.
  Outcome first = run({job("in/a"), job("in/b")});
  EXPECT_EQ(in_library(master_paths(*first.manifest)),
            (std::set<std::string>{"2019/07/01/IMG_0001.JPG", "2019/07/01/IMG_0001_1.JPG"}));

  ConfigFacade::get_instance()->set_use_lowercase_filenames(true);
  jpeg("in/c/IMG_0001.JPG", "2019:07:02 10:00:00", "maroon");
  // Another day's folder, so the name is free and no number is added; the extension is lowered
  // along with the name.
  Outcome second = run({job("in/c/IMG_0001.JPG")});
  EXPECT_EQ(in_library(master_paths(*second.manifest)), (std::set<std::string>{"2019/07/02/img_0001.jpg"}));
}

TEST_F(Batch, NoImportableFileCompletesWithAnEmptyManifest) {
  std::ofstream(dir + "/only.txt") << "text\n";
  g_mkdir_with_parents((dir + "/empty").c_str(), 0700);
  // The text file lies beside the imported folder, not in it, so the manifest has not even a
  // skipped entry. The completion itself is checked by `run`.
  Outcome outcome = run({job("empty")});
  EXPECT_TRUE(outcome.manifest->all.empty());
  EXPECT_TRUE(outcome.manifest->imported.empty());
}

// However many imported files wait to be shown, one turn of the main loop adds at most a slice of them
// to the library: the display is held back until every file is ready, then ticks. With nothing left
// to import, the first tick starts showing the backlog a slice a turn, without waiting for more ticks
// at the one item a tick of a running import.
TEST_F(Batch, AWaitingBacklogEntersTheLibraryASliceAtATime) {
  const std::vector<std::string> paths = dated_jpegs("in/B", 40, "2016:04:05 10:00:00");
  std::vector<size_t> added;
  // Declared after `added`, so it is destroyed and disconnected before the vector its handler
  // writes to.
  Halcyra::ScopedConnection watch;
  watch = LibraryPhoto::global()->signal_items_added().connect(
      [&](const DataObjectList& list) { added.push_back(list.size()); });
  // This clock moves when the test advances it. Until then no display tick comes due, which is how
  // all 40 files can pile up as imported with nothing added to the library yet.
  auto clock = std::make_shared<ManualClock>();
  bool complete = false;
  auto batch = BatchImport::create({job("in")}, "test", {}, {}, {}, {}, {}, {}, clock);
  batch->signal_import_complete().connect(
      [&](const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&) { complete = true; });
  batch->schedule();
  bool timed_out = false;
  guint guard = g_timeout_add_seconds(
      100, [](gpointer data) { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &timed_out);
  while (batch->get_manifest()->imported.size() < paths.size() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(added.empty());
  const uint64_t start = clock->now_ms();
  while (!complete && !timed_out) {
    // One step of the clock, then whatever that step left pending in the main loop, without
    // blocking. Fails if the batch is incomplete but has no timer left that could finish it.
    ASSERT_TRUE(clock->advance_to_next());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  ASSERT_FALSE(timed_out);
  // At one item a tick, 40 files would take some 40 periods; less than two shows that the slices
  // follow each other by turns of the main loop instead.
  EXPECT_LT(clock->now_ms() - start, 2 * BatchImport::DISPLAY_MSEC);
  g_source_remove(guard);
  // The batch's last tick, which lets it go: its timer holds it, and the clock it holds keeps the timer.
  for (int ticks = 0; clock->advance_to_next(); ++ticks) ASSERT_LT(ticks, 100) << "the batch keeps ticking";
  size_t total = 0;
  for (size_t n : added) {
    EXPECT_LE(n, BatchImport::FLUSH_SLICE);
    total += n;
  }
  EXPECT_EQ(total, paths.size());
  // Division rounding up: the smallest number of slices that holds all files. A slice of 16, for
  // instance, would give 55 / 16 = 3, as 16 + 16 + 8. Together with the limit on each slice this
  // asks that none but one falls short by much.
  EXPECT_EQ(added.size(), (paths.size() + BatchImport::FLUSH_SLICE - 1) / BatchImport::FLUSH_SLICE);
  EXPECT_EQ(photo_rows(), 40);
}

TEST_F(Batch, InjectedFailuresEveryThirdFile) {
  // The index is the last digit of the seconds, so the loop must not go past ten files.
  for (int i = 0; i < 9; ++i) jpeg("in/F" + std::to_string(i) + ".jpg", "2015:01:02 10:00:0" + std::to_string(i), i % 2 ? "navy" : "teal", 100 + i);
  // Read when the PrepareFilesJob is constructed, so it has to be set before the run. It is unset
  // right after, as the environment is shared by all tests of the process.
  g_setenv("LUMBRA_FAIL_EVERY", "3", TRUE);
  Outcome outcome = run({job("in")});
  g_unsetenv("LUMBRA_FAIL_EVERY");
  // The counter reaches 3, 6 and 9 within nine files. Which names fail depends on the order of the
  // walk, so the numbers alone are checked. The failure strikes before any copy is made, hence six
  // files in the library.
  EXPECT_EQ(outcome.manifest->failed.size(), 3u);
  for (const auto& failed : outcome.manifest->failed) EXPECT_EQ(failed->result, ImportResult::FILE_ERROR);
  EXPECT_EQ(outcome.manifest->success.size(), 6u);
  EXPECT_EQ(library_files().size(), 6u);
  EXPECT_EQ(photo_rows(), 6);
}

// The batch is cancelled while its files are being copied: whatever did not make it into the library
// leaves neither a copy nor a row, and is filed as aborted.
TEST_F(Batch, CancellingRemovesTheCopiesOfWhatWasNotImported) {
  for (int i = 0; i < 9; ++i) jpeg("in/C" + std::to_string(i) + ".jpg", "2015:01:02 10:00:0" + std::to_string(i), i % 2 ? "navy" : "teal", 100 + i);
  auto cancellable = Gio::Cancellable::create();
  // Atomic because the copies are made on the import pool's threads.
  std::atomic<int> copies{0};
  LibraryFiles::internal_set_copy([&](const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dest) {
    src->copy(dest, Gio::FILE_COPY_OVERWRITE);
    // The third copy is complete when the cancellation comes, so there is a finished file in the
    // library to clean up. Testing for equality cancels once, however many copies follow.
    if (++copies == 3) cancellable->cancel();
  });
  Outcome outcome = run({job("in")}, {}, cancellable);
  const ImportManifest& manifest = *outcome.manifest;
  // Not exactly three: other copies may be under way when the third one cancels.
  EXPECT_GE(copies.load(), 3);
  EXPECT_FALSE(manifest.aborted.empty());
  // Each of the nine files is filed either as imported or as aborted; none is lost and none counts
  // as failed.
  EXPECT_EQ(manifest.success.size() + manifest.aborted.size(), 9u);
  EXPECT_EQ(manifest.success.size(), manifest.imported.size());
  // `rfind` from position 0 is a test for the prefix: an aborted file is named where the user has
  // it, not by the library copy that was deleted.
  for (const auto& aborted : manifest.aborted) EXPECT_EQ(aborted->file->get_path().rfind(dir + "/in/", 0), 0u);
  EXPECT_EQ(library_files(), in_library(master_paths(manifest)));
  EXPECT_EQ(photo_rows(), static_cast<int>(manifest.imported.size()));
}

// Thumbnails that cannot be written undo the import after its row was made: the row and the copy
// in the library go, and the file is filed with the write's failure.
TEST_F(Batch, AnImportUndoneForItsThumbnailsTakesItsCopyAlong) {
  jpeg("in/T0.jpg", "2016:02:04 10:00:00", "navy");
  jpeg("in/T1.jpg", "2016:02:04 11:00:00", "teal");
  const std::string large = dir + "/cache/thumbs/thumbs360";
  // A plain file in place of the 360-pixel folder makes the write fail for any user running the
  // tests; taking away write permission would not stop root.
  ASSERT_EQ(system(("rm -rf '" + large + "'").c_str()), 0);
  std::ofstream(large) << "not a folder\n";
  Outcome outcome = run({job("in")});
  EXPECT_TRUE(outcome.manifest->success.empty());
  EXPECT_TRUE(outcome.manifest->imported.empty());
  // The error caught in `ThumbnailWriterJob::execute` comes back as each file's result, after its
  // row and copy were already made.
  EXPECT_EQ(outcome.manifest->failed.size(), 2u);
  EXPECT_EQ(photo_rows(), 0);
  EXPECT_EQ(library_files(), std::set<std::string>{});
}

// A RAW file whose JPEG cannot be copied fails with the copy's error, and its own copy goes too.
TEST_F(Batch, APairWhoseJpegCannotBeCopiedLeavesNothingInTheLibrary) {
  DngFixture raw;
  raw.date_time = "2014:03:06 08:00:00";
  jpeg("in/IMG_1.JPG", "2014:03:06 08:00:00", "gold");
  write_dng(dir + "/in/IMG_1.CR2", raw);
  LibraryFiles::internal_set_copy([&](const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dest) {
    // The RAW file is really copied, so its copy exists when the JPEG is refused and has to be
    // deleted by the job.
    if (src->get_basename() != "IMG_1.JPG") return src->copy(dest, Gio::FILE_COPY_OVERWRITE);
    throw Gio::Error(Gio::Error::PERMISSION_DENIED, "Permission denied");
  });
  Outcome outcome = run({job("in")});
  // The pair is one item and gives one result, carrying the message of the JPEG's error although
  // the RAW file was copied.
  ASSERT_EQ(outcome.manifest->all.size(), 1u);
  EXPECT_EQ(outcome.manifest->write_failed.size(), 1u);
  EXPECT_EQ(outcome.manifest->all[0]->errmsg, std::optional<std::string>("Permission denied"));
  EXPECT_EQ(library_files(), std::set<std::string>{});
  EXPECT_EQ(photo_rows(), 0);
}

TEST_F(Batch, AFullDiskIsAnnouncedAndTheImportGoesOn) {
  for (int i = 0; i < 4; ++i) jpeg("in/D" + std::to_string(i) + ".jpg", "2016:02:03 10:00:0" + std::to_string(i), i % 2 ? "navy" : "teal", 100 + i);
  LibraryFiles::internal_set_copy([&](const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dest) {
    if (src->get_basename() != "D2.jpg") return src->copy(dest, Gio::FILE_COPY_OVERWRITE);
    // Leaves a partial file before failing, as a disk that fills up during the copy would; the
    // last check asks that it is gone.
    std::ofstream(dest->get_path(), std::ios::binary) << "half";
    throw Gio::Error(Gio::Error::NO_SPACE, "No space left on device");
  });
  Outcome outcome = run({job("in")});
  EXPECT_EQ(outcome.job_failed, (std::vector<ImportResult>{ImportResult::DISK_FULL}));
  // Announced once, yet the other three files are still imported: the fatal error does not end the
  // batch.
  ASSERT_EQ(outcome.fatal.size(), 1u);
  EXPECT_EQ(outcome.fatal[0].first, ImportResult::DISK_FULL);
  EXPECT_EQ(outcome.fatal[0].second, std::optional<std::string>("No space left on device"));
  EXPECT_EQ(outcome.manifest->success.size(), 3u);
  EXPECT_EQ(library_files(), (std::set<std::string>{"2016/02/03/D0.jpg", "2016/02/03/D1.jpg", "2016/02/03/D3.jpg"}));
}

TEST_F(Batch, DuplicatesOfTheLibraryAreRejectedOrRestoredFromTrashAndOffline) {
  jpeg("in/a.jpg", "2017:05:06 10:00:00", "navy");
  Outcome first = run({job("in/a.jpg")});
  ASSERT_EQ(first.manifest->imported.size(), 1u);
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(first.manifest->imported[0]);
  ASSERT_TRUE(photo);
  // Kept as text, because the photo's master moves to other files further down.
  const std::string copy = photo->get_master_file()->get_path();

  // Against the library: the same picture again, under another name.
  file("in/a.jpg")->copy(file("in/b.jpg"));
  Outcome again = run({job("in/b.jpg")});
  ASSERT_EQ(again.manifest->already_imported.size(), 1u);
  auto duplicate_of = again.manifest->already_imported[0]->duplicate_of;
  EXPECT_EQ(duplicate_of->get_file()->get_path(), copy);
  EXPECT_EQ(photo_rows(), 1);

  // Against the trash: rejected when asked not to restore, else restored with its edits gone.
  photo->trash();
  // Passed as `setup`, so the option is set before the batch is scheduled.
  Outcome kept = run({job("in/b.jpg")}, [](BatchImport& batch) { batch.set_untrash_duplicates(false); });
  EXPECT_EQ(kept.manifest->already_imported.size(), 1u);
  EXPECT_TRUE(photo->is_trashed());
  Outcome untrashed = run({job("in/b.jpg")});
  ASSERT_EQ(untrashed.manifest->imported.size(), 1u);
  // The same object comes back, not a new photo, and it counts as imported. Its master is now the
  // user's `b.jpg` itself, not a new copy in the library.
  EXPECT_EQ(untrashed.manifest->imported[0], photo);
  EXPECT_EQ(untrashed.manifest->success.size(), 1u);
  EXPECT_FALSE(photo->is_trashed());
  EXPECT_EQ(photo->get_master_file()->get_path(), dir + "/in/b.jpg");

  // Against offline photos: brought online at the new file.
  photo->mark_offline();
  file("in/a.jpg")->copy(file("in/c.jpg"));
  Outcome online = run({job("in/c.jpg")});
  ASSERT_EQ(online.manifest->imported.size(), 1u);
  EXPECT_EQ(online.manifest->imported[0], photo);
  EXPECT_FALSE(photo->is_offline());
  EXPECT_EQ(photo->get_master_file()->get_path(), dir + "/in/c.jpg");
  // Still the one row of the first import: neither the trash nor the offline path added another.
  EXPECT_EQ(photo_rows(), 1);
  EXPECT_EQ(duplicate_of->get_file()->get_path(), copy) << "resolved once, kept after the master moved";
}

// The rows of the read files are written a slice to a commit: a commit for each file held the main
// loop on the journal's creation and removal once per file, for minutes on a busy disk.
TEST_F(Batch, TheRowsOfAnImportAreCommittedASliceAtATime) {
  const std::vector<std::string> paths = dated_jpegs("in/S", 25, "2016:04:06 10:00:00");
  // `pending` holds the photo rows inserted since the last commit; each commit moves it into
  // `per_commit`.
  struct Counts {
    int pending = 0;
    std::vector<int> per_commit;
  } counts;
  // SQLite calls this for each row changed in an ordinary table, so inserts into PhotoTable have
  // to be picked out from updates and from other tables.
  sqlite3_update_hook(
      DatabaseTable::db(),
      [](void* data, int op, const char*, const char* table, sqlite3_int64) {
        if (op == SQLITE_INSERT && std::string(table) == "PhotoTable") ++static_cast<Counts*>(data)->pending;
      },
      &counts);
  sqlite3_commit_hook(
      DatabaseTable::db(),
      [](void* data) {
        auto& c = *static_cast<Counts*>(data);
        // Commits that carry no new photo are left out, so the list measures the writing of photo
        // rows alone.
        if (c.pending) c.per_commit.push_back(std::exchange(c.pending, 0));
        // Anything but 0 would turn the commit into a rollback.
        return 0;
      },
      &counts);
  Outcome outcome = run({job("in")});
  // Both hooks point at the local `counts`, while the connection may live on, so they are taken
  // off before the test ends.
  sqlite3_update_hook(DatabaseTable::db(), nullptr, nullptr);
  sqlite3_commit_hook(DatabaseTable::db(), nullptr, nullptr);
  EXPECT_EQ(outcome.manifest->success.size(), paths.size());
  EXPECT_EQ(photo_rows(), 25);
  // Nothing pending means that no row was inserted without a commit after it.
  EXPECT_EQ(counts.pending, 0);
  int total = 0;
  for (int n : counts.per_commit) {
    EXPECT_LE(n, static_cast<int>(BatchImport::FLUSH_SLICE));
    total += n;
  }
  EXPECT_EQ(total, 25);
  // A commit per file would give 25. Eight leaves room for slices that were not full, yet means
  // more than three rows a commit on average.
  EXPECT_LE(counts.per_commit.size(), 8u) << "rows per commit: " << testing::PrintToString(counts.per_commit);
}

// An error that rolls the transaction of a slice back takes the slice's earlier rows along: none of
// them is reported as imported, none leaves its copy behind, and the later slices are written.
TEST_F(Batch, ASliceWhoseTransactionIsRolledBackImportsNoneOfItsFiles) {
  const std::vector<std::string> paths = dated_jpegs("in/R", 24, "2016:04:07 10:00:00");
  // RAISE(ROLLBACK) undoes the whole open transaction, not the refused insert alone, which is the
  // case tested. A TEMP trigger belongs to its connection, so it is made on the one the tables
  // use.
  ASSERT_EQ(sqlite3_exec(DatabaseTable::db(),
                         "CREATE TEMP TRIGGER refuse_r17 BEFORE INSERT ON main.PhotoTable "
                         "WHEN NEW.filename LIKE '%/R17.jpg' BEGIN SELECT RAISE(ROLLBACK, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Outcome outcome = run({job("in")});
  sqlite3_exec(DatabaseTable::db(), "DROP TRIGGER temp.refuse_r17", nullptr, nullptr, nullptr);
  const auto& manifest = *outcome.manifest;
  // Success and failure together cover all 24 files, so the rows lost with the slice are not
  // passed over in silence.
  EXPECT_EQ(manifest.success.size() + manifest.failed.size(), paths.size());
  ASSERT_FALSE(manifest.failed.empty());
  bool refused_failed = false;
  for (const auto& failed : manifest.failed) {
    // Holds for the files that shared the slice with R17 too: their own inserts went well and were
    // then undone.
    EXPECT_EQ(failed->result, ImportResult::DATABASE_ERROR);
    if (failed->file->get_basename() == "R17.jpg") refused_failed = true;
  }
  EXPECT_TRUE(refused_failed);
  // At most 14 files may go down with R17; the others show that the import went on after the
  // rollback.
  EXPECT_GE(manifest.success.size(), 10u);
  std::set<std::string> rows;
  for (const auto& row : PhotoTable::get_instance()->get_all()) rows.insert(row.master.filepath.value_or(""));
  const std::set<std::string> imported = master_paths(manifest);
  // Rows, reported imports and files in the library must name the same pictures; a row undone but
  // still reported, or a copy left over, breaks one of the two comparisons.
  EXPECT_EQ(rows, imported);
  EXPECT_EQ(library_files(), in_library(imported));
  // The rollback came from inside SQLite, so this checks that the program's own record of an open
  // transaction was closed as well.
  EXPECT_EQ(DatabaseTable::in_transaction(), 0);
}

// The cases sit on both sides of the steps: 24 waiting show one, 25 show 8, 47 still 8, 48 show
// 16, and 359 or 400 are shown at once. After a cancellation 24 go at a time, or all that are left
// when there are fewer, such as 5.
TEST(BatchDisplay, ItemsShownPerTickGrowWithTheQueue) {
  struct Case {
    int waiting;
    bool cancelled;
    int shown;
  } cases[] = {{1, false, 1},   {24, false, 1},   {25, false, 8},   {30, false, 8},      {47, false, 8},
               {48, false, 16}, {359, false, 359}, {400, false, 400}, {100, true, 24}, {5, true, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(BatchImport::display_count(c.waiting, c.cancelled), c.shown) << c.waiting << (c.cancelled ? " cancelled" : "");
}

}  // namespace
