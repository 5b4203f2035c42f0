// Folders loaded from real files: batches, signals, hidden files, outside changes, failures.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>

#include "common/connections.h"
#include "platform/files-core/core/gof-directory-async.h"
#include "platform/files-core/core/gof-preferences.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;
using GOF::DirectoryAsync;
using Halcyra::Test::run_until;

namespace {

struct Recorder {
  std::vector<std::string> loaded, added, changed, deleted;
  int done = 0;
  Halcyra::ScopedConnection c1, c2, c3, c4, c5;
  explicit Recorder(DirectoryAsync& dir) {
    c1 = dir.signal_file_loaded().connect([this](const auto& f) { loaded.push_back(f->get_basename()); });
    c2 = dir.signal_done_loading().connect([this] { ++done; });
    c3 = dir.signal_file_added().connect([this](const auto& f) { added.push_back(f->get_basename()); });
    c4 = dir.signal_file_changed().connect([this](const auto& f) { changed.push_back(f->get_basename()); });
    c5 = dir.signal_file_deleted().connect([this](const auto& f) { deleted.push_back(f->get_basename()); });
  }
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(Directory, ATenThousandFileFolderLoadsInBatchesWithOneDoneLoading) {
  std::string folder = make_folder("big");
  for (int i = 0; i < 10000; ++i) write_file(folder + "/file-" + std::to_string(i) + ".txt");
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  dir->set_batch_size(1000);
  Recorder rec(*dir);

  // A low-priority idle counts the main-loop turns, so files reported in one go share a number.
  int turn = 0;
  guint ticker = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer t) -> gboolean {
        ++*static_cast<int*>(t);
        return G_SOURCE_CONTINUE;
      },
      &turn, nullptr);
  std::map<int, int> per_turn;
  Halcyra::ScopedConnection by_turn;
  by_turn = dir->signal_file_loaded().connect([&](const auto&) { ++per_turn[turn]; });
  int callback_files = 0;
  dir->init([&](const auto&) { ++callback_files; });
  ASSERT_TRUE(run_until([&] { return rec.done > 0; }, 60000));
  g_source_remove(ticker);

  EXPECT_EQ(rec.loaded.size(), 10000u);
  EXPECT_EQ(std::set<std::string>(rec.loaded.begin(), rec.loaded.end()).size(), 10000u);
  EXPECT_EQ(callback_files, 10000);
  EXPECT_TRUE(dir->is_loaded());
  EXPECT_EQ(dir->files_count(), 10000u);
  EXPECT_GE(per_turn.size(), 10u);
  for (const auto& [t, n] : per_turn) EXPECT_LE(n, 1000) << "turn " << t;
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(rec.done, 1);
}

TEST(Directory, OneSharedObjectPerLocationThatReplaysItsFilesOnceLoaded) {
  std::string folder = make_folder("shared");
  for (const char* n : {"a", "b", "c"}) write_file(folder + "/" + n);
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  EXPECT_EQ(dir, DirectoryAsync::from_gfile(Gio::File::create_for_path(folder + "/")));
  EXPECT_EQ(dir, DirectoryAsync::cache_lookup(Gio::File::create_for_path(folder)));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));
  auto first = dir->file_hash_lookup_location(Gio::File::create_for_path(folder + "/a"));
  ASSERT_TRUE(first);

  // Removed behind its back without a monitor event reaching it yet: a replay comes from memory.
  std::vector<Glib::RefPtr<GOF::File>> replayed;
  dir->init([&](const auto& f) { replayed.push_back(f); });
  ASSERT_TRUE(run_until([&] { return rec.done == 2; }));
  EXPECT_EQ(replayed.size(), 3u);
  EXPECT_TRUE(std::find(replayed.begin(), replayed.end(), first) != replayed.end());

  EXPECT_TRUE(DirectoryAsync::purge_dir_from_cache(dir));
  EXPECT_FALSE(DirectoryAsync::cache_lookup(Gio::File::create_for_path(folder)));
  EXPECT_NE(dir, DirectoryAsync::from_gfile(Gio::File::create_for_path(folder)));
  std::weak_ptr<DirectoryAsync> weak = dir;
  dir.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(Directory, HiddenFilesLoadOnRequest) {
  GOF::Preferences::reset_for_tests();
  std::string folder = make_folder("hidden");
  for (const char* n : {".secret", "backup~", "plain"}) write_file(folder + "/" + n);
  auto prefs = GOF::Preferences::get_default();
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));
  EXPECT_EQ(rec.loaded, std::vector<std::string>{"plain"});
  EXPECT_EQ(dir->displayed_count(), 1u);
  EXPECT_EQ(dir->files_count(), 3u);

  rec.loaded.clear();
  prefs->property_show_hidden_files() = true;
  dir->load_hiddens();
  std::sort(rec.loaded.begin(), rec.loaded.end());
  EXPECT_EQ(rec.loaded, (std::vector<std::string>{".secret", "backup~"}));
  EXPECT_EQ(dir->displayed_count(), 3u);

  // Hidden again: the listener cleared its list and gets every shown file back.
  rec.loaded.clear();
  prefs->property_show_hidden_files() = false;
  dir->load_hiddens();
  EXPECT_EQ(rec.loaded, std::vector<std::string>{"plain"});
}

