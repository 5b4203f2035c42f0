// The library's tables on a real file: photos with their duplicates and edits, events, tags,
// tombstones and videos, written through the tables and read back (some checked with sqlite3).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "photos/db/event-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"
#include "photos/db/tests/sqlite-test-support.h"
#include "photos/db/tombstone-table.h"
#include "photos/db/video-table.h"
#include "photos/util/time-utilities.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

// Works on the file while the test's own connection is open. It sees what the tables have written,
// and the tables read what it writes, including values they would not store themselves.
std::string sqlite3(const std::string& path, const std::string& sql) {
  return Halcyra::Test::run_checked({"sqlite3", path, sql});
}

// The tables are used here without Db and its version check: DatabaseTable opens the file directly
// and each table is asked for when a test needs it.
class Tables : public ::testing::Test {
 protected:
  // The order matters: the photo table can only be obtained once init has opened the file. It is
  // fetched anew for each test because TearDown closes the library it belongs to.
  void SetUp() override {
    path = Halcyra::Test::make_temp_subdir("library") + "/photo.db";
    DatabaseTable::init(path);
    photos = PhotoTable::get_instance();
  }
  void TearDown() override { DatabaseTable::terminate(); }

  // Fills nearly every field with a value of its own, so that two columns swapped in writing or
  // reading show up. The path, digests and format are parameters because the search for duplicates
  // goes by them. The current orientation is left unset on purpose, as add derives it from the
  // original one.
  PhotoRow photo(const std::string& filepath, std::optional<std::string> md5,
                 std::optional<std::string> thumb, PhotoFileFormat format = PhotoFileFormat::JFIF) {
    PhotoRow row;
    row.master.filepath = filepath;
    row.master.dim = Dimensions(4000, 3000);
    row.master.filesize = 2000000;
    row.master.timestamp = 1650000000;
    row.master.original_orientation = Orientation::RIGHT_TOP;
    row.master.file_format = format;
    row.exposure_time = 1640000000;
    row.import_id = ImportID(1660000000);
    row.md5 = std::move(md5);
    row.thumbnail_md5 = std::move(thumb);
    row.exif_md5 = "e1";
    row.title = "Harbour";
    row.comment = "at dawn";
    row.rating = Rating::FOUR;
    row.developer = RawDeveloper::EMBEDDED;
    return row;
  }

  std::string path;
  std::shared_ptr<PhotoTable> photos;
};

