// Finding and preparing files on the feeder thread: which files a folder walk takes, how RAW files
// pair with their JPEGs, the fault-injection counters, and the clusters the main loop receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "photos/import/prepare-files-job.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/import/work-sniffer.h"
#include "photos/raw/tests/dng-fixture.h"
#include "photos/threads/workers.h"
#include "photos/util/checksum.h"
#include "tests/support/log-capture.h"

namespace {

// Builds small picture trees in the case's temp folder, lets a WorkSniffer walk them, and checks
// what the import pipeline makes of them. sniff() calls execute() directly, so its entries and
// byte totals are ready when it returns. The Preparation cases hand those entries to a
// PrepareFilesJob on a worker pool and pump the main loop until the job reports completion or
// cancellation. None of the cases calls load(), so they run without an opened library.
class Discovery : public ImportTest::Library {
 protected:
  // Runs a sniffer over the jobs on this thread and answers its entries as paths relative to the
  // case folder, each RAW followed by "+" and its JPEG's name.
  std::vector<std::string> sniff(const std::vector<std::shared_ptr<BatchImportJob>>& jobs,
                                 std::shared_ptr<WorkSniffer>* out = nullptr) {
    auto sniffer = std::make_shared<WorkSniffer>(owner, jobs, nullptr, Gio::Cancellable::create(), nullptr);
    sniffer->execute();
    std::vector<std::string> entries;
    for (const auto& entry : sniffer->files_to_prepare) {
      // Strips the case folder and its slash, so an entry must lie below `dir`.
      std::string path = entry->get_path().substr(dir.size() + 1);
      if (entry->associated) path += "+" + entry->associated->get_basename();
      entries.push_back(path);
    }
    // A folder walk has no fixed order. Sorting by bytes gives one the tests can spell out: '.'
    // comes before capitals and capitals before small letters, so "in/IMG_3.cr2" precedes
    // "in/a.jpg".
    std::sort(entries.begin(), entries.end());
    if (out) *out = sniffer;
    return entries;
  }
  std::shared_ptr<BatchImportJob> folder(const std::string& path) { return FileImportJob::create(file(path), true); }
  void copy_to(const std::string& from, const std::string& to) {
    // The copy does not create missing parent folders, so they are made first.
    g_mkdir_with_parents(Glib::path_get_dirname(dir + "/" + to).c_str(), 0700);
    file(from)->copy(file(to), Gio::FILE_COPY_OVERWRITE);
  }

  std::shared_ptr<int> owner = std::make_shared<int>(0);
};

TEST_F(Discovery, AWalkTakesPicturesSkipsHiddenFoldersAndLinksAndPairsRawWithJpeg) {
  Halcyra::Test::LogCapture::install(true);
  jpeg("in/a.jpg");
  copy_to("in/a.jpg", "in/.hidden.jpg");
  copy_to("in/a.jpg", "in/.cache/inside.jpg");
  copy_to("in/a.jpg", "in/deep/er/b.JPG");
  std::ofstream(dir + "/in/notes.txt") << "not a picture\n";
  ASSERT_EQ(symlink((dir + "/in/a.jpg").c_str(), (dir + "/in/link.jpg").c_str()), 0);
  // Following this link would list b.JPG a second time, as in/loop/er/b.JPG.
  ASSERT_EQ(symlink((dir + "/in/deep").c_str(), (dir + "/in/loop").c_str()), 0);
  write_dng(dir + "/in/IMG_1.CR2");
  // Same folder and same base name as the RAW, so the two become one entry, although the
  // extensions differ.
  copy_to("in/a.jpg", "in/IMG_1.JPG");
  write_dng(dir + "/in/IMG_2.CR2");
  copy_to("in/a.jpg", "in/img_2.jpg");  // the base names differ in case
  write_dng(dir + "/in/IMG_3.cr2");
  copy_to("in/a.jpg", "in/other/IMG_3.jpg");  // another folder

  std::shared_ptr<WorkSniffer> sniffer;
  EXPECT_EQ(sniff({folder("in")}, &sniffer),
            (std::vector<std::string>{"in/.hidden.jpg", "in/IMG_1.CR2+IMG_1.JPG", "in/IMG_2.CR2", "in/IMG_3.cr2",
                                      "in/a.jpg", "in/deep/er/b.JPG", "in/img_2.jpg", "in/other/IMG_3.jpg"}));
  EXPECT_TRUE(sniffer->failed.empty());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Ignoring import of " + dir + "/in/link.jpg file type"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Ignoring import of " + dir + "/in/loop file type"));
  // Nine names for eight entries, because the JPEG paired with IMG_1.CR2 counts towards the total
  // too. The text file, the links and the picture in .cache add nothing.
  uint64_t expected = 0;
  for (const char* name : {"in/.hidden.jpg", "in/IMG_1.CR2", "in/IMG_1.JPG", "in/IMG_2.CR2", "in/IMG_3.cr2", "in/a.jpg",
                           "in/deep/er/b.JPG", "in/img_2.jpg", "in/other/IMG_3.jpg"})
    expected += file(name)->query_info("standard::size")->get_size();
  EXPECT_EQ(sniffer->total_bytes, expected);
}

