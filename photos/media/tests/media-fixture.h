/*
 * Gives every test a fresh database with empty photo and video collections, and helpers that make
 * sources and note what happens to them. SetUp opens the database before it builds the stores and
 * collections, and TearDown undoes this from the other end. Sources from photo() and video()
 * belong to no collection until a test adds them. Tracing and recording are off until asked for;
 * they append to statements and events, which tests compare as plain text.
 */
#pragma once
// A library on a real database file with the photos' and the videos' collections registered in that
// order, and a recorder of each collection's announcements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "common/connections.h"
#include "photos/db/database-table.h"
#include "photos/media/tests/test-media.h"
#include "tests/support/test-env.h"

namespace MediaTest {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    path = Halcyra::Test::make_temp_subdir("library") + "/photo.db";
    DatabaseTable::init(path);
    MediaCollectionRegistry::init();
    photos = std::make_shared<Collection>("Photos", "thumb", std::make_unique<PhotoStore>());
    videos = std::make_shared<Collection>("Videos", "video", std::make_unique<VideoStore>());
    // The order shows in the tests: a commit across the registry announces the photos' changes
    // before the videos'.
    registry()->register_collection(photos);
    registry()->register_collection(videos);
  }

  void TearDown() override {
    // The handlers go first, as many refer to locals of a test body that has already ended. The
    // collections and the registry follow while the database is still open.
    connections.clear();
    photos.reset();
    videos.reset();
    MediaCollectionRegistry::internal_reset();
    DatabaseTable::terminate();
    TransactionController::set_error_report(nullptr);
  }

  static std::shared_ptr<MediaCollectionRegistry> registry() {
    return MediaCollectionRegistry::get_instance();
  }

  // The name serves as both file name and title. The file under /lib isn't created, so tests that
  // touch real files build their photos themselves.
  std::shared_ptr<Photo> photo(const std::string& name, ImportID import_id = ImportID(1700000000),
                               uint64_t flags = 0) {
    return std::make_shared<Photo>(photos->store(), "/lib/" + name + ".jpg", import_id, flags, name);
  }
  std::shared_ptr<Video> video(const std::string& name, ImportID import_id = ImportID(1700000000)) {
    return std::make_shared<Video>(videos->store(), "/lib/" + name + ".mp4", import_id, 0, name);
  }

  // Every statement the connection runs, as its SQL text.
  void trace_statements() {
    // The C interface takes a plain function, so the lambda can't capture and gets the vector
    // through the context pointer.
    sqlite3_trace_v2(
        DatabaseTable::db(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
          // This is the text as prepared, with placeholders and not the bound values. It can be
          // null, which a string can't be built from.
          const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
          static_cast<std::vector<std::string>*>(context)->push_back(sql ? sql : "");
          return 0;
        },
        &statements);
  }
  int count_statements(const std::string& prefix) const {
    int n = 0;
    for (const auto& sql : statements) n += sql.rfind(prefix, 0) == 0;
    return n;
  }

  void record(Collection& c, const std::string& tag) {
    connections += c.signal_items_added().connect([this, tag](const DataObjectList& l) {
      events.push_back(tag + " added " + std::to_string(l.size()));
    });
    connections += c.signal_items_removed().connect([this, tag](const DataObjectList& l) {
      events.push_back(tag + " removed " + std::to_string(l.size()));
    });
    connections += c.signal_items_altered().connect([this, tag](const AlterationMap& m) {
      // Sorted by name so that the line doesn't depend on the map's order.
      std::vector<std::string> parts;
      for (const auto& [o, a] : m) parts.push_back(o->get_name() + "=" + a->to_string());
      std::sort(parts.begin(), parts.end());
      std::string line = tag + " altered";
      for (const auto& p : parts) line += " " + p;
      events.push_back(line);
    });
    connections += c.signal_trashcan_contents_altered().connect(
        [this, tag](const DataSourceList* a, const DataSourceList* r) {
          // Either list may be null when nothing went that way, and counts as 0.
          events.push_back(tag + " trashcan +" + std::to_string(a ? a->size() : 0) + " -" +
                           std::to_string(r ? r->size() : 0));
        });
    connections += c.signal_offline_contents_altered().connect(
        [this, tag](const DataSourceList* a, const DataSourceList* r) {
          events.push_back(tag + " offline +" + std::to_string(a ? a->size() : 0) + " -" +
                           std::to_string(r ? r->size() : 0));
        });
    connections +=
        c.signal_flagged_contents_altered().connect([this, tag] { events.push_back(tag + " flagged"); });
    connections +=
        c.signal_import_roll_altered().connect([this, tag] { events.push_back(tag + " import-roll"); });
  }

  std::string path;
  std::shared_ptr<Collection> photos;
  std::shared_ptr<Collection> videos;
  std::vector<std::string> statements;
  std::vector<std::string> events;
  Halcyra::Connections connections;
};

inline DataObjectList objects(const MediaSourceList& list) {
  return DataObjectList(list.begin(), list.end());
}

}  // namespace MediaTest