TEST_F(Tables, PhotosAreWrittenAndReadBack) {
  PhotoRow row = photo("/p/harbour.jpg", "aaa", "ttt");
  row.event_id = EventID(9);  // a new photo has no event, whatever the row says
  int64_t before = now_sec();
  PhotoID id = photos->add(row);
  ASSERT_TRUE(id.is_valid());
  // The row is changed as well as written: add puts in the new id, clears the event, copies the
  // original orientation and sets the creation time.
  EXPECT_EQ(row.photo_id, id);
  EXPECT_TRUE(row.event_id.is_invalid());
  EXPECT_EQ(row.orientation, Orientation::RIGHT_TOP);
  // The clock may move on to the next second during the call, so the time can be later than the
  // one taken before it.
  EXPECT_GE(row.time_created, before);

  std::optional<PhotoRow> read = photos->get_row(id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->master.filepath, "/p/harbour.jpg");
  EXPECT_EQ(read->master.dim, Dimensions(4000, 3000));
  EXPECT_EQ(read->master.filesize, 2000000);
  EXPECT_EQ(read->master.timestamp, 1650000000);
  EXPECT_EQ(read->master.original_orientation, Orientation::RIGHT_TOP);
  EXPECT_EQ(read->orientation, Orientation::RIGHT_TOP);
  EXPECT_EQ(read->exposure_time, 1640000000);
  EXPECT_EQ(read->import_id, ImportID(1660000000));
  EXPECT_TRUE(read->event_id.is_invalid());
  EXPECT_EQ(read->md5, "aaa");
  EXPECT_EQ(read->thumbnail_md5, "ttt");
  EXPECT_EQ(read->exif_md5, "e1");
  EXPECT_EQ(read->rating, Rating::FOUR);
  EXPECT_EQ(read->title, "Harbour");
  EXPECT_EQ(read->comment, "at dawn");
  EXPECT_EQ(read->developer, RawDeveloper::EMBEDDED);
  EXPECT_TRUE(read->editable_id.is_invalid());
  for (BackingPhotoID development : read->development_ids) EXPECT_TRUE(development.is_invalid());

  // A second row for the path: the invalid id and no change.
  PhotoRow twin = photo("/p/harbour.jpg", "bbb", std::nullopt);
  // The filename column is unique. The conflict is reported through the returned id and not as an
  // exception, so a caller has to check it.
  EXPECT_TRUE(photos->add(twin).is_invalid());
  EXPECT_EQ(photos->get_row_count(), 1);

  // An absent title, comment or backlinks is stored as an empty string and not as NULL. The query
  // below uses quote() because the two would look alike without it.
  photos->set_title(id, std::nullopt);
  photos->set_comment(id, std::nullopt);
  photos->set_rating(id, Rating::REJECTED);
  // Bit 40 is 1099511627776, which does not fit in 32 bits, so flags cut short on the way to the
  // file would show.
  photos->replace_flags(id, UINT64_C(1) << 40);
  photos->set_event(id, EventID(4));
  photos->set_metadata_dirty(id, true);
  photos->update_backlinks(id, std::nullopt);
  // This and the calls for developments take the row read earlier, while the setters above take
  // the id.
  photos->attach_editable(*read, BackingPhotoID(12));
  photos->update_raw_development(*read, RawDeveloper::LUMBRA, BackingPhotoID(13));
  EXPECT_EQ(sqlite3(path,
                    "SELECT quote(title), quote(comment), rating, flags, event_id, metadata_dirty, "
                    "quote(backlinks), editable_id, develop_lumbra_id, developer FROM PhotoTable"),
            "''|''|-1|1099511627776|4|1|''|12|13|LUMBRA\n");
  photos->remove_development(*read, RawDeveloper::LUMBRA);
  photos->detach_editable(*read);
  read = photos->get_row(id);
  // The first entry is the one for LUMBRA, which held 13 until the development was removed.
  EXPECT_TRUE(read->development_ids[0].is_invalid());
  EXPECT_EQ(read->developer, RawDeveloper::LUMBRA);  // kept when a development goes
  EXPECT_TRUE(read->editable_id.is_invalid());
  EXPECT_EQ(photos->get_event_photo_count(EventID(4)), 1);
  // An event's photos are named by source id: "thumb" and the row id 1 as sixteen hexadecimal
  // digits.
  EXPECT_EQ(photos->get_event_source_ids(EventID(4)), std::vector<std::string>{"thumb0000000000000001"});
  // Dropping the event takes its photos out of it but leaves them in the table, as the copy made
  // next shows.
  EXPECT_TRUE(photos->drop_event(EventID(4)));
  EXPECT_FALSE(photos->event_has_photos(EventID(4)));

  // The copy takes its other columns from the original, while the path and the attached ids come
  // from the arguments. The second of the four ids arrives as the first development.
  PhotoID copy = photos->duplicate(id, "/p/harbour_1.jpg", BackingPhotoID(), BackingPhotoID(7),
                                   BackingPhotoID(), BackingPhotoID());
  ASSERT_TRUE(copy.is_valid());
  EXPECT_EQ(photos->get_row(copy)->development_ids[0], BackingPhotoID(7));
  EXPECT_EQ(photos->get_row(copy)->master.dim, Dimensions(4000, 3000));
  // The copy's path is now taken, so a second copy is refused with the invalid id, as it is in
  // add.
  EXPECT_TRUE(photos->duplicate(id, "/p/harbour_1.jpg", {}, {}, {}, {}).is_invalid());
  EXPECT_TRUE(photos->remove_by_file("/p/harbour_1.jpg"));
  EXPECT_EQ(photos->get_photos(), std::vector<PhotoID>{id});
}

TEST_F(Tables, NullDeveloperAndBadOrientations) {
  // The tool stores what the tables would not: 0 and 9 lie outside the orientations 1 to 8, while
  // 8 is the last valid one.
  sqlite3(path,
          "INSERT INTO PhotoTable (id, filename, orientation, original_orientation, developer) VALUES "
          "(1, '/a', 0, 1, NULL), (2, '/b', 9, 1, 'CAMERA'), (3, '/c', 8, 8, 'EMBEDDED')");
  // One photo read alone keeps what is stored; reading them all repairs and stores.
  EXPECT_EQ(static_cast<int>(photos->get_row(PhotoID(1))->orientation), 0);
  EXPECT_EQ(photos->get_row(PhotoID(1))->developer, RawDeveloper::CAMERA);
  std::vector<PhotoRow> rows = photos->get_all();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].orientation, Orientation::TOP_LEFT);
  EXPECT_EQ(rows[1].orientation, Orientation::TOP_LEFT);
  EXPECT_EQ(rows[2].orientation, Orientation::LEFT_BOTTOM);
  // Read from the file, so the repair was stored and not only made in the returned rows. The valid
  // 8 is left as it was.
  EXPECT_EQ(sqlite3(path, "SELECT group_concat(orientation) FROM PhotoTable"), "1,1,8\n");
}