TEST_F(Discovery, FileJobsAreTakenAsTheyAreForPreparationToJudge) {
  jpeg("in/a.jpg");
  std::shared_ptr<WorkSniffer> sniffer;
  // A file job is measured but not looked at, even when it is missing or no picture.
  EXPECT_EQ(sniff({FileImportJob::create(file("in/a.jpg"), true), FileImportJob::create(file("in/x.txt"), true),
                   FileImportJob::create(file("gone"), true)},
                  &sniffer),
            (std::vector<std::string>{"gone", "in/a.jpg", "in/x.txt"}));
  // x.txt and gone were never created, so they add 0 bytes without counting as failures.
  EXPECT_EQ(sniffer->total_bytes, static_cast<uint64_t>(file("in/a.jpg")->query_info("standard::size")->get_size()));
  EXPECT_TRUE(sniffer->failed.empty());
}

class Preparation : public Discovery {
 protected:
  // What one run delivered: `clusters` holds one size per notification in order of arrival,
  // `prepared` the files of those clusters joined together. The job is kept so that its counters
  // and failures can be read after the pool is gone.
  struct Run {
    std::vector<size_t> clusters;
    std::vector<std::shared_ptr<PreparedFile>> prepared;
    std::shared_ptr<PrepareFilesJob> job;
  };
  // Sniffs and prepares on a real feeder pool, delivering clusters on this thread's main loop.
  Run prepare(const std::vector<std::shared_ptr<BatchImportJob>>& jobs,
              Glib::RefPtr<Gio::Cancellable> cancellable = Gio::Cancellable::create(), int cancel_after = -1) {
    std::shared_ptr<WorkSniffer> sniffer;
    sniff(jobs, &sniffer);
    Run run;
    bool done = false;
    // Serves for both completion and cancellation, since a cancelled run must end the wait below
    // as well. The callbacks refer to locals of this function, so it may not return before `done`
    // is set.
    auto finished = [&](BackgroundJob&) { done = true; };
    run.job = std::make_shared<PrepareFilesJob>(
        owner, sniffer->files_to_prepare,
        [&](BackgroundJob&, const std::shared_ptr<NotificationObject>& user) {
          // The cast is unchecked and relies on the job sending nothing but PreparedFileCluster
          // objects.
          auto& list = static_cast<PreparedFileCluster&>(*user).list;
          run.clusters.push_back(list.size());
          run.prepared.insert(run.prepared.end(), list.begin(), list.end());
          // Cancels from inside the delivery of the given cluster: 1 means while the first one is
          // being handled. The default of -1 never cancels.
          if (cancel_after >= 0 && static_cast<int>(run.clusters.size()) == cancel_after) cancellable->cancel();
        },
        finished, cancellable, finished);
    Workers pool(1, true);
    pool.enqueue(run.job);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return run;
  }
  // Makes one JPEG with the external tool and the rest as byte copies, so they all share one
  // checksum. Index 7 becomes 0007.jpg. `count` may not exceed 10000, because a fifth digit would
  // make the unsigned 4 - size wrap around. One file is made even for a count of 0.
  void copies(int count, const std::string& folder) {
    jpeg(folder + "/0000.jpg");
    for (int i = 1; i < count; ++i) {
      std::string number = std::to_string(i);
      copy_to(folder + "/0000.jpg", folder + "/" + std::string(4 - number.size(), '0') + number + ".jpg");
    }
  }
};

