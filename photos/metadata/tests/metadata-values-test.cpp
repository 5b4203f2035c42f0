/*
 * Checks how date texts and rationals are turned into values and back, without opening any image.
 * The expected timestamps hold only in the Paris time zone, so the date tests share a fixture that
 * sets the zone before each of them. The rational test needs no zone and stands outside the
 * fixture.
 */
#include <gtest/gtest.h>

#include "photos/metadata/metadata-date-time.h"
#include "photos/metadata/metadata-rational.h"
#include "test-files.h"

namespace {

// In Paris, two hours ahead of UTC in May, this instant reads 12:34:56, the time used in the EXIF
// texts below.
constexpr int64_t MAY_14_2010_10_34_56_UTC = 1273833296;
constexpr int64_t FEBRUARY_3_2016_MIDNIGHT_IN_PARIS = 1454454000;

class MetadataValues : public ::testing::Test {
 protected:
  void SetUp() override { MetadataTest::use_time_zone(); }
};

TEST_F(MetadataValues, ExifTextsAreLocalTimeWhateverTheirZone) {
  struct Case {
    const char* text;
    bool accepted;
    int64_t timestamp;
  } cases[] = {
      {"2010:05:14 12:34:56", true, MAY_14_2010_10_34_56_UTC},
      {"2010-05-14T12:34:56+02:00", true, MAY_14_2010_10_34_56_UTC},
      {"2010-05-14T12:34:56-07:00", true, MAY_14_2010_10_34_56_UTC},  // the zone is ignored
      {"20100514123456", true, MAY_14_2010_10_34_56_UTC},
      {"  2010:05:14   12:34:56", true, MAY_14_2010_10_34_56_UTC},
      {"2010:05:00 10:00:00", true, 1272614400},  // day 0 is the last of April
      {"1901:01:01 00:00:00", true, -2177453361},
      {"1900:01:01 00:00:00", false, 0},
      {"2010:00:10 10:00:00", false, 0},
      {"2010:05:14 -1:00:00", false, 0},
      {"2010:05:14", false, 0},
      {"", false, 0},
      {"    :  :     :  :  ", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the rejected texts also prove that a failed parse sets
    // the timestamp to 0 instead of leaving it alone. Among the accepted ones, midnight of 1
    // January 1901 lies 561 seconds before midnight UTC, because Paris then kept local mean time,
    // 9 minutes 21 seconds ahead.
    int64_t timestamp = -5;
    EXPECT_EQ(MetadataDateTime::from_exif_date_time(c.text, timestamp), c.accepted) << c.text;
    EXPECT_EQ(timestamp, c.timestamp) << c.text;
  }
  int64_t far_future = 0;  // over-long digits saturate instead of overflowing
  EXPECT_TRUE(MetadataDateTime::from_exif_date_time("99999999999999999999:05:14 12:34:56", far_future));
  EXPECT_GT(far_future, MAY_14_2010_10_34_56_UTC);
  // Reading and writing must use the same zone rules for a text to come back unchanged. The last
  // one falls on the morning summer time begins, just after the skipped hour from 02:00 to 03:00.
  for (const char* text : {"2010:05:14 12:34:56", "1999:12:31 23:59:59", "2026:03:29 03:30:00"}) {
    MetadataDateTime date = MetadataDateTime::from_exif(text);
    EXPECT_EQ(date.get_exif_label(), text);
    EXPECT_EQ(date.to_string(), text);
  }
  try {
    MetadataDateTime::from_exif("2010:05");
    ADD_FAILURE() << "an incomplete date was read";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(MetadataDateTimeError::domain().matches(error, MetadataDateTimeError::INVALID_FORMAT));
    EXPECT_EQ(error.what(), "2010:05 is not EXIF format date/time");
  }
}

TEST_F(MetadataValues, XmpTextsKeepTheirZoneAndDropSubSeconds) {
  struct Case {
    const char* text;
    int64_t timestamp;
  } cases[] = {
      {"2010-05-14T10:34:56Z", MAY_14_2010_10_34_56_UTC},
      {"2010-05-14T12:34:56+02:00", MAY_14_2010_10_34_56_UTC},
      {"2010-05-14T03:34:56.750-07:00", MAY_14_2010_10_34_56_UTC},
      {"2010-05-14T12:34:56", MAY_14_2010_10_34_56_UTC},  // no zone: local time
      {"2010-05-14", MAY_14_2010_10_34_56_UTC - (12 * 3600 + 34 * 60 + 56)},  // a date: local midnight
      {"2016-02-03", FEBRUARY_3_2016_MIDNIGHT_IN_PARIS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MetadataDateTime::from_xmp(c.text).get_timestamp(), c.timestamp) << c.text;
  EXPECT_EQ(MetadataDateTime(MAY_14_2010_10_34_56_UTC).get_xmp_label(), "2010-05-14T10:34:56Z");
  MetadataDateTime date(MAY_14_2010_10_34_56_UTC);
  EXPECT_EQ(MetadataDateTime::from_xmp(date.get_xmp_label()), date);

  // XMP parsing is strict: EXIF punctuation, a one-digit day, month 13 and a trailing character
  // are each refused, and the message quotes the text as given.
  for (const char* text : {"2010:05:14 12:34:56", "yesterday", "", "2016-02-3", "2016-13-03", "2016-02-03x"}) {
    try {
      MetadataDateTime::from_xmp(text);
      ADD_FAILURE() << text;
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(MetadataDateTimeError::domain().matches(error, MetadataDateTimeError::INVALID_FORMAT));
      EXPECT_EQ(error.what(), std::string(text) + " is not XMP format date/time");
    }
  }
}

TEST_F(MetadataValues, IptcDatesAreNeverRead) {
  try {
    MetadataDateTime::from_iptc("20100514", "123456+0200");
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(MetadataDateTimeError::domain().matches(error, MetadataDateTimeError::UNSUPPORTED_FORMAT));
    EXPECT_EQ(error.what(), "IPTC date/time format not currently supported");
  }
}

TEST(MetadataRational, ValidityAndText) {
  struct Case {
    MetadataRational rational;
    bool valid;
    const char* text;
  } cases[] = {
      {{1000000, 1}, true, "1000000/1"}, {{1, 250}, true, "1/250"}, {{5, 0}, true, "5/0"},
      {{1000001, 1}, false, ""},         {{-1, 2}, false, ""},      {{1, -2}, false, ""},
  };
  // The largest accepted numerator is 1000000, and negative parts are refused. A zero denominator
  // counts as valid, so code that divides must test for it separately. An invalid rational prints
  // as an empty text.
  for (const Case& c : cases) {
    EXPECT_EQ(c.rational.is_valid(), c.valid) << c.text;
    EXPECT_EQ(c.rational.to_string(), c.text);
  }
}

}  // namespace