// Batches go on from the last id read, so rows written while a batch is held are neither missed nor
// read twice, and sparse or negative ids all come back in order.
TEST_F(Tables, AllRowsInBatchesWhileTheTableIsWritten) {
  // The negative id checks that reading starts below zero. The gap between 3 and 70 checks that a
  // batch goes by rows found and not by a range of ids. Row 2 carries an orientation to repair.
  sqlite3(
      path,
      "INSERT INTO PhotoTable (id, filename, orientation) VALUES (-4, '/n', 1), (2, '/b', 9), (3, '/c', 1), "
      "(70, '/g', 1), (71, '/h', 3)");
  // With five rows, 1 and 2 need several batches, 5 is filled exactly and 6 is more than the table
  // holds.
  for (size_t batch : {size_t(1), size_t(2), size_t(5), size_t(6)}) {
    SCOPED_TRACE(batch);
    std::vector<int64_t> ids, sizes;
    size_t seen_total = 0;
    photos->get_all(batch, [&](std::vector<PhotoRow>& rows, size_t total) {
      // The total counts the whole table and not the batch, so it is 5 at every batch size.
      seen_total = total;
      sizes.push_back(int64_t(rows.size()));
      for (const PhotoRow& row : rows) {
        ids.push_back(row.photo_id.id);
        if (row.photo_id.id == 2) {
          EXPECT_EQ(row.orientation, Orientation::TOP_LEFT);
        }
        // What the caller writes meanwhile reaches the table and does not disturb the reading.
        EXPECT_TRUE(photos->set_title(row.photo_id, "seen " + std::to_string(batch)));
      }
    });
    EXPECT_EQ(ids, (std::vector<int64_t>{-4, 2, 3, 70, 71}));
    EXPECT_EQ(seen_total, 5u);
    // The size asked for is an upper limit; a batch may hold fewer rows, as it must when five rows
    // are read two at a time.
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), int64_t(batch));
    EXPECT_EQ(
        sqlite3(path, "SELECT COUNT(*) FROM PhotoTable WHERE title = 'seen " + std::to_string(batch) + "'"),
        "5\n");
  }
  // The repair made while reading in batches was stored too.
  EXPECT_EQ(sqlite3(path, "SELECT orientation FROM PhotoTable WHERE id = 2"), "1\n");

  sqlite3(path, "DELETE FROM PhotoTable");
  // An empty table still brings one call, with no rows and a total of 0, so a caller that reports
  // progress from the callback hears of the end.
  int calls = 0;
  photos->get_all(3, [&](std::vector<PhotoRow>& rows, size_t total) {
    ++calls;
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(total, 0u);
  });
  EXPECT_EQ(calls, 1);
}

// A page of the table broken on disk ends the read with an error: the rows before it are not passed
// off as the whole library.
TEST_F(Tables, AReadThatFailsPartWayIsAnError) {
  // Two thousand rows with long names make the table span many pages. The forty zeros from
  // hex(zeroblob(20)) only serve as filling.
  sqlite3(path,
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
          "INSERT INTO PhotoTable (id, filename, orientation) "
          "SELECT x, printf('/p/%05d-%s.jpg', x, hex(zeroblob(20))), 1 FROM n");
  // dbstat lists the pages of the file, and the tool has it only if SQLite was built with it. The
  // offset picks the eleventh leaf page, so that good pages are left besides the broken one.
  const long page = std::stol(sqlite3(
      path,
      "SELECT pageno FROM dbstat WHERE name = 'PhotoTable' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 "
      "OFFSET 10"));
  const long page_size = std::stol(sqlite3(path, "PRAGMA page_size"));
  {
    // The stream lives in a block of its own, which closes it and so flushes the bytes before the
    // table is read.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 12 of 4096 bytes begins at 11 * 4096 = 45056.
    file.seekp((page - 1) * page_size);
    // The bytes cover the start of the page, where SQLite keeps the page's type and layout, and
    // 0xff is no page type. The damage is therefore noticed as soon as the page is read.
    const std::string garbage(64, '\xff');
    file.write(garbage.data(), std::streamsize(garbage.size()));
  }
  // The rows are collected before they are returned, so the caller gets the exception and no
  // partial list.
  EXPECT_THROW(photos->get_all(), Glib::Error);
}