TEST(Directory, OutsideChangesArriveAsAddedChangedAndDeleted) {
  std::string folder = make_folder("watched");
  write_file(folder + "/keep", "1");
  write_file(folder + "/old-name", "x");
  write_file(folder + "/doomed", "x");
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));

  write_file(folder + "/fresh", "new");
  ASSERT_TRUE(run_until([&] { return contains(rec.added, "fresh"); }));
  EXPECT_TRUE(dir->file_hash_lookup_location(Gio::File::create_for_path(folder + "/fresh")));

  FILE* f = std::fopen((folder + "/keep").c_str(), "ab");
  std::fputs("more content", f);
  std::fclose(f);
  ASSERT_TRUE(run_until([&] { return contains(rec.changed, "keep"); }));
  EXPECT_EQ(dir->file_hash_lookup_location(Gio::File::create_for_path(folder + "/keep"))->get_size(), 13u);

  ASSERT_EQ(g_rename((folder + "/old-name").c_str(), (folder + "/new-name").c_str()), 0);
  ASSERT_TRUE(
      run_until([&] { return contains(rec.deleted, "old-name") && contains(rec.added, "new-name"); }));
  EXPECT_FALSE(dir->file_hash_lookup_location(Gio::File::create_for_path(folder + "/old-name")));

  ASSERT_EQ(g_unlink((folder + "/doomed").c_str()), 0);
  ASSERT_TRUE(run_until([&] { return contains(rec.deleted, "doomed"); }));
  EXPECT_EQ(dir->files_count(), 3u);  // keep, fresh, new-name
  EXPECT_EQ(rec.done, 1);
}

TEST(Directory, ChangesWhileBlockedWaitForTheUnblock) {
  std::string folder = make_folder("blocked");
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));
  dir->block_monitor();
  write_file(folder + "/early");
  write_file(folder + "/sentinel");
  // The monitor's report is pending once the file has been seen by a second, unblocked watcher.
  auto probe = Gio::File::create_for_path(folder)->monitor_directory();
  bool seen = false;
  probe->signal_changed().connect([&](const auto& file, const auto&, Gio::FileMonitorEvent) {
    if (file->get_basename() == "later") seen = true;
  });
  write_file(folder + "/later");
  ASSERT_TRUE(run_until([&] { return seen; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(rec.added.empty());
  dir->unblock_monitor();
  ASSERT_TRUE(run_until([&] { return rec.added.size() == 3; }));
}

// Root reads every folder, so the denied load runs as nobody in a child of this test program.
TEST(Directory, AFolderWithoutReadPermissionReportsPermissionDenied) {
  if (const char* locked = g_getenv("FILES_CORE_LOCKED_FOLDER")) {
    ASSERT_NE(geteuid(), 0u);
    auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(locked));
    Recorder rec(*dir);
    dir->init();
    ASSERT_TRUE(run_until([&] { return rec.done > 0; }));
    EXPECT_EQ(rec.done, 1);
    EXPECT_TRUE(rec.loaded.empty());
    EXPECT_EQ(dir->get_state(), DirectoryAsync::State::FAILED);
    EXPECT_TRUE(dir->get_permission_denied());
    EXPECT_FALSE(dir->get_can_load());
    EXPECT_EQ(dir->get_error_message(), "permission denied");

    // Beside it, a readable folder: the rights of its files are this user's, not root's.
    auto open = DirectoryAsync::from_gfile(Gio::File::create_for_path(std::string(locked) + "-open"));
    Recorder open_rec(*open);
    open->init();
    ASSERT_TRUE(run_until([&] { return open_rec.done > 0; }));
    auto file = [&](const char* name) {
      return open->file_hash_lookup_location(
          Gio::File::create_for_path(std::string(locked) + "-open/" + name));
    };
    ASSERT_TRUE(file("private") && file("shared") && file("mine"));
    EXPECT_FALSE(file("private")->is_readable());
    EXPECT_TRUE(file("shared")->is_readable());
    EXPECT_FALSE(file("shared")->is_writable());
    EXPECT_TRUE(file("mine")->is_writable());
    EXPECT_EQ(file("private")->get_emblems(), std::vector<std::string>{"emblem-unreadable"});
    EXPECT_EQ(file("shared")->get_emblems(), std::vector<std::string>{"emblem-readonly"});
    EXPECT_TRUE(file("mine")->get_emblems().empty());
    return;
  }
  std::string folder = make_folder("locked");
  write_file(folder + "/inside");
  ASSERT_EQ(g_chmod(folder.c_str(), 0700), 0);
  const std::string open = folder + "-open";
  ASSERT_EQ(g_mkdir(open.c_str(), 0755), 0);
  write_file(open + "/private");
  write_file(open + "/shared");
  write_file(open + "/mine");
  ASSERT_EQ(g_chmod((open + "/private").c_str(), 0600), 0);
  ASSERT_EQ(g_chmod((open + "/shared").c_str(), 0644), 0);
  ASSERT_EQ(g_chmod((open + "/mine").c_str(), 0644), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((open + "/mine").c_str(), 65534, 65534), 0);
  }
  if (geteuid() != 0) {
    ASSERT_EQ(g_chmod(folder.c_str(), 0), 0);
    g_setenv("FILES_CORE_LOCKED_FOLDER", folder.c_str(), TRUE);
    GTEST_SKIP() << "not root: run the child part in place instead";
  }
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string env_arg = std::string("FILES_CORE_LOCKED_FOLDER=") + folder;
  auto result = Halcyra::Test::run_command(
      {"env", env_arg, "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", exe,
       "--gtest_filter=Directory.AFolderWithoutReadPermissionReportsPermissionDenied"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

TEST(Directory, AMissingFolderEndsItsLoadWithDoneLoading) {
  std::string folder = make_folder("gone") + "/not-there";
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done > 0; }));
  EXPECT_FALSE(dir->get_exists());
  EXPECT_FALSE(dir->get_can_load());
  EXPECT_FALSE(dir->get_permission_denied());
}

