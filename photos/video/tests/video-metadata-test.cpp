// Creation times read from the containers of real ffmpeg files and of hand-made QuickTime and AVI
// files, the bounded walks over broken ones, and the date texts of AVI chunks.
#include <giomm/error.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <ctime>

#include "photos/video/tests/video-fixture.h"
#include "photos/video/video-metadata.h"

namespace {

using namespace VideoTest;

// Expected values are built in the machine's own time zone, because AVI dates are read as local
// time. mktime finds local midnight and the clock time is added as plain seconds, 45296 for
// 12:34:56, so the dates used must have no change of UTC offset between midnight and that time.
int64_t local_time(int year, int month, int day, int hour, int min, int sec) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // A negative value lets mktime work out whether daylight saving applies on that day.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm)) + hour * 3600 + min * 60 + sec;
}

// Gives each test a folder of its own and turns bytes into a file that VideoMetadata can open. The
// helper read() folds the outcome into one number, so that the tables below can list a single
// expected value per row.
class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    dir = make_dir("containers");
  }
  Glib::RefPtr<Gio::File> file(const std::string& name, const std::string& bytes) {
    return Gio::File::create_for_path(write_file(dir + "/" + name, bytes));
  }
  // The creation time VideoMetadata reads, or -1 when it refuses the file.
  int64_t read(const std::string& bytes) {
    VideoMetadata metadata;
    try {
      // The same name is overwritten for every row and has no extension, so the layout has to be
      // told from the bytes.
      metadata.read_from_file(file("clip", bytes));
    } catch (const Gio::Error& error) {
      // A refusal has to carry this code; an error of another kind is not caught here and fails
      // the test.
      EXPECT_EQ(error.code(), Gio::Error::NOT_SUPPORTED);
      return -1;
    }
    EXPECT_FALSE(metadata.get_title());
    EXPECT_FALSE(metadata.get_comment());
    // -2 means the file was accepted but no date object was set. No row expects it, which keeps
    // that case apart from 0, a date object that holds no time.
    return metadata.get_creation_date_time() ? metadata.get_creation_date_time()->get_timestamp() : -2;
  }
  std::string dir;
};

TEST_F(Containers, FfmpegFilesGiveTheirCreationTimeWhereTheLayoutCarriesOne) {
  for (const char* name : {"clip.mp4", "clip.mov"}) {
    SCOPED_TRACE(name);
    VideoMetadata metadata;
    metadata.read_from_file(Gio::File::create_for_path(make_clip(dir, name)));
    ASSERT_TRUE(metadata.get_creation_date_time());
    // 1517155200 is 2018-01-28T16:00:00Z, the creation_time that make_clip hands to ffmpeg by
    // default.
    EXPECT_EQ(metadata.get_creation_date_time()->get_timestamp(), 1517155200);
  }
  // ffmpeg writes no date chunk into an AVI: it is read as AVI, without a date.
  VideoMetadata avi;
  avi.read_from_file(Gio::File::create_for_path(make_clip(dir, "clip.avi")));
  EXPECT_EQ(avi.get_creation_date_time()->get_timestamp(), 0);
  // Matroska is neither layout.
  std::string mkv = make_clip(dir, "clip.mkv");
  // Declared outside the try block so that it can be checked after the refusal: a refused file
  // must leave no date behind.
  VideoMetadata other;
  try {
    other.read_from_file(Gio::File::create_for_path(mkv));
    ADD_FAILURE() << "Matroska read as a known layout";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::NOT_SUPPORTED);
    EXPECT_EQ(error.what(), "File " + mkv + " is not a supported video format");
  }
  EXPECT_FALSE(other.get_creation_date_time());
}