TEST_F(Tables, DuplicatesByFileDigestsAndFormat) {
  // The ids noted on the rows come from the order of insertion into an empty table. The expected
  // results below rely on them, so new rows belong at the end.
  struct Stored {
    const char* file;
    const char* md5;
    const char* thumb;
    PhotoFileFormat format;
  } stored[] = {
      {"/p/1.jpg", "m1", "t1", PhotoFileFormat::JFIF},     // id 1
      {"/p/2.nef", "m2", "t2", PhotoFileFormat::RAW},      // id 2
      {"/p/3.jpg", "m2", nullptr, PhotoFileFormat::JFIF},  // id 3: same file content as 2, other format
      {"/p/4.png", "m4", "t1", PhotoFileFormat::PNG},      // id 4: same preview as 1
  };
  for (const Stored& s : stored) {
    PhotoRow row =
        photo(s.file, s.md5, s.thumb ? std::optional<std::string>(s.thumb) : std::nullopt, s.format);
    ASSERT_TRUE(photos->add(row).is_valid());
  }
  using O = std::optional<std::string>;
  // An empty member leaves that criterion out of the search, and UNKNOWN leaves out the format.
  // The path and the digests are alternatives: "t9" matches nothing, yet "m1" still finds row 1.
  // For path 2.nef with "t1" and JFIF, row 2 comes by its path, row 1 by preview and format, and
  // row 4 fails as it is PNG.
  struct Case {
    O file, thumb, md5;
    PhotoFileFormat format;
    std::vector<int64_t> ids;
  } cases[] = {
      {"/p/1.jpg", {}, {}, PhotoFileFormat::JFIF, {1}},
      {"/p/9.jpg", {}, {}, PhotoFileFormat::JFIF, {}},
      {{}, {}, "m2", PhotoFileFormat::UNKNOWN, {2, 3}},
      {{}, {}, "m2", PhotoFileFormat::RAW, {2}},
      {{}, "t1", {}, PhotoFileFormat::UNKNOWN, {1, 4}},
      {{}, "t1", "m4", PhotoFileFormat::PNG, {4}},
      {{}, "t9", "m1", PhotoFileFormat::JFIF, {1}},
      // The path matches whatever the format; the digests only with it.
      {"/p/2.nef", "t1", {}, PhotoFileFormat::JFIF, {1, 2}},
      {"/p/none", "t2", "m9", PhotoFileFormat::BMP, {}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> ids;
    for (PhotoID id : photos->get_duplicate_ids(c.file, c.thumb, c.md5, c.format)) ids.push_back(id.id);
    // The query has no ORDER BY, so the order of the ids is not part of what is checked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << c.file.value_or("-") << " " << c.thumb.value_or("-") << " "
                          << c.md5.value_or("-");
    // The yes-or-no form has to agree with the list for the same arguments.
    EXPECT_EQ(photos->has_duplicate(c.file, c.thumb, c.md5, c.format), !c.ids.empty());
  }
  // The three flags stand for path, preview digest and content digest, in the order the
  // placeholders are bound. Inner brackets tie the format to both digests but not to the path.
  EXPECT_EQ(PhotoTable::duplicate_sql(true, true, true, PhotoFileFormat::JFIF),
            "SELECT id FROM PhotoTable WHERE filename=? OR (( thumbnail_md5=? OR md5=?) AND file_format=?)");
  // Without a path no OR remains, and UNKNOWN drops the format condition altogether instead of
  // comparing with it.
  EXPECT_EQ(PhotoTable::duplicate_sql(false, false, true, PhotoFileFormat::UNKNOWN),
            "SELECT id FROM PhotoTable WHERE (( md5=?))");
}

TEST_F(Tables, TransformationsAreMergedAndRemoved) {
  PhotoRow row = photo("/p/edit.jpg", "m", "t");
  PhotoID id = photos->add(row);
  KeyValueMap crop("crop");
  crop.set_int("left", 10);
  crop.set_int("right", 90);
  EXPECT_TRUE(photos->set_transformation(id, crop));
  KeyValueMap adjust("adjustments");
  adjust.set_double("exposure", 0.1);
  EXPECT_TRUE(photos->set_transformation(id, adjust));
  KeyValueMap narrower("crop");
  narrower.set_int("left", 20);
  // Groups merge key by key: crop goes from left 10 and right 90 to left 20 and right 90, and the
  // adjustments are not touched.
  EXPECT_TRUE(photos->set_transformation(id, narrower));  // keeps "right", replaces "left"

  std::optional<Transformations> edits = photos->get_row(id)->transformations;
  ASSERT_TRUE(edits);
  EXPECT_EQ(edits->size(), 2u);
  EXPECT_EQ(edits->at("crop")->get_int("left", 0), 20);
  EXPECT_EQ(edits->at("crop")->get_int("right", 0), 90);
  EXPECT_DOUBLE_EQ(edits->at("adjustments")->get_double("exposure", 0), 0.1);
  // What is written reads back the same.
  EXPECT_EQ(PhotoTable::marshall_all_transformations(PhotoTable::unmarshall_all_transformations(edits))
                ->at("crop")
                ->get_keys(),
            (std::set<std::string>{"left", "right"}));
  // An "Encoding" other than UTF-8 is no edit's setting and could not be written back (a key file that
  // starts with it does not load): it reads as absent, and what is read writes back and reads the same.
  auto odd = PhotoTable::marshall_all_transformations(
      std::string("[crop]\nleft=0\n\n[adjustments]\nEncoding=026\n\n[only]\nEncoding=x\n"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), 1u);  // the groups held nothing else
  EXPECT_EQ(odd->count("adjustments"), 0u);
  auto again = PhotoTable::marshall_all_transformations(PhotoTable::unmarshall_all_transformations(odd));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at("crop")->get_int("left", -1), 0);
  EXPECT_EQ(again->size(), 1u);

  EXPECT_TRUE(photos->remove_transformation(id, "crop"));
  // The result tells that the call succeeded, not that there was something to take out.
  EXPECT_TRUE(photos->remove_transformation(id, "straighten"));  // nothing to remove
  EXPECT_EQ(photos->get_row(id)->transformations->count("crop"), 0u);
  EXPECT_TRUE(photos->remove_transformation(id, "adjustments"));
  // Removing the last group leaves an empty string in the column, not NULL. Reading the raw text
  // treats that as nothing stored.
  EXPECT_EQ(sqlite3(path, "SELECT quote(transformations) FROM PhotoTable"), "''\n");
  EXPECT_FALSE(photos->get_raw_transformations(id));

  photos->set_enhanced(id, true);
  // Here the result does tell whether edits were there. A false is no sign that nothing changed,
  // because the enhanced flag is cleared in either case.
  EXPECT_FALSE(photos->remove_all_transformations(id));  // nothing stored, enhanced cleared anyway
  EXPECT_FALSE(photos->get_row(id)->enhanced);
  photos->set_transformation(id, crop);
  EXPECT_TRUE(photos->remove_all_transformations(id));
  EXPECT_FALSE(photos->get_row(id)->transformations);

  Transformations state{{"straighten", KeyValueMap::create("straighten")}};
  state["straighten"]->set_double("angle", -2.5);
  // Writes orientation and edits together and replaces all the edits at once, where
  // set_transformation merges one group. BOTTOM_RIGHT is stored as 3.
  EXPECT_TRUE(photos->set_transformation_state(id, Orientation::BOTTOM_RIGHT, state));
  EXPECT_EQ(sqlite3(path, "SELECT orientation, transformations FROM PhotoTable"),
            "3|[straighten]\nangle=-2.5\n\n");
  // An empty map is stored as NULL, unlike the empty string left when the last group is removed
  // one by one. Readers have to take both as no edits.
  EXPECT_TRUE(photos->set_transformation_state(id, Orientation::TOP_LEFT, Transformations{}));
  EXPECT_EQ(sqlite3(path, "SELECT quote(transformations) FROM PhotoTable"), "NULL\n");
  // The original edits have a column of their own and read back as a map by group name, although a
  // single group was handed in.
  EXPECT_TRUE(photos->set_original_transforms(id, &adjust));
  EXPECT_DOUBLE_EQ(photos->get_row(id)->original_transforms->at("adjustments")->get_double("exposure", 0),
                   0.1);
}

