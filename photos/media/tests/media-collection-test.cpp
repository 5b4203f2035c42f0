// Media collections and their registry on a real library file: transactions, the trash can and
// offline bin, import rolls and flags, removal with tombstones, lookups by source id, and lifetimes.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include "photos/core/data-view.h"
#include "photos/core/thumbnail-view.h"
#include "photos/db/tombstone-table.h"
#include "photos/media/tests/media-fixture.h"
#include "tests/support/log-capture.h"

namespace MediaTest {
namespace {

// Changes of all kinds made between the registry's begin and commit reach the database as one
// unit. Membership news from import_many goes out at once, while alterations wait for the commit
// and are then merged, so the two edits of harbour make a single entry. What follows from an
// alteration, such as leaving the collection for the trash can, is announced after it.
TEST_F(Library, RegistryTransactionIsOneDatabaseTransactionAndOneMergedAnnouncementPerCollection) {
  auto harbour = photo("harbour"), dunes = photo("dunes"), pier = photo("pier");
  auto clip = video("clip");
  photos->import_many({harbour, dunes});
  videos->import_many({clip});
  // Recording starts after the first imports, so their added and import-roll events don't appear
  // in the expected lists.
  record(*photos, "photos");
  record(*videos, "videos");
  // Tracing also starts late. The statements of the two imports above would otherwise add to the
  // BEGIN and COMMIT counts.
  trace_statements();

  registry()->begin_transaction_on_all();
  photos->import_many({pier});
  harbour->set_title("Harbour at dawn");
  harbour->set_comment("low tide");
  dunes->trash();
  clip->mark_flagged();
  // Nothing of the alterations is told before the commit; the database is inside one transaction.
  EXPECT_EQ(events, (std::vector<std::string>{"photos added 1", "photos import-roll"}));
  // SQLite reports autocommit as off for as long as an explicit transaction is open, which makes
  // this a check on the connection itself and not on the controller's counter.
  EXPECT_FALSE(sqlite3_get_autocommit(DatabaseTable::db()));
  registry()->commit_transaction_on_all();

  // The count goes by prefix, so a BEGIN with a qualifier would be found too. Any inner change
  // that opened its own transaction would push it above 1.
  EXPECT_EQ(count_statements("BEGIN"), 1);
  EXPECT_EQ(count_statements("COMMIT"), 1);
  EXPECT_TRUE(sqlite3_get_autocommit(DatabaseTable::db()));
  // Photos come before videos because the fixture registers them in that order. Within the altered
  // line the recorder sorts by bytes, which puts "Harbour" with its capital before "dunes".
  EXPECT_EQ(events, (std::vector<std::string>{
                        "photos added 1",
                        "photos import-roll",
                        "photos altered Harbour at dawn=metadata:comment, metadata:name, indexable:keywords "
                        "dunes=metadata:trashed",
                        "photos removed 1",
                        "photos import-roll",
                        "photos trashcan +1 -0",
                        "videos altered clip=metadata:flagged",
                        "videos flagged",
                    }));
  // The keywords are the title, the file name and the comment, in lower case and joined by blanks.
  // They reflect both edits, although their alteration was announced once.
  EXPECT_EQ(harbour->get_indexable_keywords(), "harbour at dawn harbour.jpg low tide");
  EXPECT_FALSE(photos->contains(*dunes));
  EXPECT_EQ(photos->get_trashcan_contents(), (MediaSourceList{dunes}));
  EXPECT_EQ(videos->get_flagged().count(clip), 1u);
}

TEST_F(Library, TransactionControllerCountsNestedLevels) {
  // Counts calls in place of a real transaction, and can be told to fail in begin_impl the way a
  // storage error would.
  struct Counting : TransactionController {
    int begins = 0, commits = 0;
    bool fail_begin = false;
    void begin_impl() override {
      ++begins;
      if (fail_begin) DatabaseError::domain().raise(DatabaseError::STORAGE, "disk gone");
    }
    void commit_impl() override { ++commits; }
  };
  Counting controller;
  controller.begin();
  controller.begin();
  controller.commit();
  // Two begins need two commits: the first commit lowers the depth from 2 to 1 and must not reach
  // commit_impl.
  EXPECT_EQ(controller.commits, 0);
  controller.commit();
  EXPECT_EQ(controller.begins, 1);
  EXPECT_EQ(controller.commits, 1);

  // The bulk operations bracket even an empty change.
  Flaggable::mark_many_flagged_unflagged(nullptr, nullptr, controller);
  Monitorable::set_many_master_file({}, controller);
  // One begin from the nested pair above and one from each bulk call make 3. The bulk calls commit
  // as well, so the depth is back at 0.
  EXPECT_EQ(controller.begins, 3);
  EXPECT_EQ(controller.commits, 3);

  // Starts at -1, a depth the controller never has, so that a report that doesn't come can't pass
  // for a depth of 0.
  int depth_at_report = -1;
  // The handler reads the depth while the error is being reported, which shows that the failed
  // level is taken back before the report and not after it. It refers to locals of this test, and
  // TearDown unsets it.
  TransactionController::set_error_report([&](const Glib::Error& error) {
    EXPECT_TRUE(DatabaseError::domain().matches(error, DatabaseError::STORAGE));
    depth_at_report = controller.get_depth();
  });
  controller.fail_begin = true;
  // The error from begin_impl goes to the report handler and doesn't leave begin(), so the caller
  // sees no exception here.
  controller.begin();
  EXPECT_EQ(depth_at_report, 0);
  EXPECT_EQ(controller.get_depth(), 0);

  // A failed begin leaves no level to close, so a commit after it runs into the assertion.
  // EXPECT_DEATH runs the statement in a child process, and this one goes on.
  EXPECT_DEATH(controller.commit(), "count > 0");
}

TEST_F(Library, TrashedWinsOverOfflineAndOnlyMetadataMovesMembers) {
  // Pairs a set of flags with the alteration announced for it. The two are independent here: in
  // the fourth row TRASH is set but only an image change is told, so the item stays a member. In
  // the third row both flags are set, and the trash can takes the item while the offline bin
  // doesn't.
  struct Case {
    uint64_t flags;
    const char* alteration;
    bool member, in_trash, in_offline;
  } cases[] = {
      {TRASH, "metadata:trashed", false, true, false},
      {OFFLINE, "metadata:offline", false, false, true},
      {TRASH | OFFLINE, "metadata:trashed, metadata:offline", false, true, false},
      {TRASH, "image:orientation", true, false, false},
      {FLAGGED, "image:orientation", true, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alteration);
    // The counter gives each case its own path, "case0" to "case4", so lookups by master file
    // can't find an item of an earlier case.
    auto item = photo("case" + std::to_string(n++));
    photos->add(item);
    item->set_flags(c.flags, c.alteration);
    EXPECT_EQ(photos->contains(*item), c.member);
    EXPECT_EQ(photos->get_trashcan().contains(*item), c.in_trash);
    EXPECT_EQ(photos->get_offline_bin().contains(*item), c.in_offline);
    EXPECT_EQ(photos->get_flagged().count(item), 0u) << "only a metadata alteration changes the flagged set";
    // Held items stay findable by key and by master file; members by master file.
    if (c.in_trash) {
      EXPECT_EQ(photos->get_trashcan().get_by_id(item->get_row_id()), item);
      EXPECT_EQ(photos->get_trashcan().fetch_by_master_file(item->get_master_file()), item);
      // A held item is found through its holder and no longer through the collection, so each
      // lookup has one answer at most.
      EXPECT_EQ(photos->fetch_by_key(item->get_row_id()), nullptr);
      EXPECT_EQ(photos->fetch_by_master_file(item->get_master_file()), nullptr);
    }
    if (c.member) {
      EXPECT_EQ(photos->fetch_by_master_file(item->get_master_file()), item);
    }
  }

  // Untrashing lets the item go back, with its key and import roll.
  auto item = std::static_pointer_cast<Photo>(photos->get_trashcan_contents().front());
  item->untrash();
  EXPECT_TRUE(photos->contains(*item));
  EXPECT_EQ(photos->fetch_by_key(item->get_row_id()), item);
  EXPECT_EQ(photos->get_trashcan().get_by_id(item->get_row_id()), nullptr);
  // This number is the import id that photo() gives when the test names none.
  MediaSourceList roll = photos->get_import_roll(ImportID(1700000000));
  EXPECT_NE(std::find(roll.begin(), roll.end(), item), roll.end());
}

TEST_F(Library, ImportRollsAndFlaggedSetFollowMembership) {
  // Two photos share roll 100 and one is alone in roll 50, so a roll can be seen both to outlive a
  // member and to go with its last one.
  auto a = photo("a", ImportID(100)), b = photo("b", ImportID(100)), c = photo("c", ImportID(50));
  auto loose = photo("loose", ImportID(0));
  EXPECT_FALSE(registry()->get_last_import_id());
  record(*photos, "photos");
  photos->import_many({loose});
  EXPECT_EQ(events, (std::vector<std::string>{"photos added 1"})) << "import id 0 makes no roll";
  photos->import_many({a, b, c});
  // Roll ids come in ascending order, not in the order of import: 100 was met first, yet 50 leads.
  // The last import id below is the highest of them.
  EXPECT_EQ(photos->get_import_roll_ids(), (std::vector<ImportID>{ImportID(50), ImportID(100)}));
  EXPECT_EQ(registry()->get_last_import_id(), ImportID(100));

  events.clear();
  // Removing a leaves b in roll 100, so the list of ids stays as it was. Removing b empties the
  // roll, and 100 drops out.
  photos->destroy_marked(*photos->mark(a), false);
  EXPECT_EQ(photos->get_import_roll_ids(), (std::vector<ImportID>{ImportID(50), ImportID(100)}));
  photos->destroy_marked(*photos->mark(b), false);
  EXPECT_EQ(photos->get_import_roll_ids(), (std::vector<ImportID>{ImportID(50)}));
  // The roll signal follows both removals, including the first, where a roll lost a member but no
  // id went away. Listeners can't take it to mean that the list of ids changed.
  EXPECT_EQ(events, (std::vector<std::string>{"photos removed 1", "photos import-roll", "photos removed 1",
                                              "photos import-roll"}));

  events.clear();
  c->mark_flagged();
  EXPECT_EQ(photos->get_flagged().count(c), 1u);
  // Destroying a flagged member also takes it out of the flagged set, hence the second "photos
  // flagged" at the end of the list.
  photos->destroy_marked(*photos->mark(c), false);
  EXPECT_TRUE(photos->get_flagged().empty());
  EXPECT_EQ(events, (std::vector<std::string>{"photos altered c=metadata:flagged", "photos flagged",
                                              "photos removed 1", "photos import-roll", "photos flagged"}));
}

TEST_F(Library, MasterFileReplacedMovesTheIndexEntry) {
  auto item = photo("moved");
  photos->add(item);
  auto old_file = item->get_master_file();
  auto new_file = Gio::File::create_for_path("/lib/elsewhere/moved.jpg");
  // The expectations inside the handler prove nothing if it never runs, so the calls are counted
  // as well.
  int told = 0;
  connections += photos->signal_master_file_replaced().connect([&](const std::shared_ptr<MediaSource>& m,
                                                                   const Glib::RefPtr<Gio::File>& o,
                                                                   const Glib::RefPtr<Gio::File>& n) {
    EXPECT_EQ(m, item);
    EXPECT_TRUE(o->equal(old_file));
    EXPECT_TRUE(n->equal(new_file));
    ++told;
  });
  // The photo is the one being changed, yet the collection's index has to follow: the new path
  // must find the item and the old one must find nothing, or a later import could meet a stale
  // entry.
  item->set_master_file(new_file);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(photos->fetch_by_master_file(new_file), item);
  EXPECT_EQ(photos->fetch_by_master_file(old_file), nullptr);
  // Every text but the last is followed by a blank, also when the last one is missing.
  EXPECT_EQ(item->get_indexable_keywords(), "moved moved.jpg ");
}

TEST_F(Library, RemovalFromTheLibraryRecordsTombstonesUnlessFilesAreDeleted) {
  // Both passes run on the same database, one after the other, so the second starts with whatever
  // the first left in the tables.
  for (bool delete_backing : {false, true}) {
    SCOPED_TRACE(delete_backing ? "deleting files" : "keeping files");
    std::string dir = Halcyra::Test::make_temp_subdir("files");
    MediaSourceList items;
    // One item for each place a source can be: the trash can, the offline bin and the collection
    // itself. remove_from_app gets them in one list and has to sort out where each is held.
    for (const char* name : {"trashed", "offline", "visible"}) {
      std::string file = dir + "/" + name + ".jpg";
      Glib::file_set_contents(file, "jpeg");
      items.push_back(std::make_shared<Photo>(photos->store(), file, ImportID(7), 0, name));
    }
    photos->import_many(items);
    // The state changes come after the import, since it is a metadata alteration of a member that
    // moves it into a holder.
    std::static_pointer_cast<Photo>(items[0])->trash();
    std::static_pointer_cast<Photo>(items[1])->mark_offline();
    ASSERT_EQ(photos->get_trashcan_count(), 1);
    ASSERT_EQ(photos->get_offline_bin_contents().size(), 1u);
    // The row ids are taken before the removal so that the store can be asked for them afterwards.
    std::vector<int64_t> rows;
    for (const auto& item : items) rows.push_back(item->get_instance_id());
    int destroyed = 0;
    // Counts one signal per item; a total of 3 shows that held items are destroyed just as visible
    // ones are.
    for (const auto& item : items) connections += item->signal_destroyed().connect([&] { ++destroyed; });
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    MediaSourceList not_removed;

    photos->remove_from_app(
        items, delete_backing,
        [&](uint64_t current, uint64_t total, bool) {
          progress.emplace_back(current, total);
          return true;
        },
        &not_removed);

    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(not_removed.empty());
    EXPECT_EQ(photos->get_count(), 0);
    EXPECT_EQ(photos->get_trashcan_count(), 0);
    EXPECT_TRUE(photos->get_offline_bin_contents().empty());
    EXPECT_TRUE(photos->get_import_roll_ids().empty());
    for (int64_t row : rows) EXPECT_FALSE(photos->store().exists(row));
    ASSERT_FALSE(progress.empty());
    // Only the closing report is fixed, at 3 of 3. The steps on the way there are left open.
    EXPECT_EQ(progress.back(), (std::pair<uint64_t, uint64_t>(3, 3)));

    std::vector<std::string> tombstoned;
    // Nothing here clears the tombstones between the passes, so rows are picked by the directory
    // of this pass. The three from the first pass would otherwise show up in the second, which
    // expects none.
    for (const auto& row : TombstoneTable::get_instance()->fetch_all())
      if (row.filepath.rfind(dir, 0) == 0) {
        tombstoned.push_back(row.filepath.substr(dir.size() + 1));
        EXPECT_EQ(row.reason, TombstoneReason::REMOVED_BY_USER);
        EXPECT_EQ(row.md5, "md5:" + row.filepath);
      }
    // Sorted because the order in which fetch_all returns rows isn't part of what is tested.
    std::sort(tombstoned.begin(), tombstoned.end());
    // With the files gone there is nothing a later import could bring back, and no tombstone is
    // expected. With the files kept, each path must have one.
    if (delete_backing) {
      EXPECT_TRUE(tombstoned.empty());
      for (const char* name : {"trashed", "offline", "visible"})
        EXPECT_FALSE(Glib::file_test(dir + "/" + name + ".jpg", Glib::FILE_TEST_EXISTS));
    } else {
      EXPECT_EQ(tombstoned, (std::vector<std::string>{"offline.jpg", "trashed.jpg", "visible.jpg"}));
      for (const char* name : {"trashed", "offline", "visible"})
        EXPECT_TRUE(Glib::file_test(dir + "/" + name + ".jpg", Glib::FILE_TEST_EXISTS));
    }
  }
}

TEST_F(Library, DeletingBackingFilesGoesOnAfterAFailure) {
  std::string dir = Halcyra::Test::make_temp_subdir("files");
  Glib::file_set_contents(dir + "/one.jpg", "x");
  // A folder that is not empty cannot be deleted as a file.
  g_mkdir(std::string(dir + "/two.jpg").c_str(), 0700);
  Glib::file_set_contents(dir + "/two.jpg/inner", "x");
  Glib::file_set_contents(dir + "/three.jpg", "x");
  MediaSourceList items;
  for (const char* name : {"one", "two", "three"})
    items.push_back(std::make_shared<Photo>(photos->store(), dir + "/" + name + ".jpg", ImportID(7)));
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  MediaSourceList not_deleted;
  MediaSourceCollection::delete_backing_files(
      items,
      [&](uint64_t current, uint64_t total, bool) {
        progress.emplace_back(current, total);
        return true;
      },
      &not_deleted);
  // Progress counts attempts and not successes: the failing second file is still reported as 2 of
  // 3.
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}, {2, 3}, {3, 3}}));
  // The failed source is handed back through the list, and three.jpg, which comes after it, must
  // be gone all the same.
  EXPECT_EQ(not_deleted, (MediaSourceList{items[1]}));
  EXPECT_FALSE(Glib::file_test(dir + "/three.jpg", Glib::FILE_TEST_EXISTS));
}

