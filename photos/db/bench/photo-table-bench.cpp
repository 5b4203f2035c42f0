// Loading a 100,000-photo library row by row through the photo table, beside the sqlite3 shell's
// SELECT of the same rows. Both sides are whole processes from start to exit; the library is made
// once, through the tables, with events, tags and edits on some photos.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/bench/bench.h"
#include "photos/db/db.h"
#include "photos/db/event-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"

namespace {

// EVENTS must divide PHOTOS evenly: 100000 / 400 gives 250 photos per event and a last index of
// 99999 / 250 = 399. With 300 events the divisor would be 333 and the last index 300, one past the
// end. The report text in main repeats these counts and has to change with them.
constexpr int PHOTOS = 100000;
constexpr int EVENTS = 400;
constexpr int TAGS = 60;

// Used both by the process that makes the library and by each measured child, so verification is
// part of the measured time. Failure ends the whole process with status 1.
void open_library(const std::string& path) {
  Db::preconfigure(path);
  Db::init();
  std::optional<std::string> app_version;
  int schema_version = 0;
  if (Db::verify_database(app_version, schema_version) != Db::VerifyResult::OK) {
    std::cerr << "cannot verify " << path << "\n";
    std::exit(1);
  }
}

std::string hex_digest(uint32_t seed) {
  // Four groups of eight hex digits and the closing NUL make 33. The first group is the seed
  // itself, so different seeds give different text; seed 0 gives 00000000000000005bd1e995ffffffff.
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", seed, seed * 2654435761u, seed ^ 0x5bd1e995u, ~seed);
  return text;
}

void make_library(const std::string& path) {
  open_library(path);
  std::shared_ptr<PhotoTable> photos = PhotoTable::get_instance();
  std::shared_ptr<EventTable> events = EventTable::get_instance();
  std::shared_ptr<TagTable> tags = TagTable::get_instance();
  // One transaction spans all the inserts; otherwise SQLite would commit each statement by itself,
  // which is far slower for this many rows.
  DatabaseTable::begin_transaction();
  std::vector<EventID> event_ids;
  // Events are made first because each photo needs its event's id below; they name photo ids 1 to
  // 400 before any photo is added.
  for (int i = 0; i < EVENTS; ++i)
    event_ids.push_back(
        events->create(photo_id_upgrade_photo_id_to_source_id(PhotoID(i + 1)), std::nullopt).event_id);
  std::vector<SourceIDSet> tagged(TAGS);
  for (int i = 0; i < PHOTOS; ++i) {
    PhotoRow row;
    // The number in the file name keeps each path unique. Photo 20 becomes 2020/9/IMG_20.NEF; the
    // same i % 20 test picks the RAW format below, so name and format agree for all 5,000 RAW
    // photos.
    row.master.filepath = "/home/user/Pictures/" + std::to_string(2000 + i % 25) + "/" +
                          std::to_string(i % 12 + 1) + "/IMG_" + std::to_string(i) +
                          (i % 20 ? ".JPG" : ".NEF");
    row.master.dim = Dimensions(6000, 4000);
    row.master.filesize = 4000000 + i;
    row.master.timestamp = 1500000000 + i * 60;
    row.master.original_orientation = i % 7 ? Orientation::TOP_LEFT : Orientation::RIGHT_TOP;
    row.master.file_format = i % 20 ? PhotoFileFormat::JFIF : PhotoFileFormat::RAW;
    row.exposure_time = 1500000000 + i * 60;
    // A thousand photos in a row share an import id, which makes 100 imports.
    row.import_id = ImportID(1600000000 + i / 1000);
    row.md5 = hex_digest(i);
    // The offsets exceed the photo count, so the seeds of the three digests never overlap.
    row.thumbnail_md5 = hex_digest(i + 7777777);
    row.exif_md5 = hex_digest(i + 9999999);
    row.title = i % 3 ? std::optional<std::string>() : "Photo number " + std::to_string(i);
    row.comment = i % 5 ? std::optional<std::string>() : "A comment on photo " + std::to_string(i);
    row.rating = rating_unserialize(i % 6);
    row.developer = RawDeveloper::CAMERA;
    PhotoID id = photos->add(row);
    // Photos 0 to 249 go to the first event, photo 250 starts the second.
    photos->set_event(id, event_ids[static_cast<size_t>(i / (PHOTOS / EVENTS))]);
    // One photo in ten, 10,000 in all, carries a crop and an adjustment, so loading also meets
    // rows with edits.
    if (i % 10 == 0) {
      Transformations edits;
      edits["crop"] = KeyValueMap::create("crop");
      edits["crop"]->set_int("left", 10);
      edits["crop"]->set_int("right", 5900);
      edits["adjustments"] = KeyValueMap::create("adjustments");
      edits["adjustments"]->set_double("exposure", 0.25);
      photos->set_transformation_state(id, row.orientation, edits);
    }
    // Collected in memory so that each tag's sources are written once, after the loop. The first
    // 40 tags get 1,667 photos and the other 20 get 1,666.
    tagged[static_cast<size_t>(i % TAGS)].insert(photo_id_upgrade_photo_id_to_source_id(id));
  }
  for (int i = 0; i < TAGS; ++i) {
    TagRow tag = tags->add("Tag " + std::to_string(i));
    tags->set_tagged_sources(tag.tag_id, tagged[static_cast<size_t>(i)]);
  }
  DatabaseTable::commit_transaction();
  // The parent is done with the library before any child process opens it.
  Db::terminate();
}

// The measured side: open and verify the library, then read every photo row into its PhotoRow.
int load(const std::string& path) {
  open_library(path);
  // Only the count is kept, but get_all has to build the rows to give it.
  size_t rows = PhotoTable::get_instance()->get_all().size();
  Db::terminate();
  // The exit status is the child's only report: 0 only when exactly PHOTOS rows came back.
  return rows == PHOTOS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself again with --load for each measured run; this branch must come
  // before the pair count is read from the first argument.
  if (argc == 3 && std::string(argv[1]) == "--load") return load(argv[2]);
  int pairs = argc > 1 ? std::atoi(argv[1]) : 5;

  gchar* dir = g_dir_make_tmp("photo-table-bench-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/photo.db";
  make_library(path);
  // The link gives the running binary's full path, so the child is the same program whatever the
  // working directory or argv[0].
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  // The peer must see every row, or it is not doing the same work.
  const std::string listing = std::string(dir) + "/listing.txt";
  Halcyra::Bench::ProcessOptions to_listing;
  to_listing.stdout_path = listing;
  Halcyra::Bench::time_process({"sqlite3", path, "SELECT * FROM PhotoTable"}, to_listing);
  std::ifstream in(listing);
  int lines = 0;
  // Edits text spans lines; a row starts with its id and a bar.
  for (std::string line; std::getline(in, line);) {
    // A row such as "42|/home" has its first bar at 2 and its first non-digit at 2, so it counts.
    // A line of edits without a bar does not, nor does one that begins with a bar.
    size_t bar = line.find('|');
    if (bar != std::string::npos && bar > 0 && line.find_first_not_of("0123456789") == bar) ++lines;
  }
  if (lines != PHOTOS) {
    std::cerr << "sqlite3 listed " << lines << " rows\n";
    return 1;
  }
  Halcyra::Bench::time_process({self, "--load", path});  // warm the page cache for both

  Halcyra::Bench::Pair pair = Halcyra::Bench::interleave(
      pairs,
      [&] {
        return Halcyra::Bench::time_process({self, "--load", path});
      },
      [&] {
        return Halcyra::Bench::time_process({"sqlite3", path, "SELECT * FROM PhotoTable"});
      });
  Halcyra::Bench::report({"load every photo row", "100,000 photos, 400 events, 60 tags", "whole-process",
                          pair.ours, "sqlite3 SELECT *", pair.peer,
                          "ours opens, verifies and builds a PhotoRow per row; the peer prints each row"});
  // Only after the last run, since both sides read the database in this folder.
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}
