/*
 * Gives the tests a gtest fixture that opens fresh stores, lets a test write rows straight into
 * the tables, and only then builds the collections from them. The order matters: row(), editable()
 * and exec_tags() come before load(), which reads the tables once, so a row inserted afterwards is
 * in the table but not in the collection until the test adds it.
 */
#pragma once
// A library on a real photo.db and thumbnail cache in a temp folder, loaded the way start-up loads it:
// library photos, registered with the registry, then tags.
#include <gtest/gtest.h>

#include <glib.h>
#include <sqlite3.h>

#include "photos/db/backing-photo-table.h"
#include "photos/db/database-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event.h"
#include "photos/media/media-collection-registry.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace LibraryTest {

using Strings = std::vector<std::string>;

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_init();
    dir = Halcyra::Test::make_temp_subdir("library");
    DatabaseTable::init(dir + "/photo.db");
    PhotoTable::get_instance();
    TagTable::get_instance();
    BackingPhotoTable::get_instance();
    ThumbnailCache::init(dir + "/cache");
    MediaCollectionRegistry::init();
  }
  void TearDown() override {
    // The collections go before the cache and the database, in reverse of the order in which they
    // were set up.
    Tag::internal_reset();
    Event::internal_reset();
    LibraryPhoto::internal_reset();
    MediaCollectionRegistry::internal_reset();
    ThumbnailCache::terminate();
    DatabaseTable::terminate();
  }

  void load() {
    // Eight rows leave the pairs (0, 8) to (7, 8) here.
    LibraryPhoto::init([this](uint64_t current, uint64_t total, bool) { progress.emplace_back(current, total); });
    photos = LibraryPhoto::global();
    MediaCollectionRegistry::get_instance()->register_collection(photos);
    Event::init();
    Tag::init();
  }

  // A row of the file dir/name (which need not exist), with the flags as stored.
  PhotoID row(const std::string& name, uint64_t flags = 0, int64_t filesize = 4242,
              const std::optional<std::string>& backlinks = std::nullopt) {
    PhotoRow r;
    r.master.filepath = dir + "/" + name;
    r.master.filesize = filesize;
    // One fixed time for all rows; a test that matches by time sets its own with update_timestamp.
    r.master.timestamp = 1650000000;
    r.master.dim = Dimensions(40, 30);
    r.md5 = "md5-" + name;
    r.import_id = ImportID(1700000000);
    EXPECT_TRUE(PhotoTable::get_instance()->add(r).is_valid());
    // Raw bits, written after the insert because the update needs the new id; 12, for example, is
    // trash (4) plus offline (8).
    if (flags) PhotoTable::get_instance()->replace_flags(r.photo_id, flags);
    if (backlinks) PhotoTable::get_instance()->update_backlinks(r.photo_id, backlinks);
    return r.photo_id;
  }
  // An editable copy of the photo's row at dir/name.
  void editable(PhotoID id, const std::string& name, int64_t filesize) {
    BackingPhotoRow backing;
    backing.filepath = dir + "/" + name;
    backing.filesize = filesize;
    backing.timestamp = 1650000000;
    BackingPhotoTable::get_instance()->add(backing);
    // attach_editable takes a whole row, so it is read back; the id must already be in the table.
    PhotoRow r = *PhotoTable::get_instance()->get_row(id);
    PhotoTable::get_instance()->attach_editable(r, backing.id);
  }
  // A real JPEG at dir/name.
  std::string jpeg(const std::string& name, const std::string& color = "navy") {
    const std::string path = dir + "/" + name;
    // Wider than high, so a quarter turn shows in the thumbnail's proportions.
    Halcyra::Test::run_checked({"convert", "-size", "120x80", "xc:" + color, path});
    return path;
  }
  Glib::RefPtr<Gio::File> file(const std::string& name) const { return Gio::File::create_for_path(dir + "/" + name); }
  static void exec_tags(const std::vector<std::string>& statements) {
    // A failed assertion leaves only this helper: later statements are skipped, but the calling
    // test runs on.
    for (const auto& sql : statements)
      ASSERT_EQ(sqlite3_exec(DatabaseTable::db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  static void run_until_idle() {
    // FALSE means do not block: the loop ends once nothing is ready, without waiting for timeouts
    // not yet due.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::string dir;
  std::shared_ptr<LibraryPhotoSourceCollection> photos;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

}  // namespace LibraryTest