TEST_F(Tables, Events) {
  std::shared_ptr<EventTable> events = EventTable::get_instance();
  EventRow created = events->create("thumb0000000000000003", "a comment");
  EXPECT_TRUE(created.event_id.is_valid());
  EXPECT_FALSE(created.name);
  // Rows as older libraries may hold them: a photo id without a source id, no photo at all, a
  // source id alone, and a source id that is not one.
  sqlite3(path,
          "INSERT INTO EventTable (id, name, primary_photo_id, primary_source_id, time_created) VALUES "
          "(10, '', 26, NULL, 7), (11, 'Named', -1, NULL, 8), (12, NULL, NULL, 'video-00000000000000ff', 9),"
          "(13, NULL, 5, 'garbage', 9)");
  // A usable source id wins. Otherwise the photo id is turned into one, so 26 becomes thumb...1a
  // and the 5 beside "garbage" becomes thumb...05. With neither, as for -1, there is none.
  struct Case {
    int64_t id;
    std::optional<std::string> source_id;
  } cases[] = {{10, "thumb000000000000001a"},
               {11, std::nullopt},
               {12, "video-00000000000000ff"},
               {13, "thumb0000000000000005"}};
  for (const Case& c : cases)
    EXPECT_EQ(events->get_row(EventID(c.id))->primary_source_id, c.source_id) << c.id;
  // Stored as it is, until the event writes its key item again.
  EXPECT_EQ(events->get_primary_source_id(EventID(13)), "garbage");
  // Reading one event turns an empty name into no name, while get_events below hands out the empty
  // string as it is stored.
  EXPECT_FALSE(events->get_row(EventID(10))->name);
  EXPECT_FALSE(events->get_name(EventID(10)));
  std::vector<EventRow> all = events->get_events();
  // The created event with id 1 and the four rows added by the tool. They come by id, so the
  // second one is event 10.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].name, "");
  EXPECT_EQ(all[1].time_created, 7);

  events->rename(EventID(11), std::nullopt);
  // A name that is taken away is stored as an empty string, which get_row then reads as no name.
  EXPECT_EQ(sqlite3(path, "SELECT quote(name) FROM EventTable WHERE id=11"), "''\n");
  events->set_comment(EventID(11), "later");
  EXPECT_EQ(events->get_row(EventID(11))->comment, "later");
  // A copy, taken while the row still exists, from which the event is made again below.
  EventRow kept = *events->get_row(EventID(11));
  events->remove(EventID(11));
  EXPECT_FALSE(events->get_row(EventID(11)));
  EventID restored = events->create_from_row(kept);
  // The event does not get its old id back. SQLite hands out the largest id plus one, and with 11
  // gone that is 13 + 1. Anything that still refers to 11 has to be pointed at the new id.
  EXPECT_EQ(restored, EventID(14));
  EXPECT_EQ(events->get_time_created(restored), 8);
  // An unknown event gives the time 0 and no error.
  EXPECT_EQ(events->get_time_created(EventID(99)), 0);
}

// Collects the ids as strings of their own, since the callback is handed only a view. The sorted
// set makes comparisons independent of the order in which for_each visits them.
std::set<std::string> texts(const SourceIDSet& ids) {
  std::set<std::string> out;
  ids.for_each([&out](std::string_view id) { out.emplace(id); });
  return out;
}

