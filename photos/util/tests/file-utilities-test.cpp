#include "photos/util/file-utilities.h"

#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test-env.h"

namespace {

class FileUtilities : public ::testing::Test {
 protected:
  // Gio::init() has to run before the first Gio::File is made. The tests count on the folder being
  // empty here: Queries starts by expecting zero entries.
  void SetUp() override {
    Gio::init();
    dir_path = Halcyra::Test::make_temp_subdir("files");
    dir = Gio::File::create_for_path(dir_path);
  }
  // Paths are relative to the test folder, and a parent such as "sub" must have been made with
  // mkdir() first.
  void write(const std::string& relative, const std::string& content) {
    Glib::file_set_contents(dir_path + "/" + relative, content);
  }
  // The :: reaches the POSIX call, which this member's name would otherwise hide. A failed ASSERT
  // leaves only this helper, so the calling test still runs on.
  void mkdir(const std::string& relative) { ASSERT_EQ(::mkdir((dir_path + "/" + relative).c_str(), 0755), 0); }
  // This test follows symbolic links, so a dangling link counts as absent here even though it is
  // an entry of the folder.
  bool exists(const std::string& relative) { return Glib::file_test(dir_path + "/" + relative, Glib::FILE_TEST_EXISTS); }

  std::string dir_path;
  Glib::RefPtr<Gio::File> dir;
};

// The split is at the last dot, unless that dot begins the name. An extension that is missing
// (README) differs from one that is empty ("name." gives "").
TEST(DisassembleFilename, Cases) {
  struct Case {
    const char* name;
    const char* base;
    std::optional<std::string> extension;
  } cases[] = {{"photo.jpg", "photo", "jpg"}, {"archive.tar.gz", "archive.tar", "gz"}, {".hidden", ".hidden", {}},
               {"README", "README", {}},      {"name.", "name", ""},                  {"", "", {}}};
  for (const Case& c : cases) {
    auto [base, extension] = disassemble_filename(c.name);
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_EQ(extension, c.extension) << c.name;
  }
}

TEST_F(FileUtilities, UniqueFileTakesTheNextFreeNumber) {
  write("photo.jpg", "original");
  write("photo_1.jpg", "first copy");
  bool collision = false;
  // Both photo.jpg and photo_1.jpg are taken, so the search goes on to 2, and the number is put
  // before the extension.
  Glib::RefPtr<Gio::File> file = generate_unique_file(dir, "photo.jpg", collision);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->get_basename(), "photo_2.jpg");
  EXPECT_TRUE(collision);
  // The returned file already exists with no content: creating it is what reserves the name.
  EXPECT_EQ(Glib::file_get_contents(file->get_path()), "");
  EXPECT_EQ(Glib::file_get_contents(dir_path + "/photo.jpg"), "original");  // never replaced

  write("README", "x");
  file = generate_unique_file(dir, "README", collision);
  EXPECT_EQ(file->get_basename(), "README_1");
  EXPECT_TRUE(collision);

  // The flag is still true from the README call, so the false below shows that it is written on
  // success without a collision too.
  file = generate_unique_file(dir, "new.png", collision);
  EXPECT_EQ(file->get_basename(), "new.png");
  EXPECT_FALSE(collision);
  EXPECT_TRUE(exists("new.png"));
}

// A name already taken is an ordinary false from claim_file, while a missing folder is an error
// that is thrown and not answered by trying further numbers.
TEST_F(FileUtilities, ClaimingInAMissingFolderFails) {
  EXPECT_TRUE(claim_file(dir->get_child("taken")));
  EXPECT_FALSE(claim_file(dir->get_child("taken")));
  bool collision = false;
  EXPECT_THROW(generate_unique_file(dir->get_child("no-such-folder"), "a.jpg", collision), Gio::Error);
}

TEST_F(FileUtilities, TotalSizeCountsFilesBelowAndNotLinks) {
  write("a", std::string(100, 'a'));
  mkdir("sub");
  write("sub/b", std::string(50, 'b'));
  mkdir("sub/deeper");
  write("sub/deeper/c", std::string(7, 'c'));
  ASSERT_EQ(symlink((dir_path + "/a").c_str(), (dir_path + "/link-to-a").c_str()), 0);
  ASSERT_EQ(symlink((dir_path + "/sub").c_str(), (dir_path + "/link-to-sub").c_str()), 0);
  // 100 + 50 + 7 = 157. Following the links would add 100 for link-to-a and 57 for link-to-sub.
  EXPECT_EQ(query_total_file_size(dir), 157);
  EXPECT_EQ(query_total_file_size(dir->get_child("sub/b")), 50);
  EXPECT_EQ(query_total_file_size(dir->get_child("link-to-a")), 0);
  EXPECT_EQ(query_total_file_size(dir->get_child("missing")), 0);

  auto cancellable = Gio::Cancellable::create();
  // Cancelled before the call, so the query must throw instead of returning a partial total.
  cancellable->cancel();
  EXPECT_THROW(query_total_file_size(dir, cancellable), Gio::Error);
}

