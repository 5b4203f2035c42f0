// The libraries manager: libraries and their numbers, search forwarding, and transfers into the
// local library with copies made in a temporary music folder.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <pango/pango.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sonque-core.h"
#include "test-library.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;

using SonqueTest::owned;

TEST(LibrariesManager, LibrariesAreNumberedAndSignalledOnce) {
  SonqueLibrariesManager* manager = sonque_libraries_manager_new();
  TestLibrary* first = SonqueTest::new_library();
  TestLibrary* second = SonqueTest::new_library();
  std::vector<std::string> events;
  // Lambdas used as C callbacks cannot capture, so the state travels through the user data
  // pointer. The struct stays on the stack until the test ends, which outlasts the emissions.
  struct Ctx {
    SonqueLibrariesManager* manager;
    std::vector<std::string>* events;
    TestLibrary* first;
  } ctx{manager, &events, first};
  g_signal_connect(manager, "library-added", G_CALLBACK(+[](SonqueLibrariesManager*, SonqueLibrary*, Ctx* c) {
                     c->events->push_back("added");
                   }),
                   &ctx);
  // The first library added has number 0, so looking up 0 inside the handler tells whether the
  // removed library can still be found. The lookup returns a reference, which the handler gives
  // back.
  g_signal_connect(manager, "library-removed",
                   G_CALLBACK(+[](SonqueLibrariesManager* m, SonqueLibrary* l, Ctx* c) {
                     // Still in the manager while the signal runs.
                     SonqueLibrary* found = sonque_libraries_manager_get_library_from_index(m, 0);
                     c->events->push_back(found == l ? "removed while present" : "removed after");
                     if (found) g_object_unref(found);
                   }),
                   &ctx);
  sonque_libraries_manager_add_library(manager, SONQUE_LIBRARY(first));
  // Adding the same library again must neither signal nor use up a number: three calls give two
  // "added" events, the second library gets number 1, and number 2 is empty.
  sonque_libraries_manager_add_library(manager, SONQUE_LIBRARY(first));
  sonque_libraries_manager_add_library(manager, SONQUE_LIBRARY(second));
  EXPECT_EQ(events, (std::vector<std::string>{"added", "added"}));
  SonqueLibrary* zero = sonque_libraries_manager_get_library_from_index(manager, 0);
  SonqueLibrary* one = sonque_libraries_manager_get_library_from_index(manager, 1);
  EXPECT_EQ(zero, SONQUE_LIBRARY(first));
  EXPECT_EQ(one, SONQUE_LIBRARY(second));
  EXPECT_EQ(sonque_libraries_manager_get_library_from_index(manager, 2), nullptr);
  g_object_unref(zero);
  g_object_unref(one);

  sonque_libraries_manager_search_for_string(manager, "abc");
  // A search for the text already searched for is not passed on. Three calls with "abc", "abc" and
  // "abd" therefore reach each library as two searches.
  sonque_libraries_manager_search_for_string(manager, "abc");
  sonque_libraries_manager_search_for_string(manager, "abd");
  EXPECT_EQ(SonqueTest::searches(first), (std::vector<std::string>{"abc", "abd"}));
  EXPECT_EQ(SonqueTest::searches(second), (std::vector<std::string>{"abc", "abd"}));

  sonque_libraries_manager_remove_library(manager, SONQUE_LIBRARY(first));
  // The second removal finds nothing to remove and stays silent, so the count is two additions
  // plus one removal, 3.
  sonque_libraries_manager_remove_library(manager, SONQUE_LIBRARY(first));
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(events.back(), "removed while present");
  // Number 0 stays empty after the removal: the second library is not moved down from number 1 to
  // fill the gap.
  EXPECT_EQ(sonque_libraries_manager_get_library_from_index(manager, 0), nullptr);
  g_object_unref(manager);
  g_object_unref(first);
  g_object_unref(second);
}

// Collects what the notification manager reports, in order of arrival. A null text is stored as
// "(none)" because a std::string cannot be built from a null pointer.
struct Progress {
  std::vector<std::pair<std::string, double>> reports;
  static void on(SonqueNotificationManager*, const gchar* text, gdouble progress, Progress* p) {
    p->reports.emplace_back(text ? text : "(none)", progress);
  }
};

