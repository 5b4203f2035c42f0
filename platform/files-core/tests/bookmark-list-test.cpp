// The bookmark list over the real GTK bookmarks file of the test's HOME.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "common/connections.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"

using Vindle::BookmarkList;

namespace {

std::string read_bookmarks() {
  gchar* c = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(BookmarkList::bookmarks_path().c_str(), &c, &n, nullptr)) return "<missing>";
  std::string s(c, n);
  g_free(c);
  return s;
}

std::vector<std::string> labels(const BookmarkList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.length(); ++i) out.push_back(list.item_at(i)->get_label());
  return out;
}

class Bookmarks : public ::testing::Test {
 protected:
  void TearDown() override { BookmarkList::reset_for_tests(); }
};

}  // namespace

TEST_F(Bookmarks, EditsAreWrittenToTheBookmarksFileInOrder) {
  std::string base = FilesCoreTest::make_folder("places");
  for (const char* n : {"Music", "Work", "Photos"}) g_mkdir((base + "/" + n).c_str(), 0755);
  std::string u = "file://" + base;
  auto& list = BookmarkList::get_instance();
  EXPECT_EQ(list.length(), 0u);
  int changes = 0;
  Halcyra::ScopedConnection c;
  c = list.signal_contents_changed().connect([&] { ++changes; });

  list.insert_uri_at_end(u + "/Music");
  list.insert_uris({u + "/Work", u + "/Photos"}, 0);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Work", "Photos", "Music"}));
  list.move_item(0, 2);   // Work to the end
  list.move_item(2, 99);  // past the end stays at the end
  list.item_at(0)->set_label("My pictures");
  EXPECT_EQ(read_bookmarks(), u + "/Photos My pictures\n" + u + "/Music\n" + u + "/Work\n");
  list.delete_item_at(1);
  list.delete_item_at(7);  // nothing there
  EXPECT_EQ(read_bookmarks(), u + "/Photos My pictures\n" + u + "/Work\n");
  list.item_at(0)->set_label("");
  EXPECT_EQ(read_bookmarks(), u + "/Photos\n" + u + "/Work\n");
  EXPECT_EQ(changes, 6);
  EXPECT_FALSE(list.item_at(0)->uri_known_not_to_exist());

  // A fresh list reads back what was written.
  BookmarkList::reset_for_tests();
  auto& again = BookmarkList::get_instance();
  EXPECT_EQ(labels(again), (std::vector<std::string>{"Photos", "Work"}));
  EXPECT_EQ(again.item_at(1)->get_location()->get_path(), base + "/Work");
}

TEST_F(Bookmarks, AChangeByAnotherProgramIsReadAndAnnounced) {
  std::string path = BookmarkList::bookmarks_path();
  g_mkdir_with_parents((std::string(g_get_user_config_dir()) + "/gtk-3.0").c_str(), 0700);
  FilesCoreTest::write_file(path, "file:///tmp First\n");
  auto& list = BookmarkList::get_instance();
  ASSERT_EQ(labels(list), std::vector<std::string>{"First"});
  int changes = 0;
  Halcyra::ScopedConnection c;
  c = list.signal_contents_changed().connect([&] { ++changes; });
  list.insert_uri_at_end("sftp://host/srv", "Server");
  EXPECT_EQ(changes, 1);
  // Our own write comes back through the monitor without a second announcement; then another
  // program rewrites the file, with a line that names no location (skipped) and a label with spaces.
  Halcyra::Test::drain_main_loop();
  std::string text = "file:///srv/data Big  data\nnot a uri\n\nfile:///tmp\n";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return changes >= 2; }));
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Big  data", "tmp"}));
  EXPECT_TRUE(list.item_at(0)->uri_known_not_to_exist());
  EXPECT_EQ(list.item_at(0)->get_uri(), "file:///srv/data");
  EXPECT_TRUE(list.contains("file:///tmp"));
}

TEST_F(Bookmarks, WhatIsWrittenReadsBackAsExactlyTheBookmarksInserted) {
  auto& list = BookmarkList::get_instance();
  list.insert_uri_at_end("file:///srv/one", "Two\nlines");
  list.insert_uri_at_end("file:///srv/two", "Old\r\nMac\rstyle");
  list.insert_uri_at_end("file:///srv/evil", "x\nfile:///etc Injected");
  list.item_at(0)->set_label("Set\nlater");
  // Refused: the file would read them as other URIs, labels or lines.
  list.insert_uri_at_end("file:///srv/with space", "S");
  list.insert_uris({"file:///srv/tab\there", "file:///srv/line\nfile:///etc", "sftp://host/del\x7f", "no-scheme"}, 0);
  list.insert_uris({"file:///srv/with%20space"}, 99);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"file:///srv/one", "Set later"},
      {"file:///srv/two", "Old  Mac style"},
      {"file:///srv/evil", "x file:///etc Injected"},
      {"file:///srv/with%20space", "with space"}};
  auto contents = [](const BookmarkList& l) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < l.length(); ++i) out.emplace_back(l.item_at(i)->get_uri(), l.item_at(i)->get_label());
    return out;
  };
  EXPECT_EQ(contents(list), expected);
  std::string text = read_bookmarks();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);

  BookmarkList::reset_for_tests();
  EXPECT_EQ(contents(BookmarkList::get_instance()), expected);
}
