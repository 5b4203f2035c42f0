// Copies into the library folder: the dated folder, unique and lower-cased names, the date when the
// file tells none, the copy's permissions, and what a failed copy leaves behind.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include "photos/import/library-files.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/util/checksum.h"

namespace {

class Files : public ImportTest::Library {
 protected:
  void TearDown() override {
    LibraryFiles::internal_set_copy(nullptr);
    Library::TearDown();
  }
  std::string relative(const Glib::RefPtr<Gio::File>& copy) const {
    const std::string path = copy->get_path();
    EXPECT_EQ(path.rfind(library + "/", 0), 0u) << path;
    return path.substr(library.size() + 1);
  }
  static std::string today(std::time_t when = std::time(nullptr)) {
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y/%m/%d", std::localtime(&when));
    return buffer;
  }
};

TEST_F(Files, CopiesGoToTheirDatedFolderUnderUniqueNames) {
  const std::string first = jpeg("in/a/IMG_0001.JPG", "2014:03:05 10:00:00", "navy");
  jpeg("in/b/IMG_0001.JPG", "2014:03:05 11:00:00", "teal");
  jpeg("in/c/IMG_0001.JPG", "2014:03:05 12:00:00", "maroon");
  std::vector<std::string> names;
  for (const char* folder : {"a", "b", "c"}) {
    auto copy = LibraryFiles::duplicate(file(std::string("in/") + folder + "/IMG_0001.JPG"), {}, true);
    ASSERT_TRUE(copy);
    names.push_back(relative(copy));
    EXPECT_TRUE(LibraryMonitor::is_blacklisted(copy)) << "released only after the monitor's delay";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"2014/03/05/IMG_0001.JPG", "2014/03/05/IMG_0001_1.JPG",
                                             "2014/03/05/IMG_0001_2.JPG"}));
  EXPECT_EQ(md5_file(Gio::File::create_for_path(library + "/" + names[0])), md5_file(Gio::File::create_for_path(first)));
  clock->advance(LibraryMonitor::UNBLACKLIST_DELAY_MSEC + 1000);
  EXPECT_FALSE(LibraryMonitor::is_blacklisted(Gio::File::create_for_path(library + "/" + names[0])));

  // An existing folder is reused; the setting lower-cases the name.
  ConfigFacade::get_instance()->set_use_lowercase_filenames(true);
  jpeg("in/d/IMG_0002.JPG", "2014:03:05 13:00:00");
  EXPECT_EQ(relative(LibraryFiles::duplicate(file("in/d/IMG_0002.JPG"), {}, false)), "2014/03/05/img_0002.jpg");
}

TEST_F(Files, AFileThatTellsNoDateIsFiledByItsTimeOrTheImportDay) {
  // No EXIF date: the modification time.
  const std::string undated = jpeg("in/undated.jpg");
  struct utimbuf times = {1297000000, 1297000000};  // 6 February 2011
  ASSERT_EQ(utime(undated.c_str(), &times), 0);
  EXPECT_EQ(relative(LibraryFiles::duplicate(file("in/undated.jpg"), {}, false)), today(1297000000) + "/undated.jpg");

  // Nothing at all known: the day of the import, not the first day of 1970.
  bool collision = true;
  auto unknown = LibraryFiles::generate_unique_file("unknown.jpg", nullptr, 0, collision);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(relative(unknown), today() + "/unknown.jpg");
  EXPECT_FALSE(collision);
  LibraryFiles::generate_unique_file("unknown.jpg", nullptr, 0, collision);
  EXPECT_TRUE(collision);
}

// From the library's own file system and from another one (a card is one): the bytes, the
// modification time, and a copy the owner may write even from a read-only source.
TEST_F(Files, TheCopyKeepsTheBytesAndTimeAndIsTheOwnersToWrite) {
  const std::string source = jpeg("in/locked.jpg", "2020:01:02 03:04:05");
  const struct utimbuf times = {1297000000, 1297000000};
  ASSERT_EQ(utime(source.c_str(), &times), 0);
  ASSERT_EQ(chmod(source.c_str(), 0444), 0);
  // tmpfs, where there is one: another file system than the test's folders on disk.
  const std::string elsewhere = "/dev/shm/halcyra-import-" + std::to_string(getpid()) + ".jpg";
  struct stat here = {}, there = {};
  ASSERT_EQ(stat(library.c_str(), &here), 0);
  const bool other_system = stat("/dev/shm", &there) == 0 && there.st_dev != here.st_dev &&
                            Gio::File::create_for_path(source)->copy(Gio::File::create_for_path(elsewhere),
                                                                     Gio::FILE_COPY_ALL_METADATA);
  std::vector<std::string> sources = {source};
  if (other_system) sources.push_back(elsewhere);
  for (const auto& from : sources) {
    SCOPED_TRACE(from);
    auto copy = LibraryFiles::duplicate(Gio::File::create_for_path(from), {}, false);
    ASSERT_TRUE(copy);
    struct stat st {};
    ASSERT_EQ(stat(copy->get_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    EXPECT_EQ(st.st_mtime, 1297000000);
    EXPECT_EQ(md5_file(copy), md5_file(Gio::File::create_for_path(source)));
  }
  if (other_system) g_unlink(elsewhere.c_str());
}

// A copy that fails part way, or after writing every byte, leaves nothing at the destination, raises
// its error and still lets the destination leave the blacklist.
TEST_F(Files, AFailedCopyRaisesItsErrorAndLeavesNoFileBehind) {
  const std::string source = jpeg("in/IMG_0003.JPG", "2014:03:05 10:00:00");
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "every byte written" : "part written");
    Glib::RefPtr<Gio::File> written;
    LibraryFiles::internal_set_copy([&](const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dest) {
      written = dest;
      if (whole)
        src->copy(dest, Gio::FILE_COPY_OVERWRITE);
      else
        std::ofstream(dest->get_path(), std::ios::binary) << "partial";
      throw Gio::Error(Gio::Error::NO_SPACE, "No space left on device");
    });
    try {
      LibraryFiles::duplicate(file("in/IMG_0003.JPG"), {}, true);
      ADD_FAILURE() << "the failed copy was answered as a copy";
    } catch (const Gio::Error& error) {
      EXPECT_EQ(error.code(), Gio::Error::NO_SPACE);
    }
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->query_exists());
    clock->advance(LibraryMonitor::UNBLACKLIST_DELAY_MSEC + 1000);
    EXPECT_FALSE(LibraryMonitor::is_blacklisted(written));
  }
}

}  // namespace
