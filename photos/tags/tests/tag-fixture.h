#pragma once
// A library of counted test photos and videos on a real database, with the tag unit loaded from
// whatever tag rows the case put into it first.
#include <sqlite3.h>

#include <algorithm>

#include "photos/media/tests/media-fixture.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"

namespace TagTest {

using Strings = std::vector<std::string>;

class Tags : public MediaTest::Library {
 protected:
  void SetUp() override {
    MediaTest::Library::SetUp();
    TagTable::get_instance();
  }
  void TearDown() override {
    Tag::internal_reset();
    MediaTest::Library::TearDown();
  }

  void load() {
    Tag::init([this](uint64_t current, uint64_t total) { progress.emplace_back(current, total); });
    tags = Tag::global();
  }

  // Member names in byte order.
  Strings names() const {
    Strings all = tags->get_all_names();
    std::sort(all.begin(), all.end());
    return all;
  }
  // What the table holds, name by name, in byte order.
  static Strings stored_names() {
    Strings all;
    for (const auto& row : TagTable::get_instance()->get_all_rows()) all.push_back(row.name);
    std::sort(all.begin(), all.end());
    return all;
  }
  static void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(DatabaseTable::db(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
  }
  // A stored row named so, carrying the given media.
  static void store(const std::string& name, const MediaSourceList& media = {}) {
    TagRow row = TagTable::get_instance()->add("stored " + name);
    TagTable::get_instance()->rename(row.tag_id, name);
    SourceIDSet ids;
    for (const auto& m : media) ids.insert(m->get_source_id());
    if (!ids.empty()) TagTable::get_instance()->set_tagged_sources(row.tag_id, ids);
  }
  Strings media_names(const std::shared_ptr<Tag>& tag) const {
    Strings all;
    for (const auto& m : tag->get_sources()) all.push_back(m->get_name());
    std::sort(all.begin(), all.end());
    return all;
  }
  std::shared_ptr<Tag> tag(const std::string& name) const { return tags->fetch_by_name(name, false); }
  Strings paths(const Tag::TagList& list) const {
    Strings all;
    for (const auto& t : list) all.push_back(t->get_path());
    return all;
  }

  std::shared_ptr<TagSourceCollection> tags;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

}  // namespace TagTest
