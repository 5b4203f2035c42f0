// The directory monitor on a real folder tree: discovery with hidden entries, symbolic links and
// loops; run-time events from real inotify for changes made with coreutils, with deletions held on a
// manual clock so that pairing into moves does not depend on real time.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glibmm/fileutils.h>

#include <algorithm>
#include <string>
#include <vector>

#include "photos/monitors/directory-monitor.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using FileRef = DirectoryMonitor::FileRef;
using InfoRef = DirectoryMonitor::InfoRef;
using Halcyra::Test::run_checked;
using Halcyra::Test::run_until;

// Gives each test its own folder tree, a monitor on it and a list of what the monitor announced.
// Its members are public because the case table in DiscoveryOfOddRoots calls them from plain
// lambdas.
class Monitored : public ::testing::Test {
 public:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    top = Halcyra::Test::make_temp_subdir("dirmon");
    // The watched root lies one level below the temporary folder, so a test can keep files beside
    // it that are outside the watch but within reach of a plain rename.
    root = top + "/root";
    mkdir("");
  }
  void TearDown() override {
    // The monitor is null when a test ends before start.
    if (monitor) monitor->close();
  }

  // With -p the missing parents are made too, and a folder that already exists is no error; an
  // empty path makes the root itself.
  void mkdir(const std::string& rel) { run_checked({"mkdir", "-p", root + "/" + rel}); }
  void write(const std::string& rel, const std::string& text = "picture") {
    // Text and path are passed as $1 and $2, so the shell does not parse them; the extra "sh"
    // fills $0. printf %s adds no newline, so "12345" is a file of exactly 5 bytes.
    run_checked({"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", text, root + "/" + rel});
  }
  std::string rel(const FileRef& file) const {
    std::string path = file->get_path();
    // The prefix includes the slash, so a sibling whose name merely begins like the root is not
    // shortened. The root becomes "." and a path outside it stays whole.
    return path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path == root ? "." : path;
  }
  FileRef at(const std::string& rel_path) const { return Gio::File::create_for_path(root + "/" + rel_path); }

  // Every notification, in order, as "kind path [path]".
  void start(bool recursive = true, bool monitoring = true) {
    // The signals are connected before start_discovery, so that not even the first notification is
    // missed.
    monitor = DirectoryMonitor::create(Gio::File::create_for_path(root), recursive, monitoring, clock);
    // The outer lambda takes the event's name and returns the handler. Capturing the bare pointer
    // is sound because each name is a string literal, which outlives the monitor.
    auto one = [this](const char* kind) {
      return [this, kind](const FileRef& f) { events.push_back(std::string(kind) + " " + rel(f)); };
    };
    auto with_info = [this](const char* kind) {
      return [this, kind](const FileRef& f, const InfoRef&) { events.push_back(std::string(kind) + " " + rel(f)); };
    };
    auto moved = [this](const char* kind) {
      return [this, kind](const FileRef& a, const FileRef& b, const InfoRef&) {
        events.push_back(std::string(kind) + " " + rel(a) + " " + rel(b));
      };
    };
    monitor->signal_discovery_started().connect([this] { events.push_back("discovery-started"); });
    monitor->signal_discovery_completed().connect([this] {
      events.push_back("discovery-completed");
      ++completed;
    });
    monitor->signal_discovery_failed().connect([this](const std::string&) { events.push_back("discovery-failed"); });
    monitor->signal_file_discovered().connect(with_info("file-discovered"));
    monitor->signal_directory_discovered().connect(with_info("directory-discovered"));
    monitor->signal_file_created().connect(with_info("file-created"));
    monitor->signal_directory_created().connect(with_info("directory-created"));
    monitor->signal_file_moved().connect(moved("file-moved"));
    monitor->signal_directory_moved().connect(moved("directory-moved"));
    monitor->signal_file_deleted().connect(one("file-deleted"));
    monitor->signal_directory_deleted().connect(one("directory-deleted"));
    monitor->signal_root_deleted().connect(one("root-deleted"));
    monitor->start_discovery();
    // The count is never reset here. A test that starts a second monitor must set it to 0 first,
    // or this wait ends at once on the earlier discovery.
    ASSERT_TRUE(run_until([this] { return completed > 0; }));
  }

  bool seen(const std::string& event) const { return std::count(events.begin(), events.end(), event) > 0; }
  // Empties the list as it returns it, so the next check sees only what came afterwards.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::vector<std::string> sorted(std::vector<std::string> v) const {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Waits for the platform to report something, then lets held deletions expire.
  void expire_deletions() {
    // The wait must come first: events reach the monitor through the main loop, and a deletion
    // that arrives after the clock has moved would start its hold from the later time.
    ASSERT_TRUE(run_until([this] { return monitor->get_pending_event_count() > 0; }));
    // Held deletions are looked at by a periodic sweep, so the hold alone may not be enough; one
    // more sweep interval makes sure that a sweep runs after the hold has ended.
    clock->advance(DirectoryMonitor::DELETED_EXPIRATION_MSEC + DirectoryMonitor::DELETED_SWEEP_MSEC);
  }

  std::string top, root;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<DirectoryMonitor> monitor;
  std::vector<std::string> events;
  int completed = 0;
};