// Ids of the standard forms are held as numbers, the rest as text: every one comes back as it went in.
TEST(SourceIDSets, IdsOfEveryFormComeBackExactly) {
  // The standard form is "thumb" or "video-" and exactly sixteen lower-case hexadecimal digits.
  // The odd ones each miss it by one detail: a capital, a digit too few or too many, no hyphen,
  // another prefix or a letter beyond f.
  const std::vector<std::string> ids = {
      "thumb0000000000000001", "thumbffffffffffffffff", "video-0000000000000001", "video-00000000000000ff",
      // Not the form written by the program: kept as text, so they round-trip unchanged.
      "thumb000000000000000A", "thumb000000000000001", "thumb00000000000000001", "video0000000000000001",
      "event-0000000000000001", "thumb00000000000000g1", "tag"};
  SourceIDSet set;
  // insert tells whether the id was new. The second loop runs over the same ids and has to get
  // false for each.
  for (const auto& id : ids) EXPECT_TRUE(set.insert(id)) << id;
  EXPECT_EQ(set.size(), ids.size());
  for (const auto& id : ids) {
    EXPECT_FALSE(set.insert(id)) << id;
    EXPECT_EQ(set.count(id), 1u) << id;
  }
  // A photo and a video of one row id, or two spellings of one number, are different ids.
  EXPECT_EQ(set.count("thumb00000000000000ff"), 0u);
  // The set has this id with a capital A, kept as text, so the lower-case spelling must not be
  // found.
  EXPECT_EQ(set.count("thumb000000000000000a"), 0u);
  EXPECT_EQ(texts(set), std::set<std::string>(ids.begin(), ids.end()));
  // The stored list of a tag has to carry every one of these ids, the odd ones included.
  EXPECT_EQ(TagTable::unserialize_source_ids(TagTable::serialize_source_ids(set)), set);
  // Photos, then videos, each by row id, then the rest.
  std::vector<std::string> order;
  // The digits are hexadecimal, so ...10 is row 16 and comes after row 2, although it was given
  // first.
  SourceIDSet{"video-0000000000000003", "thumb0000000000000010", "x", "thumb0000000000000002"}.for_each(
      [&order](std::string_view id) { order.emplace_back(id); });
  EXPECT_EQ(order, (std::vector<std::string>{"thumb0000000000000002", "thumb0000000000000010",
                                             "video-0000000000000003", "x"}));
  // By row id in the same order; a number no row id can hold comes as its text.
  std::vector<std::string> by_row;
  // One callback each for photos, videos and ids left as text.
  set.for_each_row_id([&by_row](int64_t id) { by_row.push_back("photo " + std::to_string(id)); },
                      [&by_row](int64_t id) { by_row.push_back("video " + std::to_string(id)); },
                      [&by_row](std::string_view id) { by_row.emplace_back(id); });
  // The sixteen f digits exceed the largest signed 64-bit number, so that id goes to the text
  // callback, yet at its place among the photos. video-...ff is row 255. The rest follows in plain
  // string order, where a digit sorts before a capital and a capital before a small letter.
  EXPECT_EQ(by_row, (std::vector<std::string>{"photo 1", "thumbffffffffffffffff", "video 1", "video 255",
                                              "event-0000000000000001", "tag", "thumb00000000000000001",
                                              "thumb000000000000000A", "thumb000000000000001",
                                              "thumb00000000000000g1", "video0000000000000001"}));

  // Batches merge into what is there; erasing names only ids present.
  SourceIDSet batch{"thumb0000000000000005", "thumb0000000000000001"};
  // Not sorted, with one id given twice and one already in the set, so the merge has to order the
  // ids and drop the repeats.
  const std::vector<std::string> more = {"thumb0000000000000003", "thumb0000000000000001", "thumb0000000000000009",
                                         "thumb0000000000000003", "odd"};
  batch.insert_many(more.begin(), more.end());
  EXPECT_EQ(texts(batch), (std::set<std::string>{"thumb0000000000000001", "thumb0000000000000003",
                                                 "thumb0000000000000005", "thumb0000000000000009", "odd"}));
  // The result counts ids really taken out: 3 and "odd" were there, 4 and "even" were not.
  EXPECT_EQ(batch.erase_many({"thumb0000000000000003", "thumb0000000000000004", "odd", "even"}), 2u);
  EXPECT_EQ(batch.erase("thumb0000000000000009"), 1u);
  EXPECT_EQ(batch.erase("thumb0000000000000009"), 0u);
  EXPECT_EQ(batch, (SourceIDSet{"thumb0000000000000001", "thumb0000000000000005"}));
  EXPECT_FALSE(batch.empty());
}