TEST(Directory, ACancelledLoadReportsNothingMoreAndCanStartAgain) {
  std::string folder = make_folder("cancel");
  for (int i = 0; i < 50; ++i) write_file(folder + "/f" + std::to_string(i));
  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  dir->set_batch_size(10);
  Recorder rec(*dir);
  dir->init();
  dir->cancel();
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(rec.done, 0);
  EXPECT_EQ(dir->get_state(), DirectoryAsync::State::NOT_LOADED);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));
  EXPECT_EQ(dir->files_count(), 50u);
}

namespace {
void write_png(const std::string& path) {
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gdk_pixbuf_fill(pix, 0x336699ff);
  char* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  ASSERT_TRUE(gdk_pixbuf_save(pix, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pix);
}
}  // namespace

TEST(Directory, ThumbnailStateComesFromTheFreedesktopCache) {
  std::string folder = make_folder("thumbs");
  const time_t now = time(nullptr);
  struct Case {
    const char* name;
    const char* normal;  // "fresh", "stale" or nothing, the same for "large"
    const char* large;
    int icon_size;
    GOF::ThumbState state;
    bool expect_large;
  } cases[] = {
      {"fresh.jpg", "fresh", nullptr, 48, GOF::ThumbState::READY, false},
      {"stale.jpg", "stale", nullptr, 48, GOF::ThumbState::UNKNOWN, false},
      {"none.jpg", nullptr, nullptr, 48, GOF::ThumbState::UNKNOWN, false},
      {"both-big.jpg", "fresh", "fresh", 256, GOF::ThumbState::READY, true},
      {"both-small.jpg", "fresh", "fresh", 128, GOF::ThumbState::READY, false},
      {"only-normal-big.jpg", "fresh", nullptr, 256, GOF::ThumbState::READY, false},
  };
  for (const auto& c : cases) {
    std::string path = folder + "/" + c.name;
    write_file(path, "not really a picture");
    FilesCoreTest::set_mtime(path, now - 100);
    std::string uri = Gio::File::create_for_path(path)->get_uri();
    for (bool large : {false, true}) {
      const char* kind = large ? c.large : c.normal;
      if (!kind) continue;
      std::string thumb = GOF::File::thumbnail_cache_path(uri, large);
      write_png(thumb);
      FilesCoreTest::set_mtime(thumb, std::string(kind) == "fresh" ? now : now - 1000);
    }
  }
  EXPECT_EQ(GOF::File::thumbnail_cache_path("file:///x", false)
                .rfind(std::string(g_get_user_cache_dir()) + "/thumbnails/normal/", 0),
            0u);

  auto dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
  Recorder rec(*dir);
  dir->init();
  ASSERT_TRUE(run_until([&] { return rec.done == 1; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int thumbs = 0;
    std::set<std::string> changed;
    Halcyra::ScopedConnection a;
    a = dir->signal_thumbs_loaded().connect([&] { ++thumbs; });
    Halcyra::ScopedConnection b;
    b = dir->signal_icon_changed().connect([&](const auto& f) { changed.insert(f->get_basename()); });
    dir->queue_load_thumbnails(c.icon_size);
    ASSERT_TRUE(run_until([&] { return thumbs == 1; }));
    auto file = dir->file_hash_lookup_location(Gio::File::create_for_path(folder + "/" + c.name));
    EXPECT_EQ(file->get_thumb_state(), c.state);
    if (c.state == GOF::ThumbState::READY) {
      EXPECT_EQ(file->get_thumbnail_path(), GOF::File::thumbnail_cache_path(file->get_uri(), c.expect_large));
    } else {
      EXPECT_TRUE(file->get_thumbnail_path().empty());
    }
  }
}

TEST(FileObjects, OneObjectPerLocationKeptOnlyWhileHeld) {
  std::string folder = make_folder("identity");
  write_file(folder + "/one");
  const size_t before = GOF::File::live_count();
  auto a = GOF::File::get(Gio::File::create_for_path(folder + "/one"));
  auto b = GOF::File::get_by_uri(Gio::File::create_for_path(folder + "/one")->get_uri());
  EXPECT_EQ(a, b);
  EXPECT_EQ(GOF::File::live_count(), before + 1);
  EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(a->gobj(), GOF::File::get_type()));
  ASSERT_TRUE(a->ensure_query_info());
  EXPECT_EQ(a->get_display_name(), "one");
  EXPECT_FALSE(a->is_folder());
  bool destroyed = false;
  Halcyra::ScopedConnection c;
  c = a->signal_destroy().connect([&] { destroyed = true; });
  a.reset();
  EXPECT_FALSE(destroyed);
  b.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(GOF::File::live_count(), before);
  EXPECT_FALSE(GOF::File::lookup(Gio::File::create_for_path(folder + "/one")));
  EXPECT_FALSE(GOF::File::get(Gio::File::create_for_path(folder + "/missing"))->ensure_query_info());
}

TEST(FileObjects, TheSortOrderComesFromTheFolderMetadata) {
  struct Case {
    const char* column;
    const char* reversed;
    int id;
    bool is_reversed;
  } cases[] = {
      {"name", "false", 3, false},   {"size", "true", 4, true},    {"type", "false", 5, false},
      {"modified", "true", 6, true}, {"colour", "true", -1, true}, {nullptr, nullptr, -1, false},
  };
  std::string folder = make_folder("sorted");
  int n = 0;
  for (const auto& c : cases) {
    auto file = GOF::File::get(Gio::File::create_for_path(folder + "/f" + std::to_string(n++)));
    auto info = Glib::wrap(g_file_info_new());
    info->set_name("f");
    if (c.column) info->set_attribute_string("metadata::vindle-sort-column-id", c.column);
    if (c.reversed) info->set_attribute_string("metadata::vindle-sort-reversed", c.reversed);
    file->update(info);
    EXPECT_EQ(file->get_sort_column_id(), c.id) << (c.column ? c.column : "none");
    EXPECT_EQ(file->get_sort_reversed(), c.is_reversed) << (c.column ? c.column : "none");
  }
}

TEST(FileObjects, TheModificationTextFollowsTheDateFormat) {
  GOF::Preferences::reset_for_tests();
  std::string folder = make_folder("dates");
  write_file(folder + "/old");
  FilesCoreTest::set_mtime(folder + "/old", 1262347200);  // 2010-01-01 12:00 UTC
  auto file = GOF::File::get(Gio::File::create_for_path(folder + "/old"));
  ASSERT_TRUE(file->query_update());
  auto prefs = GOF::Preferences::get_default();
  prefs->property_date_format() = "iso";
  const std::string iso = file->get_formated_modified();
  EXPECT_EQ(iso.rfind("2010-01-01 ", 0), 0u) << iso;
  prefs->property_date_format() = "informal";
  EXPECT_NE(file->get_formated_modified(), iso);
  EXPECT_NE(file->get_formated_modified().find("2010"), std::string::npos);
}