TEST_F(Library, DeletingTheOriginalRemovesFoldersItLeftEmptyBelowTheImportDirectory) {
  std::string root = Halcyra::Test::make_temp_subdir("deleting");
  std::string import = root + "/Pictures";
  for (const char* dir : {"/Pictures/2010/05", "/Pictures/2010/06", "/Outside/2010/05"})
    g_mkdir_with_parents((root + dir).c_str(), 0700);
  // This file keeps 2010/06, and through it 2010, from being empty. Deleting beach.jpg may
  // therefore take away 2010/05 but nothing above it.
  Glib::file_set_contents(import + "/2010/06/other.jpg", "x");
  Glib::file_set_contents(import + "/2010/05/beach.jpg", "x");
  Glib::file_set_contents(root + "/Outside/2010/05/dune.jpg", "x");
  // The lambda refers to the local string import, so the provider has to be unset before this test
  // returns.
  MediaSource::set_import_dir_provider([&] { return Gio::File::create_for_path(import); });

  Photo beach(photos->store(), import + "/2010/05/beach.jpg", ImportID(1));
  EXPECT_TRUE(beach.delete_original_file());
  EXPECT_FALSE(Glib::file_test(import + "/2010/05", Glib::FILE_TEST_EXISTS));
  EXPECT_TRUE(Glib::file_test(import + "/2010/06/other.jpg", Glib::FILE_TEST_EXISTS));

  Photo dune(photos->store(), root + "/Outside/2010/05/dune.jpg", ImportID(1));
  // Here too the last file leaves its folder empty, but the folder lies outside the import
  // directory and must stay.
  EXPECT_TRUE(dune.delete_original_file());
  EXPECT_TRUE(Glib::file_test(root + "/Outside/2010/05", Glib::FILE_TEST_IS_DIR));
  // A master that is already gone is reported, and nothing else happens.
  EXPECT_FALSE(dune.delete_original_file());

  // The import directory itself stays, even when it is left empty.
  Glib::file_set_contents(import + "/2010/06/other.jpg", "x");
  std::remove((import + "/2010/06/other.jpg").c_str());
  Glib::file_set_contents(import + "/top.jpg", "x");
  Photo top(photos->store(), import + "/top.jpg", ImportID(1));
  // The inner folder goes first, since remove() takes a directory only when it is empty. After
  // both calls top.jpg is the one entry left in the import directory.
  std::remove((import + "/2010/06").c_str());
  std::remove((import + "/2010").c_str());
  EXPECT_TRUE(top.delete_original_file());
  EXPECT_TRUE(Glib::file_test(import, Glib::FILE_TEST_IS_DIR));
  MediaSource::set_import_dir_provider(nullptr);
}

