/*
 * Real files, directories and symbolic links under a temporary root exercise the asynchronous file
 * helpers. Each task is run to its end by run_task, after which the tests look at the disk and at
 * the captured debug log. The log matters because recursive deletion reports a failure there and
 * still completes, so a normal return does not prove that anything was removed.
 */
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mail/engine/util/util-files.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

using namespace Mirel;
using Halcyra::Test::LogCapture;
using Halcyra::Test::run_task;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
    root = Halcyra::Test::make_temp_subdir("files");
  }
  std::string path(const std::string& rel) const { return Glib::build_filename(root, rel); }
  // The parent directory must exist already; tests call mkdir first where one is needed.
  void write(const std::string& rel, const std::string& content = "x") const {
    Glib::file_set_contents(path(rel), content);
  }
  // Creates missing parents as well. A failed ASSERT here leaves only this helper, so the test
  // itself carries on, marked as failed.
  void mkdir(const std::string& rel) const { ASSERT_EQ(g_mkdir_with_parents(path(rel).c_str(), 0700), 0); }
  bool exists(const std::string& rel) const {
    // The EXISTS test follows links and would report a dangling one as absent; the IS_SYMLINK test
    // sees the link itself.
    return g_file_test(path(rel).c_str(), G_FILE_TEST_EXISTS) ||
           g_file_test(path(rel).c_str(), G_FILE_TEST_IS_SYMLINK);
  }
  Glib::RefPtr<Gio::File> file(const std::string& rel) const { return Gio::File::create_for_path(path(rel)); }
  int debug_lines(const std::string& prefix) const {
    int n = 0;
    // rfind from position 0 matches only at the start of the message, so this is a prefix test.
    for (const auto& line : LogCapture::lines())
      if (line.level == G_LOG_LEVEL_DEBUG && line.message.rfind(prefix, 0) == 0) n++;
    return n;
  }

  std::string root;
};

}  // namespace

TEST_F(FilesTest, RecursiveDeleteRemovesTheTreeButNotWhatLinksPointTo) {
  mkdir("tree/a/b/c");
  mkdir("outside/inner");
  write("outside/keep.txt", "precious");
  write("outside/inner/also.txt");
  write("tree/top.txt");
  write("tree/a/b/c/deep.txt");
  for (int i = 0; i < 120; i++) write("tree/a/many-" + std::to_string(i));
  // Three kinds of link lie inside the tree: to a directory, to a file and to nothing. Each must
  // be removed as a link; following the first two would destroy data under "outside".
  ASSERT_EQ(symlink(path("outside").c_str(), path("tree/a/link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink(path("outside/keep.txt").c_str(), path("tree/link-to-file").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("tree/a/b/dangling").c_str()), 0);

  run_task(Files::recursive_delete_async(file("tree")));

  EXPECT_FALSE(exists("tree"));
  EXPECT_TRUE(exists("outside/inner/also.txt"));
  EXPECT_EQ(Glib::file_get_contents(path("outside/keep.txt")), "precious");
}

TEST_F(FilesTest, RecursiveDeleteOfATreeAsDeepAsAPathAllows) {
  // About 1500 levels: the walk keeps its own stack, so the depth costs no frames of the caller's.
  std::string deep = "deep";
  while (path(deep).size() < 3000) deep += "/d";
  // The path stops at about 3000 characters, which leaves room below Linux's 4096-byte limit for
  // the file name added next.
  mkdir(deep);
  write(deep + "/leaf");
  // Puts a file beside the long chain, so one level near the top holds both a file and a
  // subdirectory.
  write("deep/d/side");
  run_task(Files::recursive_delete_async(file("deep")));
  EXPECT_FALSE(exists("deep"));
  // Deletion does not throw on failure, so an empty log is what shows that no step went wrong.
  EXPECT_EQ(debug_lines("util-files:"), 0);
}

TEST_F(FilesTest, RecursiveDeleteOfALinkToADirectoryRemovesOnlyTheLink) {
  mkdir("target");
  write("target/file");
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
  // Here the link is the starting point itself, not an entry found during the walk.
  run_task(Files::recursive_delete_async(file("link")));
  EXPECT_FALSE(exists("link"));
  EXPECT_TRUE(exists("target/file"));
}

TEST_F(FilesTest, RecursiveDeleteOfAMissingPathLogsAndCompletes) {
  run_task(Files::recursive_delete_async(file("missing")));
  // A failed type query does not end the work: removal is still tried and fails too, which gives
  // one line from each step.
  EXPECT_EQ(debug_lines("util-files:23: Unable to get file type of " + path("missing") + ": "), 1);
  EXPECT_EQ(debug_lines("util-files:64: Error removing file: "), 1);
}

TEST_F(FilesTest, CancelledDeleteLeavesEverything) {
  mkdir("tree/sub");
  write("tree/sub/file");
  auto cancellable = Gio::Cancellable::create();
  // Cancelled before the task starts, so not even the first file may go. The task still ends
  // without throwing, and no removal error is logged.
  cancellable->cancel();
  run_task(Files::recursive_delete_async(file("tree"), cancellable));
  EXPECT_TRUE(exists("tree/sub/file"));
  EXPECT_EQ(debug_lines("util-files:64:"), 0);
}

TEST_F(FilesTest, Queries) {
  mkdir("dir");
  write("plain");
  ASSERT_EQ(symlink(path("dir").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);

  // The flag says whether links are followed: the same link is a directory when followed and a
  // symbolic link when not.
  EXPECT_EQ(run_task(Files::query_file_type_async(file("link"), true)), Gio::FILE_TYPE_DIRECTORY);
  EXPECT_EQ(run_task(Files::query_file_type_async(file("link"), false)), Gio::FILE_TYPE_SYMBOLIC_LINK);
  EXPECT_EQ(run_task(Files::query_file_type_async(file("plain"), false)), Gio::FILE_TYPE_REGULAR);
  EXPECT_THROW(run_task(Files::query_file_type_async(file("missing"), false)), Gio::Error);

  EXPECT_TRUE(run_task(Files::query_exists_async(file("plain"))));
  EXPECT_FALSE(run_task(Files::query_exists_async(file("missing"))));
  // Existence is judged by the link's target, so a dangling link does not exist.
  EXPECT_FALSE(run_task(Files::query_exists_async(file("dangling"))));
  // Errors other than a missing file reach the caller.
  try {
    // "plain" is a regular file, so looking below it fails with "not a directory" instead of "not
    // found". Returning false here would hide that difference.
    run_task(Files::query_exists_async(file("plain/child")));
    ADD_FAILURE() << "no error";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::NOT_DIRECTORY);
  }
}

TEST_F(FilesTest, HashAndEquality) {
  auto a = file("x"), b = Gio::File::create_for_path(path("x")), c = file("y");
  EXPECT_TRUE(Files::equal(a, b));
  // Separate objects for one path must hash alike, or a hash table would miss entries that compare
  // equal.
  EXPECT_EQ(Files::hash(a), Files::hash(b));
  EXPECT_FALSE(Files::equal(a, c));
  // Null hashes to 0 and equals only null, whichever side it is on.
  EXPECT_EQ(Files::nullable_hash({}), 0u);
  EXPECT_TRUE(Files::nullable_equal({}, {}));
  EXPECT_FALSE(Files::nullable_equal(a, {}));
  EXPECT_FALSE(Files::nullable_equal({}, a));
  EXPECT_TRUE(Files::nullable_equal(a, b));
}