TEST_F(Monitored, DiscoveryAnnouncesVisibleFilesAndSkipsHiddenLinksAndLoops) {
  mkdir("sub/deep");
  mkdir(".hidden-dir");
  write("a.jpg");
  write(".hidden.jpg");
  write("sub/b.jpg");
  write("sub/deep/c.jpg");
  write(".hidden-dir/d.jpg");
  run_checked({"ln", "-s", root + "/a.jpg", root + "/link-to-file.jpg"});
  // This link leads back to the root from inside it, so following it would never end.
  run_checked({"ln", "-s", root, root + "/sub/loop"});
  // Lies beside the root, so discovery does not meet it; it serves below as a second path to the
  // same files.
  run_checked({"ln", "-s", root, top + "/outside"});
  start();

  std::vector<std::string> all = take();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front(), "discovery-started");
  EXPECT_EQ(all[1], "directory-discovered .") << "the root is announced before its children";
  EXPECT_EQ(all.back(), "discovery-completed");
  EXPECT_EQ(completed, 1);
  // The two ends were checked by position. The rest is sorted, because the order of entries within
  // a folder is up to the file system.
  all.erase(all.begin());
  all.pop_back();
  EXPECT_EQ(sorted(all), sorted({"directory-discovered .", "directory-discovered sub", "directory-discovered sub/deep",
                                 "file-discovered a.jpg", "file-discovered sub/b.jpg", "file-discovered sub/deep/c.jpg"}));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Directory loop detected at " + root + "/sub/loop"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Skipping hidden file/directory " + root + "/.hidden.jpg"));
  EXPECT_FALSE(monitor->get_file_info(at("link-to-file.jpg")));

  // The same file under another path: not known by location, known by its file ID.
  FileRef other = Gio::File::create_for_path(top + "/outside/a.jpg");
  EXPECT_FALSE(monitor->get_file_info(other));
  // Compares the references, so it holds only if the lookup returns the monitor's own stored entry
  // and not a fresh query of the same file.
  EXPECT_EQ(monitor->query_file_info(other), monitor->get_file_info(at("a.jpg")));
  EXPECT_TRUE(monitor->is_in_root(at("sub/b.jpg")));
  EXPECT_FALSE(monitor->is_in_root(Gio::File::create_for_path(root)));
}