TEST_F(Library, FetchMediaFindsSourcesByTheirIds) {
  auto harbour = photo("harbour");
  auto clip = video("clip");
  photos->add(harbour);
  videos->add(clip);
  // The two kinds of id differ in form: a photo's is "thumb" followed directly by 16 hex digits, a
  // video's has a hyphen between "video" and the digits.
  EXPECT_EQ(harbour->get_source_id().substr(0, 5), "thumb");
  EXPECT_EQ(clip->get_source_id().substr(0, 6), "video-");
  Halcyra::Test::LogCapture::install(true);

  // Valid speaks of the form and the type of an id, not of whether a source has it: "thumb" with
  // sixteen f's is valid and finds nothing. An id of a type that no collection has is invalid and
  // also logs a critical message.
  struct Case {
    std::string id;
    std::shared_ptr<MediaSource> found;
    bool valid;
    const char* critical;
  } cases[] = {
      {harbour->get_source_id(), harbour, true, nullptr},
      {clip->get_source_id(), clip, true, nullptr},
      {"thumb" + std::string(16, 'f'), nullptr, true, nullptr},
      {"video-00000000000000ff", nullptr, true, nullptr},
      {"video", nullptr, false, nullptr},
      {"", nullptr, false, nullptr},
      {"a-b-c", nullptr, false, nullptr},
      {"tag-0000000000000001", nullptr, false, "has unrecognized media type 'tag'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Cleared for each case, so that a message from an earlier id can't satisfy the check below.
    Halcyra::Test::LogCapture::clear();
    EXPECT_EQ(registry()->fetch_media(c.id), c.found);
    EXPECT_EQ(MediaCollectionRegistry::is_valid_source_id(c.id), c.valid);
    if (c.critical) {
      EXPECT_TRUE(Halcyra::Test::LogCapture::contains(c.critical, G_LOG_LEVEL_CRITICAL));
    }
  }
  EXPECT_EQ(registry()->get_collection_for_file(Gio::File::create_for_path("/x/a.mp4")), videos);
  EXPECT_EQ(registry()->get_collection_for_file(Gio::File::create_for_path("/x/a.jpg")), photos);
  // The extension picks the collection, and one that neither takes gives null rather than a
  // default.
  EXPECT_EQ(registry()->get_collection_for_file(Gio::File::create_for_path("/x/a.txt")), nullptr);
}

TEST_F(Library, MediaNamesKeywordsAndPreparedTexts) {
  auto untitled = std::make_shared<Photo>(photos->store(), "/lib/IMG_0001.jpg", ImportID(1));
  photos->add(untitled);
  EXPECT_EQ(untitled->get_name(), "IMG_0001.jpg");
  // With no title, the file name leads; the blank at the end comes from the comment that isn't
  // set.
  EXPECT_EQ(untitled->get_indexable_keywords(), "img_0001.jpg ");
  // An empty title counts as none, and the name falls back to the file name again.
  untitled->set_title("");
  EXPECT_EQ(untitled->get_name(), "IMG_0001.jpg");
  // A title becomes one line: the newline turns into a blank and the outer blanks are cut. A
  // comment, two lines further down, keeps its inner newline and loses only the blank at its end.
  untitled->set_title("  Café\nau lait ");
  EXPECT_EQ(untitled->get_name(), "Café au lait");
  EXPECT_EQ(MediaSource::prep_comment(std::string("two\nlines ")), "two\nlines");

  EXPECT_EQ(Indexable::prepare_indexable_string(std::string("Café")), "cafe");
  // Empty text gives no value rather than an empty string, and the joined forms below build on
  // that.
  EXPECT_EQ(Indexable::prepare_indexable_string(std::string("")), std::nullopt);
  using V = std::vector<std::optional<std::string>>;
  EXPECT_EQ(Indexable::prepare_indexable_strings(V{"Beach", "SUN"}), "beach sun");
  // The blank belongs to the text before it, so an empty last entry leaves "beach " with its
  // blank, while an empty first entry leaves plain "sun". If no entry has text, the result is no
  // value at all.
  EXPECT_EQ(Indexable::prepare_indexable_strings(V{"Beach", ""}), "beach ");
  EXPECT_EQ(Indexable::prepare_indexable_strings(V{"", "Sun"}), "sun");
  EXPECT_EQ(Indexable::prepare_indexable_strings(V{std::nullopt, ""}), std::nullopt);

  MediaSourceList photos_only, videos_only;
  auto clip = video("clip");
  MediaCollectionRegistry::get_instance();
  MediaSourceCollection::filter_media({untitled, clip}, &photos_only, &videos_only);
  EXPECT_EQ(photos_only, (MediaSourceList{untitled}));
  EXPECT_EQ(videos_only, (MediaSourceList{clip}));
  EXPECT_TRUE(MediaSourceCollection::has_video({untitled, clip}));
  EXPECT_FALSE(MediaSourceCollection::has_photo({clip}));
}

TEST_F(Library, ThumbnailChangeTellsEveryViewInOrder) {
  auto item = photo("thumb");
  std::vector<std::string> told;
  auto first = ThumbnailView::create(item), second = ThumbnailView::create(item);
  connections += item->signal_thumbnail_altered().connect([&] { told.push_back("source"); });
  connections += first->signal_thumbnail_altered().connect([&] { told.push_back("first"); });
  connections += second->signal_thumbnail_altered().connect([&] { told.push_back("second"); });
  // Handlers on the source itself run first, then the views in the order they were created.
  item->notify_thumbnail_altered();
  EXPECT_EQ(told, (std::vector<std::string>{"source", "first", "second"}));
  EXPECT_EQ(item->get_representative_id(), item->get_source_id());
}

TEST_F(Library, TwoMembersWithOneKeyIsAProgrammingError) {
  auto item = photo("one");
  photos->add(item);
  // A photo that can claim another's instance id. Its path differs from that of the first, so the
  // key is the one thing that clashes.
  struct Twin : Photo {
    using Media<PhotoBase>::Media;
    int64_t get_instance_id() const override { return twin_of; }
    int64_t twin_of = 0;
  };
  auto twin = std::make_shared<Twin>(photos->store(), "/lib/two.jpg", ImportID(1));
  twin->twin_of = item->get_row_id();
  // The collection asserts before it enters a second item under a taken key; silently replacing
  // the first would leave it unreachable by key.
  EXPECT_DEATH(photos->add(twin), "!map_.count");
}

// Collections and members point at each other: destroying a large library must free every item,
// view, tank and proxy.
TEST_F(Library, DestroyingALibraryOfTenThousandSourcesFreesEveryObject) {
  // Weak pointers don't keep the collections alive, so they show at the end whether anything else
  // still does.
  std::weak_ptr<Collection> weak_photos = photos, weak_videos = videos;
  {
    MediaSourceList items;
    // Spreads the photos over seven import rolls, with ids 1 to 7.
    for (int i = 0; i < 10000; ++i) items.push_back(photo("p" + std::to_string(i), ImportID(1 + i % 7)));
    std::vector<std::shared_ptr<DataView>> views;
    std::vector<std::shared_ptr<SourceProxy>> proxies;
    registry()->begin_transaction_on_all();
    photos->import_many(items);
    // Every tenth photo, 1000 in all, gets a view and a change of state: 500 are trashed, 167 go
    // offline and 333 are flagged. Where i is a multiple of both 20 and 30, as 60 is, the trash
    // branch comes first.
    for (int i = 0; i < 10000; i += 10) {
      auto p = std::static_pointer_cast<Photo>(items[i]);
      views.push_back(DataView::create(p));
      if (i % 20 == 0)
        p->trash();
      else if (i % 30 == 0)
        p->mark_offline();
      else
        p->mark_flagged();
    }
    proxies.push_back(std::static_pointer_cast<Photo>(items[5])->get_proxy());
    videos->import_many({video("clip")});
    registry()->commit_transaction_on_all();
    EXPECT_GT(photos->get_trashcan_count(), 0);
    // The 10000 photos and the one clip.
    EXPECT_EQ(live_media, 10001);
  }
  // The lists, views and proxies of the block are gone by now, yet no source may be: the
  // collections and their holders own them without help from outside.
  EXPECT_EQ(live_media, 10001);
  // Both the fixture and the registry hold the collections, so both have to let go before the
  // count can fall to 0.
  photos.reset();
  videos.reset();
  MediaCollectionRegistry::internal_reset();
  EXPECT_EQ(live_media, 0);
  EXPECT_TRUE(weak_photos.expired());
  EXPECT_TRUE(weak_videos.expired());
}

}  // namespace
}  // namespace MediaTest