TEST_F(Tables, TagsAndTheirSourceLists) {
  // What a stored list reads as. In the fifth list the entries starting with a blank or # are
  // dropped, and 12abc gives its leading number 12, which is c in hexadecimal. In the last list
  // the first number is too large for a row id and is dropped, while the second is the largest
  // possible one and stays.
  struct Case {
    std::optional<std::string> stored;
    std::set<std::string> read;
  } cases[] = {
      {std::nullopt, {}},
      {"thumb0000000000000001,", {"thumb0000000000000001"}},
      // Row ids of the older form, mixed with source ids, doubled commas, junk and repeats.
      {"26,video-0000000000000002,", {"thumb000000000000001a", "video-0000000000000002"}},
      {"1,,,thumb0000000000000001,1", {"thumb0000000000000001"}},
      {" 7, -3,#x,12abc,", {"thumb000000000000000c"}},
      {"99999999999999999999,9223372036854775807,", {"thumb7fffffffffffffff"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(TagTable::unserialize_source_ids(c.stored)), c.read) << c.stored.value_or("NULL");
  }

  std::shared_ptr<TagTable> tags = TagTable::get_instance();
  TagRow tag = tags->add("Places/Paris");
  // The row returned by add has no list at all. The same tag read back has an empty one, though
  // the column is NULL.
  EXPECT_FALSE(tag.source_id_list);
  EXPECT_EQ(sqlite3(path, "SELECT quote(photo_id_list) FROM TagTable"), "NULL\n");
  EXPECT_TRUE(tags->get_row(tag.tag_id)->source_id_list->empty());
  tags->set_tagged_sources(tag.tag_id, {"thumb0000000000000001"});
  // Each id is followed by a comma, the last one too.
  EXPECT_EQ(sqlite3(path, "SELECT photo_id_list FROM TagTable"), "thumb0000000000000001,\n");
  tags->set_tagged_sources(tag.tag_id, {"thumb0000000000000001", "video-0000000000000002"});
  EXPECT_EQ(tags->get_row(tag.tag_id)->source_id_list,
            (SourceIDSet{"thumb0000000000000001", "video-0000000000000002"}));
  // An empty set goes back to NULL, so a tag that lost its photos looks in the file like one that
  // never had any.
  tags->set_tagged_sources(tag.tag_id, {});
  EXPECT_EQ(sqlite3(path, "SELECT quote(photo_id_list) FROM TagTable"), "NULL\n");

  // Caught by hand and not with EXPECT_THROW, because the code and the message are checked too.
  // The 19 in brackets is SQLite's number for a violated constraint, here the unique name.
  try {
    tags->add("Places/Paris");
    ADD_FAILURE() << "a second tag of one name";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(DatabaseError::domain().matches(error, DatabaseError::LIMIT));
    EXPECT_EQ(error.what().substr(0, 19), "(TagTable.add) [19]");
  }
  tags->add("Plain");
  // The upgrade turns the slash in a name into a hyphen, so that names from before nested tags are
  // not taken for paths. A name without a slash stays as it is.
  TagTable::upgrade_for_htags();
  EXPECT_EQ(sqlite3(path, "SELECT group_concat(name, '|') FROM TagTable"), "Places-Paris|Plain\n");
  EXPECT_FALSE(tags->get_row(TagID(99)));
  TagRow kept = *tags->get_row(tag.tag_id);
  // The list is changed in the copy only. The tag has to be removed before it is created again,
  // since its name must be unique.
  kept.source_id_list = SourceIDSet{"thumb0000000000000005"};
  tags->remove(tag.tag_id);
  TagID restored = tags->create_from_row(kept);
  EXPECT_EQ(tags->get_name(restored), "Places-Paris");
  // The restored tag and "Plain"; the refused second tag left no row behind.
  EXPECT_EQ(tags->get_all_rows().size(), 2u);
}

TEST_F(Tables, Tombstones) {
  std::shared_ptr<TombstoneTable> tombstones = TombstoneTable::get_instance();
  EXPECT_TRUE(tombstones->fetch_all().empty());
  TombstoneRow first = tombstones->add("/p/gone.jpg", 100, "abc", TombstoneReason::AUTO_DETECTED_DUPLICATE);
  // The same path and size a second time is accepted, unlike in the photo table. A tombstone is
  // therefore told apart by its id and not by its path.
  TombstoneRow second = tombstones->add("/p/gone.jpg", 100, std::nullopt, TombstoneReason::REMOVED_BY_USER);
  // A reason that is NULL and one that is no known number. Both read as REMOVED_BY_USER below.
  sqlite3(path,
          "INSERT INTO TombstoneTable (filepath, filesize, reason) VALUES ('/p/x', 1, NULL), ('/p/y', 2, 7)");
  // Goes by id, so the second tombstone keeps the old path although both had the same one. The
  // creation time is not renewed either.
  tombstones->update_file(first.tombstone_id, "/q/moved.jpg");
  std::vector<TombstoneRow> rows = tombstones->fetch_all();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].filepath, "/q/moved.jpg");
  EXPECT_EQ(rows[0].filesize, 100);
  EXPECT_EQ(rows[0].md5, "abc");
  EXPECT_EQ(rows[0].time_created, first.time_created);
  EXPECT_EQ(rows[0].reason, TombstoneReason::AUTO_DETECTED_DUPLICATE);
  EXPECT_EQ(rows[1].filepath, "/p/gone.jpg");
  EXPECT_FALSE(rows[1].md5);
  EXPECT_EQ(rows[2].reason, TombstoneReason::REMOVED_BY_USER);
  EXPECT_EQ(rows[3].reason, TombstoneReason::REMOVED_BY_USER);
  tombstones->remove(second.tombstone_id);
  EXPECT_EQ(tombstones->fetch_all().size(), 3u);
}