// Sets up a manager, a test library to act as the local one, and two temporary folders: one with
// source files, one as the music folder. The local library is not attached here, so a test can
// also see what happens without it; run() attaches it.
class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::install(true);
    music = Halcyra::Test::make_temp_subdir("Music");
    source = Halcyra::Test::make_temp_subdir("source");
    SonqueSettingsMain* settings = sonque_settings_main_get_default();
    // The music folder is redirected before the manager is created, so that the copies made by
    // these tests land in the temporary folder.
    sonque_settings_main_set_music_folder(settings, music.c_str());
    g_object_unref(settings);
    manager = sonque_libraries_manager_new();
    local = SonqueTest::new_library();
    notifications = sonque_notification_manager_get_default();
    progress_handler =
        g_signal_connect(notifications, "update-progress", G_CALLBACK(Progress::on), &progress);
  }
  void TearDown() override {
    // The notification manager is a shared default object that can outlive the fixture, while the
    // handler writes into a member of it. Disconnecting first keeps later reports from reaching a
    // destroyed Progress.
    g_signal_handler_disconnect(notifications, progress_handler);
    g_object_unref(notifications);
    g_object_unref(manager);
    g_object_unref(local);
    for (SonqueMedia* m : records) g_object_unref(m);
  }

  // A record whose file holds `bytes`; a record naming a folder when `bytes` is null.
  SonqueMedia* record(const std::string& title, const char* bytes) {
    // The folder made for null bytes exists under the expected name, so it is not taken for a
    // missing file. It fails later, when it is to be copied as a file.
    std::string path = source + "/" + title + ".ogg";
    if (bytes)
      std::ofstream(path, std::ios::binary) << bytes;
    else
      g_mkdir(path.c_str(), 0755);
    SonqueMedia* m = sonque_media_new(owned(g_filename_to_uri(path.c_str(), nullptr, nullptr)).c_str());
    sonque_media_set_title(m, title.c_str());
    sonque_media_set_artist(m, "Band & Co");
    sonque_media_set_album(m, "LP");
    // A row number and a temporary flag that differ from the defaults let a test tell whether the
    // copy had them reset while the source kept them.
    sonque_media_set_rowid(m, 42);
    sonque_media_set_isTemporary(m, TRUE);
    // The fixture owns the record and releases it in TearDown; callers get a borrowed pointer.
    records.push_back(m);
    return m;
  }

  // Attaches the local library, starts the transfer and turns the main loop until the finish
  // callback has run. Callers can then check the results directly.
  void run(const std::vector<SonqueMedia*>& medias) {
    // The field is written directly, so a reference is added for the manager to hold beside the
    // fixture's own.
    manager->local_library = SONQUE_LIBRARY(g_object_ref(local));
    GPtrArray* a = SonqueTest::array(medias);
    bool done = false;
    sonque_libraries_manager_transfer_medias_async(
        manager, a,
        [](GObject* m, GAsyncResult* res, gpointer d) {
          sonque_libraries_manager_transfer_medias_finish(SONQUE_LIBRARIES_MANAGER(m), res);
          *static_cast<bool*>(d) = true;
        },
        &done);
    // The array is released while the transfer is still pending, so the transfer cannot lean on
    // the caller to keep it alive.
    g_ptr_array_unref(a);
    // Copies run off the main loop: nothing is in the library before it turns.
    GPtrArray* before = sonque_library_get_medias(SONQUE_LIBRARY(local));
    EXPECT_EQ(before->len, 0u);
    g_ptr_array_unref(before);
    // A failed assertion here leaves run(), not the test that called it, and is still recorded as
    // a failure. The wait also keeps the flag on this stack frame alive until the callback has
    // written to it.
    ASSERT_TRUE(SonqueTest::run_until([&] { return done; }));
  }

  std::vector<SonqueMedia*> added() {
    GPtrArray* a = sonque_library_get_medias(SONQUE_LIBRARY(local));
    std::vector<SonqueMedia*> out = SonqueTest::items(a);
    g_ptr_array_unref(a);  // the library keeps its own references
    return out;
  }

  std::string music, source;
  SonqueLibrariesManager* manager = nullptr;
  TestLibrary* local = nullptr;
  SonqueNotificationManager* notifications = nullptr;
  gulong progress_handler = 0;
  Progress progress;
  std::vector<SonqueMedia*> records;
};

