#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "photos/metadata/photo-metadata.h"
#include "test-files.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using MetadataTest::exiftool_read;
using MetadataTest::exiv2_read;
using MetadataTest::make_image;
using Strings = std::vector<std::string>;

std::string pixels_of(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  EXPECT_NE(pixbuf, nullptr) << (error ? error->message : "");
  if (!pixbuf) {
    g_clear_error(&error);
    return {};
  }
  std::string bytes(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf)),
                    gdk_pixbuf_get_byte_length(pixbuf));
  g_object_unref(pixbuf);
  return bytes;
}

// Everything in the folder, so a test can see that no temporary file was left behind.
Strings folder_entries(const std::string& dir) {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class WriteBack : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Gio::init();
    dir_ = Halcyra::Test::make_temp_subdir("photos");
  }
  std::string dir_;
};

TEST_P(WriteBack, OutsideReadersSeeWhatWasWritten) {
  std::string path = make_image(GetParam());
  MetadataTest::exiftool_write(path, {"-EXIF:Make=Halcam", "-XMP-lr:HierarchicalSubject=Old|Path"});
  std::string moved = dir_ + "/photo." + GetParam();
  std::filesystem::rename(path, moved);
  path = moved;
  std::string pixels = pixels_of(path);

  const std::string title = "Sunset over the Seine";
  const std::string comment = "Taken from the bridge";
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  metadata->set_keywords(Strings{"/Places/Paris", "cat"}, PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->set_rating(Rating::FOUR);
  metadata->set_title(title, PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->set_comment(comment);
  metadata->write_to_file(Gio::File::create_for_path(path));

  EXPECT_EQ(exiftool_read(path, "-XMP-dc:Subject"), "Paris|Places|cat");
  EXPECT_EQ(exiftool_read(path, "-IPTC:Keywords"), "Paris|Places|cat");
  // The file's own hierarchy field is kept up to date; no other is added to it.
  EXPECT_EQ(exiftool_read(path, "-XMP-digiKam:TagsList"), "");
  EXPECT_EQ(exiftool_read(path, "-XMP-microsoft:LastKeywordXMP"), "");
  EXPECT_EQ(exiftool_read(path, "-XMP-lr:HierarchicalSubject"), "Places|Paris|cat");
  EXPECT_EQ(exiftool_read(path, "-XMP-xmp:Rating"), "4");
  EXPECT_EQ(exiftool_read(path, "-EXIF:Rating"), "4");
  EXPECT_EQ(exiftool_read(path, "-EXIF:RatingPercent"), "75");
  for (const char* tag :
       {"-IPTC:Caption-Abstract", "-XMP-dc:Title", "-IPTC:Headline", "-XMP-photoshop:Headline"})
    EXPECT_EQ(exiftool_read(path, tag), title) << tag;
  EXPECT_EQ(exiftool_read(path, "-EXIF:UserComment"), comment);
  EXPECT_EQ(exiftool_read(path, "-EXIF:Make"), "Halcam");

  EXPECT_EQ(exiv2_read(path, "Xmp.xmp.Rating"), "4");
  EXPECT_EQ(exiv2_read(path, "Exif.Image.RatingPercent"), "75");
  EXPECT_EQ(exiv2_read(path, "Xmp.lr.hierarchicalSubject"), "Places|Paris, cat");
  EXPECT_EQ(exiv2_read(path, "Iptc.Application2.Caption"), title);

  EXPECT_EQ(pixels_of(path), pixels);
  EXPECT_EQ(folder_entries(dir_), Strings{std::string("photo.") + GetParam()});

  auto again = PhotoMetadata::create();
  again->read_from_file(Gio::File::create_for_path(path));
  EXPECT_EQ(again->get_keywords(), (Strings{"Paris", "Places", "cat"}));
  EXPECT_EQ(again->get_hierarchical_keywords(), (Strings{"/Places/Paris", "/cat"}));
  EXPECT_EQ(again->get_rating(), Rating::FOUR);
  EXPECT_EQ(again->get_title(), title);
  EXPECT_EQ(again->get_comment(), comment);
}

// The hierarchy written into a file that had none names the MicrosoftPhoto namespace by its standard
// URI, which other readers take without a word, and the file stays sound for them.
TEST_P(WriteBack, TheMicrosoftNamespaceIsWrittenWithItsStandardUri) {
  const std::string path = dir_ + "/photo." + GetParam();
  std::filesystem::rename(make_image(GetParam()), path);
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  metadata->set_keywords(Strings{"/Places/Paris"}, PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-XMP-microsoft:LastKeywordXMP"), "Places/Paris");
  const std::string warnings = Halcyra::Test::run_checked({"exiftool", "-validate", "-warning", "-a", path});
  EXPECT_EQ(warnings.find("URI"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("CRC"), std::string::npos) << warnings;
  EXPECT_FALSE(pixels_of(path).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteBack, ::testing::Values("jpg", "png", "tif"));

// Every tag of a file as exiftool reads it, one "group:name: value" a line, but for the tags that a
// write owns (the file's own facts, the software and dates it stamps, the rating asked for).
std::set<std::string> tags_not_owned(const std::string& path) {
  const std::string all = Halcyra::Test::run_checked({"exiftool", "-a", "-G1", "-s", "-x", "System:all", "-x",
                                                      "File:all", "-x", "ExifTool:all", "-x", "Composite:all", path});
  std::set<std::string> lines;
  std::istringstream in(all);
  static const std::set<std::string> owned = {"Rating",       "RatingPercent",     "Urgency",
                                              "Software",     "ModifyDate",        "MetadataDate",
                                              "XMPToolkit",   "CurrentIPTCDigest", "CodedCharacterSet",
                                              "CreatorTool", "ExifByteOrder"};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line.substr(line.find(']') + 1));
    std::string name;
    fields >> name;
    if (!owned.count(name)) lines.insert(line);
  }
  return lines;
}

// The keyword fields another program wrote stay as it wrote them, hierarchy and all: a rating alone
// changes none of them, and a new tag is added to each of them and changes nothing else.
TEST_F(WriteBack, AnotherProgramsKeywordsAreChangedOnlyByANewTag) {
  const std::string path = dir_ + "/photo.jpg";
  std::filesystem::rename(make_image("jpg"), path);
  MetadataTest::exiftool_write(path, {"-XMP-lr:HierarchicalSubject=Places|France|Paris",
                                      "-XMP-lr:HierarchicalSubject=Animals|Dog", "-XMP-dc:Subject=Dog",
                                      "-XMP-dc:Subject=Paris", "-IPTC:Keywords=Dog", "-IPTC:Keywords=Paris"});
  const std::set<std::string> before = tags_not_owned(path);
  // As the library hands a photo's tags over: each path with the paths above it.
  Strings tags{"/Animals", "/Animals/Dog", "/Places", "/Places/France", "/Places/France/Paris"};
  auto rated = PhotoMetadata::create();
  rated->read_from_file(Gio::File::create_for_path(path));
  rated->set_keywords(tags, PhotoMetadataSetOption::ALL_DOMAINS);
  rated->set_rating(Rating::FOUR);
  rated->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-XMP-xmp:Rating"), "4");
  EXPECT_EQ(tags_not_owned(path), before);

  tags.push_back("Holiday");
  auto tagged = PhotoMetadata::create();
  tagged->read_from_file(Gio::File::create_for_path(path));
  tagged->set_keywords(tags, PhotoMetadataSetOption::ALL_DOMAINS);
  tagged->set_rating(Rating::FOUR);
  tagged->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-XMP-dc:Subject"), "Dog|Paris|Holiday");
  EXPECT_EQ(exiftool_read(path, "-IPTC:Keywords"), "Dog|Paris|Holiday");
  EXPECT_EQ(exiftool_read(path, "-XMP-lr:HierarchicalSubject"), "Places|France|Paris|Animals|Dog|Holiday");
  std::set<std::string> changed;
  const std::set<std::string> after = tags_not_owned(path);
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::inserter(changed, changed.end()));
  for (const std::string& line : changed)
    EXPECT_TRUE(line.find("Subject") != std::string::npos || line.find("Keywords") != std::string::npos) << line;
}

TEST_F(WriteBack, ARejectedPhotoStaysRejectedInEveryTag) {
  std::string path = dir_ + "/rejected.jpg";
  std::filesystem::rename(make_image("jpg"), path);
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  metadata->set_rating(Rating::REJECTED);
  metadata->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-XMP-xmp:Rating"), "-1");
  // The EXIF tags are unsigned: -1 in them would read as 65535, five stars.
  EXPECT_EQ(exiftool_read(path, "-EXIF:Rating"), "");
  EXPECT_EQ(exiftool_read(path, "-EXIF:RatingPercent"), "");
  auto again = PhotoMetadata::create();
  again->read_from_file(Gio::File::create_for_path(path));
  EXPECT_EQ(again->get_rating(), Rating::REJECTED);

  // A five-star photo rejected later loses its EXIF stars too.
  metadata->set_rating(Rating::FIVE);
  metadata->set_rating(Rating::REJECTED);
  metadata->remove_tag("Xmp.xmp.Rating");
  EXPECT_EQ(metadata->get_rating(), Rating::UNRATED);
}

TEST_F(WriteBack, FailuresLeaveTheFileAsItWas) {
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(make_image("jpg")));
  metadata->set_keywords(Strings{"cat"}, PhotoMetadataSetOption::ALL_DOMAINS);

  std::string text = dir_ + "/notes.txt";
  MetadataTest::write_bytes(text, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
  std::vector<uint8_t> before = MetadataTest::read_bytes(text);
  try {
    metadata->write_to_file(Gio::File::create_for_path(text));
    ADD_FAILURE() << "metadata written into a text file";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(error.what().raw().starts_with("Cannot write metadata to " + text)) << error.what();
    EXPECT_EQ(error.what().raw().find("/.notes.txt."), std::string::npos) << error.what();
  }
  EXPECT_EQ(MetadataTest::read_bytes(text), before);
  EXPECT_THROW(metadata->write_to_file(Gio::File::create_for_path(dir_ + "/missing.jpg")), Glib::Error);
  EXPECT_EQ(folder_entries(dir_), Strings{"notes.txt"});
}

// Root writing another user's photo leaves it theirs, with its mode: the write goes to a new file
// renamed over the photo, which would otherwise be root's.
TEST_F(WriteBack, AnotherUsersPhotoKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr uid_t kNobody = 65534;
  std::string path = dir_ + "/theirs.jpg";
  std::filesystem::copy_file(make_image("jpg"), path);
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(g_chmod(path.c_str(), 0640), 0);
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  metadata->set_keywords(Strings{"cat"}, PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-XMP-dc:Subject"), "cat");
  struct stat st {};
  ASSERT_EQ(g_stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, gid_t(kNobody));
  EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

TEST_F(WriteBack, AReadOnlyFileIsRefused) {
  std::string source = make_image("jpg", "source");
  std::string path = dir_ + "/locked.jpg";
  std::filesystem::copy_file(make_image("jpg"), path);
  ASSERT_EQ(g_chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(g_chmod(dir_.c_str(), 0777), 0);  // the folder would allow a replacement
  std::vector<uint8_t> before = MetadataTest::read_bytes(path);

  // Root may write any file, so the writer runs as an unprivileged user when the test is root.
  std::vector<std::string> argv = {WRITE_HELPER, source, path};
  if (geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  Halcyra::Test::CommandResult result = Halcyra::Test::run_command(argv);
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("Cannot write metadata to " + path + ": Permission denied"), std::string::npos)
      << result.err;
  EXPECT_EQ(MetadataTest::read_bytes(path), before);
  EXPECT_EQ(folder_entries(dir_), Strings{"locked.jpg"});
}

// The writer killed at each step of a write (strace stops it at the chosen system call) leaves
// either the photo as it was or the photo with its new metadata, never a mix.
TEST_F(WriteBack, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
  std::string source = make_image("jpg", "source");
  MetadataTest::exiftool_write(source, {"-EXIF:Make=Halcam", "-XMP-dc:Title=Kept"});
  struct Case {
    const char* inject;  // the call that is never made: the process dies on entering it
    bool rewritten;
  } cases[] = {
      {"fchmod", false},  // the copy is made, the new metadata not yet saved into it
      {"fsync", false},   // saved into the copy, not yet on disk
      {"rename", false},  // on disk, not yet in place
      {"exit_group", true},
  };
  for (const Case& c : cases) {
    std::string path = dir_ + "/photo.jpg";
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    std::vector<uint8_t> before = MetadataTest::read_bytes(path);
    std::string call = std::string(c.inject).substr(0, std::string(c.inject).find(':'));
    Halcyra::Test::CommandResult result = Halcyra::Test::run_command(
        {"strace", "-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
         std::string("inject=") + c.inject + ":signal=KILL", WRITE_HELPER, source, path});
    EXPECT_NE(result.exit_status, 0) << c.inject << " did not stop the writer";
    if (c.rewritten) {
      EXPECT_EQ(exiftool_read(path, "-XMP-dc:Subject"), "Paris|Places|cat") << c.inject;
      EXPECT_EQ(exiftool_read(path, "-XMP-dc:Title"), "Kept") << c.inject;
    } else {
      EXPECT_EQ(MetadataTest::read_bytes(path), before) << c.inject;
    }
    for (const std::string& name : folder_entries(dir_))
      if (name != "photo.jpg") std::filesystem::remove(dir_ + "/" + name);  // a dead writer's copy
  }
}

// IPTC without a character-set marker is Latin-1 to every other program: such texts are read, and
// kept when the block is written again.
TEST_F(WriteBack, LatinOneIptcTextsAreReadAndKept) {
  std::string path = dir_ + "/latin.jpg";
  std::filesystem::rename(make_image("jpg"), path);
  MetadataTest::exiftool_write(
      path, {"-charset", "iptc=Latin", "-IPTC:Keywords=Café", "-IPTC:Caption-Abstract=Crème brûlée"});
  ASSERT_EQ(MetadataTest::exiftool_read(path, "-IPTC:CodedCharacterSet"), "");
  ASSERT_TRUE(MetadataTest::contains(MetadataTest::read_bytes(path), {'C', 'a', 'f', 0xE9}));

  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  EXPECT_EQ(metadata->get_title(), "Crème brûlée");
  EXPECT_EQ(metadata->get_keywords(), Strings{"Café"});
  EXPECT_EQ(metadata->get_string_multiple("Iptc.Application2.Keywords"), Strings{"Café"});

  metadata->set_string_multiple("Iptc.Application2.Keywords", {"Café", "new"});
  metadata->write_to_file(Gio::File::create_for_path(path));
  EXPECT_EQ(exiftool_read(path, "-IPTC:Keywords"), "Café|new");
  EXPECT_EQ(exiftool_read(path, "-IPTC:Caption-Abstract"), "Crème brûlée");
  auto again = PhotoMetadata::create();
  again->read_from_file(Gio::File::create_for_path(path));
  EXPECT_EQ(again->get_title(), "Crème brûlée");
  EXPECT_EQ(again->get_string_multiple("Iptc.Application2.Keywords"), (Strings{"Café", "new"}));
}

// Texts outside ASCII go out as UTF-8 under IPTC's UTF-8 marker, so other programs read them right;
// a block of plain ASCII is written as before, without a marker.
TEST_F(WriteBack, IptcTextsBeyondAsciiCarryTheUtf8Marker) {
  struct Case {
    const char* title;
    const char* marker;  // as exiftool names it
  } cases[] = {{"Zürich", "UTF8"}, {"Zurich", ""}, {"東京 €", "UTF8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string path = dir_ + "/city.jpg";
    std::filesystem::copy_file(make_image("jpg"), path, std::filesystem::copy_options::overwrite_existing);
    auto metadata = PhotoMetadata::create();
    metadata->read_from_file(Gio::File::create_for_path(path));
    metadata->set_title(std::string(c.title), PhotoMetadataSetOption::ALL_DOMAINS);
    metadata->write_to_file(Gio::File::create_for_path(path));
    EXPECT_EQ(exiftool_read(path, "-IPTC:Caption-Abstract"), c.title);
    EXPECT_EQ(exiftool_read(path, "-IPTC:Headline"), c.title);
    EXPECT_EQ(exiftool_read(path, "-IPTC:CodedCharacterSet"), c.marker);
    EXPECT_EQ(exiv2_read(path, "Iptc.Application2.Caption"), c.title);
    auto again = PhotoMetadata::create();
    again->read_from_file(Gio::File::create_for_path(path));
    EXPECT_EQ(again->get_title(), c.title);
  }
}

// A photo reached through a symbolic link is written where it lies; the link stays a link.
TEST_F(WriteBack, AWriteThroughALinkChangesThePhotoItNames) {
  std::string album = Halcyra::Test::make_temp_subdir("album");
  std::string photo = album + "/photo.jpg";
  std::filesystem::rename(make_image("jpg"), photo);
  std::string link = dir_ + "/link.jpg";
  std::filesystem::create_symlink(std::filesystem::relative(photo, dir_), link);
  std::string chained = dir_ + "/chained.jpg";
  std::filesystem::create_symlink("link.jpg", chained);

  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(chained));
  metadata->set_title(std::string("Through the link"), PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->write_to_file(Gio::File::create_for_path(chained));

  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(chained));
  EXPECT_EQ(std::filesystem::read_symlink(chained), "link.jpg");
  EXPECT_EQ(exiftool_read(photo, "-IPTC:Caption-Abstract"), "Through the link");
  EXPECT_EQ(folder_entries(dir_), (Strings{"chained.jpg", "link.jpg"}));
  EXPECT_EQ(folder_entries(album), Strings{"photo.jpg"});

  // A dangling link is refused and left as it is.
  std::filesystem::remove(photo);
  EXPECT_THROW(metadata->write_to_file(Gio::File::create_for_path(link)), Glib::FileError);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(folder_entries(album).empty());
}

// Writes killed half-way leave their copy beside the photo; the next write of the photo removes them,
// but not the copy of a write still running (it holds a lock on it), nor a hidden file of the user's
// whose name only looks like a copy.
TEST_F(WriteBack, CopiesOfKilledWritesAreRemoved) {
  std::string source = make_image("jpg", "source");
  std::string path = dir_ + "/photo.jpg";
  std::filesystem::copy_file(source, path);
  for (int i = 0; i < 40; ++i) {
    Halcyra::Test::CommandResult result =
        Halcyra::Test::run_command({"strace", "-f", "-o", "/dev/null", "-e", "trace=rename", "-e",
                                    "inject=rename:signal=KILL", WRITE_HELPER, source, path});
    ASSERT_NE(result.exit_status, 0) << "the writer was not stopped";
    ASSERT_LE(folder_entries(dir_).size(), 2u) << "after " << i + 1 << " killed writes";
  }
  ASSERT_EQ(folder_entries(dir_).size(), 2u) << "the last killed write left its copy";

  std::string running = dir_ + "/.photo.jpg.halcyra-metadata-Runnin";
  std::string other = dir_ + "/.photo.jpeg.halcyra-metadata-Ab12Cd";  // another photo's copy
  std::string users = dir_ + "/.photo.jpg.Ab12Cd";
  MetadataTest::write_bytes(running, {1, 2, 3});
  MetadataTest::write_bytes(other, {1, 2, 3});
  MetadataTest::write_bytes(users, {1, 2, 3});
  int held = open(running.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  metadata->set_title(std::string("Written"), PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->write_to_file(Gio::File::create_for_path(path));
  close(held);
  EXPECT_EQ(folder_entries(dir_), (Strings{".photo.jpeg.halcyra-metadata-Ab12Cd", ".photo.jpg.Ab12Cd",
                                           ".photo.jpg.halcyra-metadata-Runnin", "photo.jpg"}));
  EXPECT_EQ(exiftool_read(path, "-IPTC:Caption-Abstract"), "Written");
}

}  // namespace