TEST_F(Tables, Videos) {
  std::shared_ptr<VideoTable> videos = VideoTable::get_instance();
  VideoRow row;
  row.filepath = "/v/clip.mp4";
  row.width = 1920;
  row.height = 1080;
  row.clip_duration = 12.25;
  row.is_interpretable = true;
  row.filesize = 5000000;
  row.timestamp = 1700000000;
  row.exposure_time = 1690000000;
  row.import_id = 1700000100;
  row.event_id = EventID(3);
  row.md5 = "vm";
  row.title = "Waves";
  VideoID id = videos->add(row);
  ASSERT_TRUE(id.is_valid());
  // As with photos, the event given in the row is cleared, and a video only joins one through
  // set_event.
  EXPECT_TRUE(row.event_id.is_invalid());
  // The copy has the same path as the stored video, so add answers with the invalid id.
  VideoRow twin = row;
  EXPECT_TRUE(videos->add(twin).is_invalid());

  std::optional<VideoRow> read = videos->get_row(id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->filepath, "/v/clip.mp4");
  EXPECT_EQ(read->width, 1920);
  EXPECT_DOUBLE_EQ(read->clip_duration, 12.25);
  EXPECT_TRUE(read->is_interpretable);
  EXPECT_EQ(read->import_id, 1700000100);
  EXPECT_TRUE(read->event_id.is_invalid());
  EXPECT_EQ(read->md5, "vm");
  EXPECT_EQ(read->title, "Waves");
  EXPECT_EQ(read->rating, Rating::UNRATED);
  EXPECT_EQ(videos->get_id("/v/clip.mp4"), id);
  EXPECT_FALSE(videos->is_video_stored("/v/other.mp4"));

  videos->set_title(id, std::nullopt);
  videos->set_rating(id, Rating::FIVE);
  videos->set_flags(id, 6);
  videos->set_event(id, EventID(8));
  videos->update_is_interpretable(id, false);
  // As for photos, an absent title is written as an empty string.
  EXPECT_EQ(sqlite3(path, "SELECT quote(title), rating, flags, event_id, is_interpretable FROM VideoTable"),
            "''|5|6|8|0\n");
  EXPECT_EQ(videos->get_event_source_ids(EventID(8)), std::vector<std::string>{"video-0000000000000001"});
  EXPECT_TRUE(videos->drop_event(EventID(8)));
  // A second drop finds no video in the event and still reports success.
  EXPECT_TRUE(videos->drop_event(EventID(8)));
  // Shares its digest with the first video, for the search below. The 2 is neither of the values
  // stored for a flag, and it reads as false.
  sqlite3(path,
          "INSERT INTO VideoTable (id, filename, md5, is_interpretable) VALUES (255, '/v/b.mp4', 'vm', 2)");
  EXPECT_FALSE(videos->get_row(VideoID(255))->is_interpretable);
  EXPECT_EQ(video_id_upgrade_video_id_to_source_id(VideoID(255)), "video-00000000000000ff");

  // Sorts the ids so that the checks do not depend on the order the table returns them in.
  auto ids = [&](std::optional<std::string> file, std::optional<std::string> md5) {
    std::vector<int64_t> out;
    for (VideoID v : videos->get_duplicate_ids(file, md5)) out.push_back(v.id);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids(std::nullopt, "vm"), (std::vector<int64_t>{1, 255}));
  // The path alone is enough for a match, although no video has this digest.
  EXPECT_EQ(ids("/v/clip.mp4", "none"), std::vector<int64_t>{1});
  // Video 255 matches by path and by digest but is listed once.
  EXPECT_EQ(ids("/v/b.mp4", "vm"), (std::vector<int64_t>{1, 255}));
  EXPECT_FALSE(videos->has_duplicate("/v/c.mp4", "other"));
  EXPECT_EQ(videos->get_all().size(), 2u);
  videos->remove_by_file("/v/b.mp4");
  videos->remove(id);
  EXPECT_TRUE(videos->get_videos().empty());
}

TEST(RowIds, SourceIdsAndImportIds) {
  EXPECT_EQ(photo_id_upgrade_photo_id_to_source_id(PhotoID(26)), "thumb000000000000001a");
  // Zero counts as a valid photo id but not as a valid import id, so the two checks cannot stand
  // in for each other.
  EXPECT_TRUE(PhotoID(0).is_valid());
  EXPECT_FALSE(ImportID(0).is_valid());
  // The result is the difference, 5 - 3, and not just a sign. Callers should only compare it with
  // zero.
  EXPECT_EQ(ImportID::compare_func(ImportID(5), ImportID(3)), 2);
  ImportID a = ImportID::generate();
  // An import id is the time in seconds. The clock may tick between the two calls, hence the
  // tolerance of one second.
  EXPECT_NEAR(static_cast<double>(a.id), static_cast<double>(now_sec()), 1.0);
}

}  // namespace