TEST_F(Transfer, ABadFileIsReportedAndTheOthersAreCopied) {
  SonqueMedia* one = record("One", "first track");
  // The failing record sits in the middle, so the test shows that an error stops neither the batch
  // nor the record after it.
  SonqueMedia* bad = record("Bad", nullptr);
  SonqueMedia* three = record("Three", "third track");
  run({one, bad, three});

  auto copies = added();
  ASSERT_EQ(copies.size(), 2u);
  std::vector<std::string> titles;
  for (SonqueMedia* c : copies) {
    titles.push_back(sonque_media_get_title(c));
    EXPECT_EQ(sonque_media_get_rowid(c), 0);
    EXPECT_FALSE(sonque_media_get_isTemporary(c));
    EXPECT_GT(sonque_media_get_date_added(c), 0u);
    gchar* path = g_filename_from_uri(owned(sonque_media_get_uri(c)).c_str(), nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    // The added slash makes the prefix match whole folder names: a neighbouring folder called
    // "Music2" would not pass for "Music".
    EXPECT_TRUE(g_str_has_prefix(path, (music + "/").c_str())) << path;
    EXPECT_TRUE(g_file_test(path, G_FILE_TEST_IS_REGULAR));
    g_free(path);
  }
  // Sorted because the order in which copies enter the library is not what is checked here.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"One", "Three"}));
  EXPECT_TRUE(LogCapture::contains("Could not copy imported media " + owned(sonque_media_get_uri(bad)),
                                   G_LOG_LEVEL_WARNING));
  // The path is artist, album, then track number and title. record() sets no track, which gives
  // the 0. The "&" stays plain in the folder name and is escaped in the progress text alone.
  EXPECT_TRUE(g_file_test((music + "/Band & Co/LP/0 - Three.ogg").c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_FALSE(g_file_test((music + "/Band & Co/LP/0 - Bad.ogg").c_str(), G_FILE_TEST_EXISTS));

  // The sources are untouched; the last report carries the end, with "&" escaped.
  EXPECT_EQ(sonque_media_get_rowid(one), 42);
  // The failed file counts as dealt with, so the progress still reaches the full 1.0 with two
  // copies out of three.
  EXPECT_DOUBLE_EQ(manager->progress, 1.0);
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_DOUBLE_EQ(progress.reports.back().second, 1.0);
  EXPECT_EQ(progress.reports.back().first, "Importing <b>Three</b> by <b>Band &amp; Co</b> to library…");
}

// Titles and artists are text inside the markup, not markup: what is reported parses, and shows the
// tags as they are. A text set by hand keeps its plain "&" escaped.
TEST_F(Transfer, TheProgressTextEscapesTitlesAndArtists) {
  SonqueMedia* live = record("Rock <Live> & Roll", "x");
  sonque_media_set_artist(live, "<i>Tom</i> & \"Jerry\"");
  run({live});
  ASSERT_FALSE(progress.reports.empty());
  // This refers to an element of the report vector and is valid until another report is added, so
  // the checks on it come before the loop below.
  const std::string& text = progress.reports.back().first;
  GError* error = nullptr;
  gchar* shown = nullptr;
  ASSERT_TRUE(pango_parse_markup(text.c_str(), -1, 0, nullptr, &shown, nullptr, &error))
      << text << ": " << (error ? error->message : "");
  EXPECT_EQ(owned(shown), "Importing Rock <Live> & Roll by <i>Tom</i> & \"Jerry\" to library…");

  // Text set by hand may hold markup and entities already. Known entities and character references
  // stay as they are, while "&nope;" and the lone "&" at the end get their ampersand escaped.
  for (const auto& [set, reported] : std::vector<std::pair<std::string, std::string>>{
           {"A & B", "A &amp; B"},
           {"<b>A &amp; B</b> &lt; &#38; &#x26; &nope; &",
            "<b>A &amp; B</b> &lt; &#38; &#x26; &amp;nope; &amp;"}}) {
    // The manager owns this string, so the old one is freed and the new one allocated with GLib.
    // The report arrives during the call below, without a turn of the main loop.
    g_free(manager->progress_text);
    manager->progress_text = g_strdup(set.c_str());
    sonque_libraries_manager_do_progress_notification_with_timeout(manager);
    EXPECT_EQ(progress.reports.back().first, reported);
  }
}

TEST_F(Transfer, MissingFilesAreSkippedAndCounted) {
  SonqueMedia* gone = record("Gone", "x");
  // The record is made first and its file deleted afterwards, which leaves a valid URI that points
  // at nothing.
  g_remove(owned(g_filename_from_uri(owned(sonque_media_get_uri(gone)).c_str(), nullptr, nullptr)).c_str());
  SonqueMedia* kept = record("Kept", "y");
  run({gone, kept});
  ASSERT_EQ(added().size(), 1u);
  EXPECT_TRUE(LogCapture::contains("Skipped transferring media Gone."));
  // The skipped record counts towards the total. Otherwise one copy out of two records would leave
  // the progress short of 1.0.
  EXPECT_DOUBLE_EQ(progress.reports.back().second, 1.0);
}

TEST_F(Transfer, NothingHappensWithoutALocalLibraryOrRecords) {
  SonqueMedia* m = record("Song", "z");
  GPtrArray* a = SonqueTest::array({m});
  // Drops what the setup may have logged, so that the empty log below speaks for the transfer call
  // alone.
  LogCapture::clear();
  sonque_libraries_manager_transfer_to_local_library(manager, a);
  // The condition is never met, so the loop turns for the whole waiting time. Work that had been
  // put off until later would show up in it.
  SonqueTest::run_until([] { return false; }, 50);
  EXPECT_TRUE(LogCapture::lines().empty());
  EXPECT_TRUE(progress.reports.empty());

  manager->local_library = SONQUE_LIBRARY(g_object_ref(local));
  GPtrArray* empty = g_ptr_array_new();
  sonque_libraries_manager_transfer_to_local_library(manager, empty);
  EXPECT_TRUE(LogCapture::contains("No songs in transfer list", G_LOG_LEVEL_WARNING));
  g_ptr_array_unref(empty);

  sonque_libraries_manager_transfer_to_local_library(manager, a);
  // This call takes no callback, so the end is seen by polling the library. The same array that
  // was ignored above now gets through, since a local library is set.
  ASSERT_TRUE(SonqueTest::run_until([&] { return added().size() == 1; }));
  g_ptr_array_unref(a);
}

}  // namespace