TEST_F(Containers, QuickTimeMovieHeaders) {
  // 1u << 24 puts a 1 in the first byte, the version, and leaves the three flag bytes 0. The
  // creation time that follows then takes eight bytes instead of four.
  const std::string v1_header = atom("mvhd", be32(1u << 24) + be64(3'600'000'000ull) + std::string(20, '\0'));
  // Header times count from 1904, which is 2082844800 seconds before 1970, so 3600000000 becomes
  // 1517155200. A smaller value such as 1400000000 would turn negative and is taken as it stands.
  // An 8-byte child such as an empty "free" ends the walk inside moov, while a 10-byte "udta" is
  // stepped over.
  struct Case {
    const char* what;
    std::string bytes;
    // 0 stands for a recognised QuickTime file without a usable date; a refused file would give
    // -1.
    int64_t expected;
  } cases[] = {
      {"after 1970 on the 1904 scale", ftyp() + atom("moov", mvhd(3'600'000'000u)), 1517155200},
      {"below the 1904-to-1970 difference", ftyp() + atom("moov", mvhd(1'400'000'000u)), 1400000000},
      {"zero", ftyp() + atom("moov", mvhd(0)), 0},
      {"a moov first, no ftyp", atom("moov", atom("trak", "") + mvhd(3'600'000'000u)), 0},
      {"moov first, mvhd after another child", atom("moov", atom("udta", "xy") + mvhd(3'600'000'000u)),
       1517155200},
      {"64-bit times of a version-1 header", ftyp() + atom("moov", v1_header), 1517155200},
      {"an empty first child hides the header",
       ftyp() + atom("moov", atom("free", "") + mvhd(3'600'000'000u)), 0},
      {"only the first moov", ftyp() + atom("moov", atom("udta", "ab")) + atom("moov", mvhd(3'600'000'000u)),
       0},
      {"ftyp alone", ftyp(), 0},
      {"an atom of size 0 before moov", ftyp() + be32(0) + "free" + atom("moov", mvhd(3'600'000'000u)), 0},
      {"a header cut short", ftyp() + atom("moov", atom("mvhd", be32(0))), 0},
      {"an extended size", ftyp() + be32(1) + "moov" + be64(16 + 108) + mvhd(3'600'000'000u), 1517155200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.bytes), c.expected);
  }
}

// What comes before the damage decides the outcome. Once an ftyp or moov has been met the file
// counts as QuickTime and yields 0, while damage ahead of both gets it refused with -1.
TEST_F(Containers, BrokenAtomsEndTheReadWithoutADate) {
  struct Case {
    const char* what;
    // In the rows with a bad name the size of 16 matches the bytes present, 4 + 4 + 8, so the name
    // alone is what gets them refused.
    std::string bytes;
    int64_t expected;  // -1: not QuickTime (nor AVI)
  } cases[] = {
      // Sizes smaller than the header would make the remaining count negative.
      {"a child of size 4", ftyp() + atom("moov", be32(4) + "mvhd" + mvhd(3'600'000'000u)), 0},
      {"an extended size below 16", ftyp() + atom("moov", be32(1) + "mvhd" + be64(9) + mvhd(3'600'000'000u)),
       0},
      {"a top-level atom of size 3 before moov", be32(3) + "wide" + atom("moov", mvhd(1)), -1},
      {"a child that claims more than its parent",
       ftyp() + atom("moov", be32(4000) + "udta" + mvhd(3'600'000'000u)), 0},
      {"a name with a control byte", be32(16) + std::string("mo\x01v", 4) + std::string(8, 'x'), -1},
      {"a name with a zero byte", be32(16) + std::string("mo\0v", 4) + std::string(8, 'x'), -1},
      {"a size-0 atom before moov", atom("wide", "") + be32(0) + "free" + atom("moov", mvhd(1)), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.bytes), c.expected);
  }
}

TEST_F(Containers, AviDateChunks) {
  // A chunk without a date placed ahead of IDIT, so that the walk has to step over it.
  const std::string header = chunk("avih", std::string(56, '\0'));
  // In the nctg rows an entry is a 16-bit tag, a 16-bit length and the data, with no padding: tag
  // 1 with "abc" takes 7 bytes and the next tag follows at once. In the row with tag 19, the
  // second 19 is the length of the date text. Chunks do pad, so "odd" fills four bytes and the
  // walk has to skip the extra one to find the list after it.
  struct Case {
    const char* what;
    std::string body;
    int64_t expected;
  } cases[] = {
      {"IDIT in text form",
       list("hdrl", header + chunk("IDIT", std::string("Sun May 23 12:34:56 2010\n\0", 26))),
       local_time(2010, 5, 23, 12, 34, 56)},
      {"IDIT with the month in capitals", list("hdrl", chunk("IDIT", "Sun MAY 23 12:34:56 2010")),
       local_time(2010, 5, 23, 12, 34, 56)},
      {"IDIT with an unknown month", list("hdrl", chunk("IDIT", "Sun Foo 23 12:34:56 2010")), 0},
      {"IDIT numeric without seconds", list("hdrl", chunk("IDIT", "2010:05:23 12:34")),
       local_time(2010, 5, 23, 12, 34, 0)},
      {"IDIT with the date alone", list("hdrl", chunk("IDIT", "2010:05:23")), 0},
      {"IDIT at the top level", chunk("IDIT", "2010/05/23 01:02:03"), local_time(2010, 5, 23, 1, 2, 3)},
      {"IDIT two lists deep after an odd chunk",
       list("hdrl",
            chunk("JUNK", "odd") + list("strl", chunk("strh", "x") + chunk("IDIT", "2011:01:02 03:04:05"))),
       local_time(2011, 1, 2, 3, 4, 5)},
      {"nctg tag 19",
       list("ncdt", chunk("nctg", le16(1) + le16(3) + "abc" + le16(0x13) + le16(19) + "2010:05:23 12:34:56")),
       local_time(2010, 5, 23, 12, 34, 56)},
      {"nctg without tag 19 decides",
       list("ncdt", chunk("nctg", le16(1) + le16(3) + "abc")) + chunk("IDIT", "2010:05:23 12:34:56"), 0},
      {"strd", list("strl", chunk("strd", std::string(106, '\0') + "AVIF\1x 2010:05:23 12:34:56\0")),
       local_time(2010, 5, 23, 12, 34, 56)},
      {"strd with a long text",
       list("strl", chunk("strd", std::string(106, '\0') + std::string(120, 'a') + "2010:05:23 12:34:56")),
       0},
      {"a size-0 chunk ends the top level", chunk("JUNK", "") + chunk("IDIT", "2010:05:23 12:34:56"), 0},
      {"a size-0 chunk ends only its list",
       list("hdrl", chunk("JUNK", "") + chunk("IDIT", "1999:01:01 00:00:00")) +
           chunk("IDIT", "2010:05:23 12:34:56"),
       local_time(2010, 5, 23, 12, 34, 56)},
      {"no date chunk", list("hdrl", header), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows hold only the body; riff() adds the outer header with the AVI form.
    EXPECT_EQ(read(riff(c.body)), c.expected);
  }
  // A sound file is RIFF of another form.
  EXPECT_EQ(read(riff(chunk("fmt ", std::string(16, '\0')), "WAVE")), -1);
}

TEST_F(Containers, DeeplyNestedListsAreBounded) {
  std::string nested = chunk("IDIT", "2010:05:23 12:34:56");
  // Wraps from the inside out. With one list fewer than MAX_DEPTH the date must still be found, so
  // a change in how levels are counted shows up here.
  for (int i = 0; i < AVIMetadataLoader::MAX_DEPTH - 1; ++i) nested = list("strl", nested);
  EXPECT_EQ(read(riff(nested)), local_time(2010, 5, 23, 12, 34, 56));

  // Twenty thousand list headers, each claiming the rest of the file: refused, not recursed into.
  std::string deep;
  // The headers come to 240000 bytes in all, far less than the size each of them claims.
  for (int i = 0; i < 20000; ++i) deep += "LIST" + le32(0x7fffffff) + "strl";
  deep += chunk("IDIT", "2010:05:23 12:34:56");
  // 0 and not -1: the file is still taken as AVI, and the date at its end is not reached.
  EXPECT_EQ(read(riff(deep)), 0);
}

// Calls the parser directly, without a container. Separators may vary and month names ignore case,
// and a trailing Z does not make the time UTC. Impossible dates give 0 instead of rolling over, as
// mktime would do by turning 30 February 2010 into 2 March. A time before 1970 gives 0 as well.
TEST(AviDates, ParseDate) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"  2010:05:23 12:34:56\n", local_time(2010, 5, 23, 12, 34, 56)},
      {"2010-05-23T12:34:56Z", local_time(2010, 5, 23, 12, 34, 56)},
      {"Sun May 23 12:34:56 2010", local_time(2010, 5, 23, 12, 34, 56)},
      {"Mon dec 31 23:59:59 2012", local_time(2012, 12, 31, 23, 59, 59)},
      {"Sun May 23 12:34 2010", 0},
      {"2010:13:01 00:00:00", 0},
      {"2010:02:30 00:00:00", 0},
      {"2010:00:10 00:00:00", 0},
      {"1960:01:01 00:00:00", 0},
      {"", 0},
      {"   ", 0},
      {"garbage", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(int64_t(AVIMetadataLoader::parse_date(c.text)), c.expected);
  }
}

}  // namespace