// Each root is simple enough for a full comparison in order: at most one child is announced, so
// nothing needs sorting.
TEST_F(Monitored, DiscoveryOfOddRoots) {
  struct Case {
    const char* name;
    std::function<void(Monitored&)> make;
    bool recursive;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty", [](Monitored&) {}, true, {"discovery-started", "directory-discovered .", "discovery-completed"}},
      {"flat",
       [](Monitored& t) {
         // Without recursion the subfolder itself goes unannounced too, not just the file in it.
         t.mkdir("sub");
         t.write("sub/b.jpg");
         t.write("a.jpg");
       },
       false,
       {"discovery-started", "directory-discovered .", "file-discovered a.jpg", "discovery-completed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the root, so that files of one case do not show up in the next.
    run_checked({"rm", "-rf", root});
    mkdir("");
    c.make(*this);
    completed = 0;
    events.clear();
    // Monitoring is off, so the list holds discovery's notifications and nothing from file events.
    start(c.recursive, false);
    EXPECT_EQ(take(), c.expected);
    // The next start replaces the pointer, and TearDown closes only the last monitor.
    monitor->close();
  }

  // A root that is a file fails discovery, which still completes.
  run_checked({"rm", "-rf", root});
  // Puts a regular file at the root's own path. The write helper cannot do this, since it joins a
  // name below the root.
  run_checked({"sh", "-c", "echo x > \"$1\"", "sh", root});
  completed = 0;
  start(true, false);
  // The root is not announced as a directory, yet completion still comes; the wait in start
  // depends on that.
  EXPECT_EQ(take(), (std::vector<std::string>{"discovery-started", "discovery-failed", "discovery-completed"}));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Not a directory (G_FILE_TYPE_REGULAR)"));
}

TEST_F(Monitored, RenameAndMoveBetweenFoldersAreMoves) {
  mkdir("sub");
  write("a.jpg");
  start();
  // Drops discovery's notifications, so the comparisons below cover the moves alone.
  take();

  run_checked({"mv", root + "/a.jpg", root + "/b.jpg"});
  ASSERT_TRUE(run_until([this] { return !events.empty(); }));
  // The clock has not moved, so a rename within one folder is announced without waiting for any
  // hold to end.
  EXPECT_EQ(take(), std::vector<std::string>{"file-moved a.jpg b.jpg"});
  EXPECT_FALSE(monitor->get_file_info(at("a.jpg")));
  EXPECT_TRUE(monitor->get_file_info(at("b.jpg")));

  // Another folder: the platform reports a deletion and a creation, paired by the file's ID while the
  // deletion is held (the clock does not move).
  run_checked({"mv", root + "/b.jpg", root + "/sub/c.jpg"});
  ASSERT_TRUE(run_until([this] { return !events.empty(); }));
  EXPECT_EQ(take(), std::vector<std::string>{"file-moved b.jpg sub/c.jpg"});
  // Checking the list while events are still queued would prove nothing, as one of them could yet
  // add a notification.
  ASSERT_TRUE(run_until([this] { return monitor->get_pending_event_count() == 0; }));
  EXPECT_TRUE(events.empty()) << "the target folder's report of the same move adds nothing";
  EXPECT_TRUE(monitor->get_file_info(at("sub/c.jpg")));
}

TEST_F(Monitored, AnExpiredDeletionIsNotPairedWithALaterCreation) {
  mkdir("sub");
  // Same name, size and content as the later file, and the file system may even hand out the same
  // ID again. Only the expiry keeps the two apart.
  write("a.jpg", "same bytes");
  start();
  take();

  run_checked({"rm", root + "/a.jpg"});
  expire_deletions();
  ASSERT_TRUE(run_until([this] { return !events.empty(); }));
  // Waiting for this announcement before writing the new file puts the creation clearly after the
  // end of the hold.
  EXPECT_EQ(take(), std::vector<std::string>{"file-deleted a.jpg"});

  write("sub/a.jpg", "same bytes");
  ASSERT_TRUE(run_until([this] { return seen("file-created sub/a.jpg"); }));
}

TEST_F(Monitored, AnUnrelatedFileOfTheSameSizeAndSecondIsNoMove) {
  mkdir("sub");
  // Both files are 5 bytes long and get the same modification time, so size and second agree and
  // only the ID differs. The time is set before start, because discovery is what records it.
  write("a.jpg", "12345");
  run_checked({"touch", "-d", "2020-01-01 10:00:00", root + "/a.jpg"});
  start();
  take();

  // A different file (another inode on the same file system) that only looks alike, moved in whole.
  run_checked({"sh", "-c", "printf abcde > \"$1\" && touch -d '2020-01-01 10:00:00' \"$1\"", "sh", top + "/b.jpg"});
  run_checked({"rm", root + "/a.jpg"});
  // The deletion has to be held before the other file arrives; otherwise there would be nothing to
  // pair it with and the test would pass without trying.
  ASSERT_TRUE(run_until([this] { return monitor->get_pending_event_count() > 0; }));
  run_checked({"mv", top + "/b.jpg", root + "/sub/b.jpg"});
  // Its creation and completion have been looked at for a pairing, behind the held deletion.
  ASSERT_TRUE(run_until([this] {
    size_t pending = monitor->get_pending_event_count();
    // Three events are expected: the held deletion, the creation and its completion. With 3
    // pending and 2 ready, only the deletion is still waiting. A wrong pairing would announce a
    // move instead, so any notification ends the wait too and the checks below then fail.
    return !events.empty() || (pending >= 3 && monitor->get_ready_event_count() == pending - 1);
  }));
  clock->advance(DirectoryMonitor::DELETED_EXPIRATION_MSEC + DirectoryMonitor::DELETED_SWEEP_MSEC);
  ASSERT_TRUE(run_until([this] { return seen("file-created sub/b.jpg"); }));
  // The creation waited behind the deletion, so it must be announced second.
  EXPECT_EQ(events.front(), "file-deleted a.jpg");
  EXPECT_FALSE(seen("file-moved a.jpg sub/b.jpg"));
}

TEST_F(Monitored, MovedFolderMovesEverythingBelowItChildrenFirst) {
  mkdir("sub/deep");
  write("sub/b.jpg");
  write("sub/deep/c.jpg");
  start();
  take();

  run_checked({"mv", root + "/sub", root + "/moved"});
  ASSERT_TRUE(run_until([this] { return seen("directory-moved sub moved"); }));
  // Compared unsorted, because the order is the point: a folder is announced only after everything
  // below it, at both levels.
  EXPECT_EQ(take(), (std::vector<std::string>{"file-moved sub/deep/c.jpg moved/deep/c.jpg",
                                              "directory-moved sub/deep moved/deep", "file-moved sub/b.jpg moved/b.jpg",
                                              "directory-moved sub moved"}));
  EXPECT_TRUE(monitor->get_file_info(at("moved/deep/c.jpg")));
  EXPECT_FALSE(monitor->get_file_info(at("sub/deep/c.jpg")));

  // The watches followed: a file created in the moved folder is seen, once the moved folder's own
  // report of leaving its place has expired (it holds back what follows it).
  write("moved/deep/new.jpg");
  ASSERT_TRUE(run_until([this] {
    // The clock moves one sweep each time the condition is tried, since it is not known at which
    // real moment the platform's report arrives.
    clock->advance(DirectoryMonitor::DELETED_SWEEP_MSEC);
    return seen("file-created moved/deep/new.jpg");
  }));
}

TEST_F(Monitored, FolderLeavingTheTreeCascadesDeletes) {
  mkdir("sub/deep");
  write("sub/b.jpg");
  write("sub/deep/c.jpg");
  write("keep.jpg");
  start();
  take();

  // Out of the watched tree: only the folder's own deletion is reported, the rest follows from the map.
  run_checked({"mv", root + "/sub", top + "/gone"});
  expire_deletions();
  ASSERT_TRUE(run_until([this] { return seen("directory-deleted sub"); }));
  EXPECT_EQ(take(), (std::vector<std::string>{"file-deleted sub/deep/c.jpg", "directory-deleted sub/deep",
                                              "file-deleted sub/b.jpg", "directory-deleted sub"}));
  EXPECT_FALSE(monitor->get_file_info(at("sub/deep/c.jpg")));
  // The control: the cascade stops at the folder that left.
  EXPECT_TRUE(monitor->get_file_info(at("keep.jpg")));
}

TEST_F(Monitored, CreatedFoldersAndLinksAtRunTime) {
  mkdir("target");
  write("target/t.jpg");
  start();
  take();

  run_checked({"ln", "-s", root + "/target/t.jpg", root + "/file-link.jpg"});
  run_checked({"mkdir", top + "/elsewhere"});
  // The file exists before the link to its folder does, so it has to be found by exploring the new
  // link.
  run_checked({"sh", "-c", "echo x > \"$1\"", "sh", top + "/elsewhere/e.jpg"});
  run_checked({"ln", "-s", top + "/elsewhere", root + "/dir-link"});
  // Made last in the same folder as the links. Once it is announced, the file link's earlier event
  // has had its turn, which gives the checks for its absence below their meaning.
  run_checked({"mkdir", root + "/fresh"});
  // Either announcement will do; what counts is that the content of a linked folder is found.
  ASSERT_TRUE(run_until([this] { return seen("file-discovered dir-link/e.jpg") || seen("file-created dir-link/e.jpg"); }));
  ASSERT_TRUE(run_until([this] { return seen("directory-created fresh"); }));
  EXPECT_TRUE(seen("directory-created dir-link"));
  EXPECT_FALSE(seen("file-created file-link.jpg"));
  EXPECT_FALSE(monitor->get_file_info(at("file-link.jpg")));
  EXPECT_EQ(completed, 1) << "a folder explored at run time does not complete discovery again";
}

TEST(FileInfoMap, MatchesByIdAndAcrossFileSystemsOnlyBySizeAndSecond) {
  // Builds the attributes by hand, so IDs and file systems can be combined in ways a single test
  // disk could not offer. A null ID leaves the attribute unset.
  auto info = [](const char* id, const char* fs, goffset size, guint64 mtime) {
    InfoRef i = Glib::wrap(g_file_info_new());
    if (id) i->set_attribute_string(G_FILE_ATTRIBUTE_ID_FILE, id);
    i->set_attribute_string(G_FILE_ATTRIBUTE_ID_FILESYSTEM, fs);
    i->set_size(size);
    i->set_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED, mtime);
    i->set_file_type(Gio::FILE_TYPE_REGULAR);
    return i;
  };
  DirectoryMonitor::FileInfoMap map;
  FileRef known = Gio::File::create_for_path("/lib/a.jpg");
  ASSERT_TRUE(map.update(known, info("(1,10)", "fs1", 100, 5000)));
  // An entry without an ID is refused, not stored without one; the size of 0 after the single
  // removal at the end confirms it.
  EXPECT_FALSE(map.update(Gio::File::create_for_path("/lib/no-id.jpg"), info(nullptr, "fs1", 1, 1)));

  struct Case {
    const char* name;
    InfoRef candidate;
    bool match;
  } cases[] = {
      {"same ID", info("(1,10)", "fs1", 7, 1), true},
      {"same file system, other ID, same size and second", info("(1,11)", "fs1", 100, 5000), false},
      {"other file system, same size and second", info("(2,11)", "fs2", 100, 5000), true},
      {"other file system, other size", info("(2,11)", "fs2", 101, 5000), false},
      {"other file system, other second", info("(2,11)", "fs2", 100, 5001), false},
      {"no ID", info(nullptr, "fs2", 100, 5000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRef match = map.find_match(c.candidate);
    EXPECT_EQ(bool(match), c.match);
    // EXPECT_EQ lets the test go on after a failure, so an empty match must not be dereferenced.
    if (match) {
      EXPECT_TRUE(match->equal(known));
    }
  }

  // The same ID under a second path is one entry, found under the first.
  EXPECT_TRUE(map.contains(Gio::File::create_for_path("/elsewhere/a.jpg"), info("(1,10)", "fs1", 100, 5000)));
  // With empty attributes there is no ID to go by, so the entry has to be found by its location.
  ASSERT_TRUE(map.remove(known, InfoRef()));
  EXPECT_EQ(map.size(), 0u);
}

// A file replaced under its name (a temporary renamed over it) or removed gives its ID back: a new
// folder the file system then gives that ID to is not taken for one already known (a loop).
TEST(FileInfoMap, AFileReplacedOrRemovedKeepsNoIdForANewFolder) {
  auto info = [](const char* id, Gio::FileType type) {
    InfoRef i = Glib::wrap(g_file_info_new());
    i->set_attribute_string(G_FILE_ATTRIBUTE_ID_FILE, id);
    i->set_file_type(type);
    return i;
  };
  DirectoryMonitor::FileInfoMap map;
  const FileRef photo = Gio::File::create_for_path("/lib/2024/05/a.jpg");
  const FileRef refused = Gio::File::create_for_path("/lib/2024/05/b.jpg");
  ASSERT_TRUE(map.update(photo, info("(1,10)", Gio::FILE_TYPE_REGULAR)));
  ASSERT_TRUE(map.update(refused, info("(1,11)", Gio::FILE_TYPE_REGULAR)));
  // Rewritten: the same name with a new ID.
  ASSERT_TRUE(map.update(photo, info("(1,12)", Gio::FILE_TYPE_REGULAR)));
  // Removed, as the monitor knew it.
  ASSERT_TRUE(map.remove(refused, map.get_info(refused)));
  // The first ID was given up by a rewrite, the second by a removal; neither may still lead to an
  // entry.
  for (const char* id : {"(1,10)", "(1,11)"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(map.contains(Gio::File::create_for_path("/lib/2024/06"), info(id, Gio::FILE_TYPE_DIRECTORY)));
  }
  EXPECT_TRUE(map.contains(photo, info("(1,12)", Gio::FILE_TYPE_REGULAR)));
  // Only the rewritten photo is left, so the rewrite replaced its entry and did not add one.
  EXPECT_EQ(map.size(), 1u);

  // A new folder given a removed file's ID before that removal is reported: the removal, reported
  // later, takes the file's entry and leaves the folder's.
  const FileRef copy = Gio::File::create_for_path("/lib/2024/05/c.jpg");
  const FileRef folder = Gio::File::create_for_path("/lib/2027/01");
  ASSERT_TRUE(map.update(copy, info("(1,13)", Gio::FILE_TYPE_REGULAR)));
  // Two locations now claim one ID, and the later claim takes it over.
  ASSERT_TRUE(map.update(folder, info("(1,13)", Gio::FILE_TYPE_DIRECTORY)));
  // The attributes passed still carry (1,13), which by now belongs to the folder. Removing by ID
  // would delete the wrong entry, so the location has to decide.
  ASSERT_TRUE(map.remove(copy, map.get_info(copy)));
  EXPECT_FALSE(map.get_info(copy));
  ASSERT_TRUE(map.get_info(folder));
  EXPECT_TRUE(map.contains(folder, info("(1,13)", Gio::FILE_TYPE_DIRECTORY)));
  // Asks in the other direction, from ID to location: the folder must still be found by its ID,
  // not merely still be stored.
  EXPECT_TRUE(map.holder_of(info("(1,13)", Gio::FILE_TYPE_DIRECTORY))->equal(folder));
}

}  // namespace