// Runs as an unprivileged user in a child process, since root may read every folder.
TEST_F(FileUtilities, UnreadableSubFolderCountsAsZero) {
  write("a", std::string(10, 'a'));
  mkdir("locked");
  write("locked/big", std::string(1000, 'x'));
  // The folder is locked only after its file is written. The parent is then opened to everyone so
  // that the child process can still reach it after giving up root.
  ASSERT_EQ(chmod((dir_path + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_path.c_str(), 0755), 0);
  // The group is dropped before the user, because a process that is no longer root may not change
  // its group. Exit code 3 marks a failed drop and 1 a wrong size, so neither passes for success.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(query_total_file_size(dir) == 10 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  chmod((dir_path + "/locked").c_str(), 0755);
}

TEST_F(FileUtilities, DeleteAllFilesKeepsNamedFilesAndFolders) {
  write("a.txt", "keep");
  write("b.txt", "delete");
  mkdir("sub");
  write("sub/c.txt", "inside");
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  // Only b.txt is reported, as {1, 2}: the total is the 2 passed as last argument, not a count of
  // the folder's entries, and neither the kept a.txt nor the folder sub gives a report.
  delete_all_files(dir, {"a.txt"}, [&](uint64_t current, uint64_t total, bool) {
    reports.emplace_back(current, total);
    return true;
  }, 2);
  EXPECT_TRUE(exists("a.txt"));
  EXPECT_FALSE(exists("b.txt"));
  EXPECT_TRUE(exists("sub/c.txt"));
  EXPECT_EQ(reports, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}}));

  write("d.txt", "no monitor");
  // With an empty keep list a.txt goes as well, and an empty monitor is accepted.
  delete_all_files(dir, {}, {}, 0);
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_FALSE(exists("d.txt"));
  EXPECT_TRUE(exists("sub"));
}

TEST_F(FileUtilities, DeleteAllFilesRefusesAFile) {
  write("plain", "x");
  // Caught by hand because the error's code and text are both checked, which EXPECT_THROW cannot
  // do.
  try {
    delete_all_files(dir->get_child("plain"), {}, {}, 0);
    ADD_FAILURE() << "no error";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::NOT_DIRECTORY);
    EXPECT_EQ(error.what(), dir_path + "/plain is not a directory");
  }
  EXPECT_TRUE(exists("plain"));
}

TEST_F(FileUtilities, Queries) {
  EXPECT_TRUE(query_is_directory(dir));
  EXPECT_TRUE(query_is_directory_empty(dir));
  EXPECT_EQ(count_files_in_directory(dir), 0);
  write("f", "x");
  mkdir("d");
  // The link's target does not exist, yet the link counts as an entry: f, d and dangling make 3.
  ASSERT_EQ(symlink("nowhere", (dir_path + "/dangling").c_str()), 0);
  EXPECT_FALSE(query_is_directory_empty(dir));
  EXPECT_EQ(count_files_in_directory(dir), 3);
  EXPECT_FALSE(query_is_directory(dir->get_child("f")));
  // A plain file is not an empty directory, and counting in it gives 0 rather than an error.
  EXPECT_FALSE(query_is_directory_empty(dir->get_child("f")));
  EXPECT_EQ(count_files_in_directory(dir->get_child("f")), 0);

  // The second element is the modification time; UTIME_OMIT leaves the access time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_path + "/f").c_str(), times, 0), 0);
  EXPECT_EQ(query_file_modified(dir->get_child("f")), 1234567890);
  EXPECT_THROW(query_file_modified(dir->get_child("missing")), Gio::Error);

  auto info = dir->get_child("f")->query_info(G_FILE_ATTRIBUTE_ID_FILE);
  EXPECT_TRUE(get_file_info_id(info).has_value());
  // This query asks for the name only, so the info carries no id and the result is empty.
  auto without = dir->get_child("f")->query_info(G_FILE_ATTRIBUTE_STANDARD_NAME);
  EXPECT_EQ(get_file_info_id(without), std::nullopt);
}

TEST_F(FileUtilities, DisplayPathnames) {
  std::string home = Glib::get_home_dir();
  EXPECT_EQ(get_display_pathname(Gio::File::create_for_path(home)), "~");
  EXPECT_EQ(get_display_pathname(Gio::File::create_for_path(home + "/Pictures")), "~/Pictures");
  // A plain prefix test; the short form still leads back to the same folder.
  EXPECT_EQ(get_display_pathname(Gio::File::create_for_path(home + "r")), "~r");
  EXPECT_EQ(strip_pretty_path("~r"), home + "r");
  EXPECT_EQ(get_display_pathname(Gio::File::create_for_path("/usr/share")), "/usr/share");
  EXPECT_EQ(strip_pretty_path("~/Pictures"), home + "/Pictures");
  EXPECT_EQ(strip_pretty_path("/usr/share"), "/usr/share");
}

TEST_F(FileUtilities, SkipAndFileIdentity) {
  auto stream = Gio::MemoryInputStream::create();
  // The stream reads from this buffer without copying it, so the buffer must outlive the stream.
  static const char data[] = "0123456789";
  stream->add_data(data, 10);
  skip_uint64(stream, 4);
  char byte = 0;
  stream->read(&byte, 1);
  EXPECT_EQ(byte, '4');

  // Two separate objects for one path, and no file x on disk: equality and hash go by location,
  // not by pointer.
  auto a = dir->get_child("x");
  auto b = Gio::File::create_for_path(dir_path + "/x");
  EXPECT_TRUE(file_equal(a, b));
  EXPECT_EQ(file_hash(a), file_hash(b));
  EXPECT_FALSE(file_equal(a, {}));
  // Two null files are not equal, although each hashes to 0.
  EXPECT_FALSE(file_equal({}, {}));
  EXPECT_EQ(file_hash({}), 0u);
}

}  // namespace