TEST_F(Preparation, FilesReachTheMainLoopInClustersOfAHundred) {
  copies(250, "in");
  Run run = prepare({folder("in")});
  // The last cluster goes out with the 50 left over, without waiting to fill up.
  EXPECT_EQ(run.clusters, (std::vector<size_t>{100, 100, 50}));
  EXPECT_EQ(run.job->prepared_files, 250);
  ASSERT_EQ(run.prepared.size(), 250u);
  const auto& first = *run.prepared.front();
  // Any of the copies would match, so the check does not depend on which file came first.
  EXPECT_EQ(first.full_md5, md5_file(file("in/0000.jpg")));
  EXPECT_EQ(first.file_format, PhotoFileFormat::JFIF);
  EXPECT_TRUE(first.copy_to_library);
  EXPECT_FALSE(first.is_video);
}

TEST_F(Preparation, CancellingTurnsTheRestIntoUserAborts) {
  copies(250, "in");
  auto cancellable = Gio::Cancellable::create();
  Run run = prepare({folder("in")}, cancellable, 1);
  EXPECT_EQ(run.clusters, (std::vector<size_t>{100}));
  EXPECT_EQ(run.job->prepared_files, 100) << "only what was posted counts";
  // The 100 delivered and these 150 account for all 250 files, so cancelling loses none silently.
  EXPECT_EQ(run.job->failed.size(), 150u);
  for (const auto& failed : run.job->failed) EXPECT_EQ(failed->result, ImportResult::USER_ABORT);
}

TEST_F(Preparation, FaultInjectionAndFilesTheLibraryAlreadyHolds) {
  copies(6, "in");
  // This folder is inside the library, which SetUp() places at Pictures.
  copies(2, "Pictures/2020/01/01");
  std::ofstream(dir + "/notes.txt") << "text\n";
  g_setenv("LUMBRA_FAIL_EVERY", "3", TRUE);
  g_setenv("LUMBRA_SKIP_EVERY", "2", TRUE);
  Run run = prepare({folder("in"), folder("Pictures"), FileImportJob::create(file("notes.txt"), true)});
  // The environment belongs to the whole process, so a value left behind would reach later tests.
  g_unsetenv("LUMBRA_FAIL_EVERY");
  g_unsetenv("LUMBRA_SKIP_EVERY");
  // Counted over the 8 pictures that passed the type checks: 3 and 6 fail, 2, 4 and 8 are skipped.
  std::vector<ImportResult> failures;
  for (const auto& failed : run.job->failed) failures.push_back(failed->result);
  // The sixth picture is a multiple of both 3 and 2 and shows up as a failure, so the failure
  // counter wins over the skip counter.
  EXPECT_EQ(std::count(failures.begin(), failures.end(), ImportResult::FILE_ERROR), 2);
  EXPECT_EQ(std::count(failures.begin(), failures.end(), ImportResult::NOT_A_FILE), 3);
  EXPECT_EQ(std::count(failures.begin(), failures.end(), ImportResult::NOT_AN_IMAGE), 1);
  // The first, fifth and seventh remain: 8 pictures less 2 failed and 3 skipped. With the text
  // file, the 6 failures and 3 prepared files make up all 9 inputs.
  ASSERT_EQ(run.prepared.size(), 3u);
  // rfind() with position 0 can match only at the start, which makes it a prefix test. Both folder
  // jobs ask for copying, so preparation itself must clear the flag for files under the library
  // path.
  for (const auto& prepared : run.prepared)
    EXPECT_EQ(prepared->copy_to_library, prepared->file->get_path().rfind(library, 0) != 0)
        << "a file inside the library is never copied: " << prepared->file->get_path();
}

}  // namespace
