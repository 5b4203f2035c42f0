// File utilities in a temporary music folder: destinations (and the cleaning that keeps them inside
// the folder), extensions and content types, counting and listing files, sizes.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sonque-core.h"
#include "test-library.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

using SonqueTest::owned;

// Makes missing parent folders first, so a test can name a deep path directly. The stream is a
// temporary that closes at the end of its statement, so the bytes are written before the caller
// goes on.
void write_file(const std::string& path, const std::string& bytes = "data") {
  gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0755);
  g_free(dir);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Points the music folder setting at a temporary folder, from which the library then works out its
// destinations. The reference to the settings is held for the length of one test.
class MusicFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    music = Halcyra::Test::make_temp_subdir("Music");
    settings = sonque_settings_main_get_default();
    sonque_settings_main_set_music_folder(settings, music.c_str());
  }
  void TearDown() override { g_object_unref(settings); }

  // Builds a track with just the tags a path template can use. The caller releases it.
  SonqueMedia* track(const char* uri, const char* artist, const char* album_artist, const char* album,
                     const char* title, guint number) {
    SonqueMedia* m = sonque_media_new(uri);
    sonque_media_set_artist(m, artist);
    sonque_media_set_album_artist(m, album_artist);
    sonque_media_set_album(m, album);
    sonque_media_set_title(m, title);
    sonque_media_set_track(m, number);
    return m;
  }

  // The destination relative to the music folder, "" for none; fails when it is outside.
  std::string destination(SonqueMedia* m) {
    // Besides naming a target this call makes the folders leading to it, so it changes the disk.
    // NULL means there is nothing to copy.
    GFile* target = sonque_file_utils_get_new_destination(m);
    if (!target) return "";
    GFile* folder = g_file_new_for_path(music.c_str());
    std::string relative = owned(g_file_get_relative_path(folder, target));
    // g_file_has_prefix compares whole path elements, so a neighbouring folder whose name merely
    // starts with the same letters would not pass as inside.
    EXPECT_TRUE(g_file_has_prefix(target, folder)) << owned(g_file_get_path(target));
    g_object_unref(folder);
    g_object_unref(target);
    return relative;
  }

  std::string music;
  SonqueSettingsMain* settings = nullptr;
};

// One template and one set of tags, with the path they should give relative to the music folder.
struct DestinationCase {
  const char* path_template;  // nullptr: the stored default
  const char* uri;
  const char* artist;
  const char* album_artist;
  const char* album;
  const char* title;
  guint track;
  const char* expected;
};

TEST_F(MusicFolder, DestinationFollowsTheTemplateAndStaysInside) {
  // A slash inside a tag becomes an underscore, so "AC/DC" cannot open a folder of its own, and an
  // empty album artist falls back to the artist. The template is cleaned too: in
  // "../../$ALBUM//./$TITLE" each dot element turns into "_" and the empty one is dropped, which
  // gives "_/_/b/_/t" before the extension. Names that merely begin with dots, such as "...And
  // Justice", stay as they are.
  const std::vector<DestinationCase> cases = {
      {nullptr, "file:///src/a.ogg", "AC/DC", "", "Live", "Hell", 7, "AC_DC/Live/7 - Hell.ogg"},
      {nullptr, "file:///src/a.ogg", "Artist", "Band", "Live", "Hell", 12, "Band/Live/12 - Hell.ogg"},
      {nullptr, "cdda://sr0/Track%201.wav", "A", "", "B", "C", 1, "A/B/1 - C.mp3"},
      // An early value holding a later placeholder has it replaced too.
      {nullptr, "file:///src/a.flac", "x", "$TITLE", "B", "Song", 2, "Song/B/2 - Song.flac"},
      // An empty title displays as the file name.
      {nullptr, "file:///src/a.ogg", "", "", "", "", 0, "Unknown/Unknown/0 - a.ogg.ogg"},
      // Tags that would climb out of the music folder, or point at it, are cleaned.
      {nullptr, "file:///src/a.ogg", "..", "", "..", "T", 1, "_/_/1 - T.ogg"},
      {nullptr, "file:///src/a.ogg", ".", "", "../../etc", "T", 1, "_/.._.._etc/1 - T.ogg"},
      {"$TITLE", "file:///src/a.ogg", "a", "", "b", "..", 1, "_.ogg"},
      {"../../$ALBUM//./$TITLE", "file:///src/a.ogg", "a", "", "b", "t", 1, "_/_/b/_/t.ogg"},
      {"/$TITLE", "file:///src/a.ogg", "a", "", "b", "...And Justice", 1, "...And Justice.ogg"},
      // A URI whose only dot is in a folder name: that text is the extension, kept in the file name.
      {"$TITLE", "file:///src/my.folder/track", "a", "", "b", "t", 1, "t.folder_track"},
      {"$TITLE", "file:///src/noext", "a", "", "b", "t", 1, "t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + " " + c.title);
    // Storing an empty template brings back the default one, which the check after the destination
    // confirms.
    sonque_settings_main_set_path_string(settings, c.path_template ? c.path_template : "");
    SonqueMedia* m = track(c.uri, c.artist, c.album_artist, c.album, c.title, c.track);
    EXPECT_EQ(destination(m), c.expected);
    if (!c.path_template) {
      EXPECT_STREQ(sonque_settings_main_get_path_string(settings), "$ALBUM_ARTIST/$ALBUM/$TRACK - $TITLE");
    }
    g_object_unref(m);
  }
}

TEST_F(MusicFolder, TakenNamesGetANumberAndTheFolderIsMade) {
  SonqueMedia* m = track("file:///src/a.ogg", "A", "", "B", "C", 3);
  EXPECT_EQ(destination(m), "A/B/3 - C.ogg");
  // The folder exists although no file has been written yet: asking for the destination made it.
  EXPECT_TRUE(g_file_test((music + "/A/B").c_str(), G_FILE_TEST_IS_DIR));
  // A name is taken once a file by that name exists, so each one is written before asking again.
  // Numbering starts at 2.
  write_file(music + "/A/B/3 - C.ogg");
  EXPECT_EQ(destination(m), "A/B/3 - C (2).ogg");
  write_file(music + "/A/B/3 - C (2).ogg");
  EXPECT_EQ(destination(m), "A/B/3 - C (3).ogg");
  g_object_unref(m);
}

// A name longer than the file system takes is cut on a character boundary, keeping the extension
// and the number, so the file can be made; a long folder name is cut too.
TEST_F(MusicFolder, OverLongNamesAreCutToFitAndKeepTheirExtension) {
  // Each round adds characters of one, two and three bytes, so a cut made at a plain byte count
  // could easily split one of them.
  std::string title;
  for (int i = 0; i < 100; ++i) title += "aé♫";  // 300 characters, 600 bytes
  // 300 single-byte letters, so the folder name should come back as exactly its first 255.
  std::string album(300, 'B');
  SonqueMedia* m = track("file:///src/a.flac", "A", "", album.c_str(), title.c_str(), 1);
  // Each round leaves its file behind, which is what makes the next round move on to the next
  // number.
  for (const char* suffix : {".flac", " (2).flac", " (3).flac"}) {
    SCOPED_TRACE(suffix);
    std::string relative = destination(m);
    gchar** parts = g_strsplit(relative.c_str(), "/", -1);
    // Artist, album and file name. It has to be three before parts[1] and parts[2] are read.
    ASSERT_EQ(g_strv_length(parts), 3u);
    EXPECT_EQ(std::string(parts[1]), album.substr(0, 255));
    std::string name = parts[2];
    g_strfreev(parts);
    EXPECT_LE(name.size(), 255u);
    // Stopping at a whole character wastes at most two bytes here. With " (2).flac" (9 bytes) and
    // "1 - " (4 bytes), 242 of the 255 remain for the title: 40 rounds of 6 bytes and one "a" make
    // 241, and the two-byte letter after it no longer fits, so a full cut gives 254.
    EXPECT_GT(name.size(), 250u) << "no more is cut than needed";
    EXPECT_TRUE(g_utf8_validate(name.c_str(), -1, nullptr)) << name;
    EXPECT_TRUE(g_str_has_suffix(name.c_str(), suffix)) << name;
    // 30 bytes are five whole rounds of the title, so the expected beginning does not end inside a
    // character.
    EXPECT_TRUE(g_str_has_prefix(name.c_str(), ("1 - " + title.substr(0, 30)).c_str())) << name;
    // The name can be made; the next destination is the next number.
    std::ofstream(music + "/" + relative) << "x";
    ASSERT_TRUE(g_file_test((music + "/" + relative).c_str(), G_FILE_TEST_EXISTS)) << relative;
  }
  g_object_unref(m);
}

TEST_F(MusicFolder, OnlyTheVeryPathCountsAsInPlace) {
  // Exactly the path the default template gives for the tags used below.
  std::string in_place = music + "/A/B/3 - C.ogg";
  write_file(in_place);
  gchar* uri = g_filename_to_uri(in_place.c_str(), nullptr, nullptr);
  SonqueMedia* there = track(uri, "A", "", "B", "C", 3);
  g_free(uri);
  // No destination, although the name is taken: the track already lies where it belongs. Treated
  // as any other taken name it would have become "3 - C (2).ogg".
  EXPECT_EQ(destination(there), "");
  g_object_unref(there);

  // A file elsewhere whose path holds the destination's path is copied all the same.
  std::string elsewhere = Halcyra::Test::temp_dir() + "/backup" + in_place;
  write_file(elsewhere);
  uri = g_filename_to_uri(elsewhere.c_str(), nullptr, nullptr);
  SonqueMedia* copy = track(uri, "A", "", "B", "C", 3);
  g_free(uri);
  // The first file still holds the plain name, hence the number.
  EXPECT_EQ(destination(copy), "A/B/3 - C (2).ogg");
  g_object_unref(copy);
}

TEST(FileUtils, ExtensionsAndContentTypes) {
  const std::vector<std::pair<const char*, const char*>> extensions = {{"song.mp3", ".mp3"},
                                                                       {"file:///a/b.c/d.tar.gz", ".gz"},
                                                                       {"file:///a.b/c", ".b/c"},
                                                                       {"none", ""},
                                                                       {".", "."}};
  for (const auto& [name, ext] : extensions)
    EXPECT_EQ(owned(sonque_file_utils_get_extension(name)), ext) << name;

  // The list ends with NULL, which g_strv_length needs; 49 entries put the last one at index 48.
  EXPECT_EQ(g_strv_length(const_cast<gchar**>(SONQUE_MEDIA_CONTENT_TYPES)), 49u);
  EXPECT_STREQ(SONQUE_MEDIA_CONTENT_TYPES[0], "audio/3gpp");
  EXPECT_STREQ(SONQUE_MEDIA_CONTENT_TYPES[48], "application/x-ogg");
  EXPECT_TRUE(sonque_file_utils_is_valid_content_type("audio/mpeg", nullptr, 0));
  EXPECT_TRUE(sonque_file_utils_is_valid_content_type("audio/x-opus+ogg", nullptr, 0));
  EXPECT_FALSE(sonque_file_utils_is_valid_content_type("text/plain", nullptr, 0));
  // An empty list is not the same as NULL: NULL selects the built-in types, an empty list admits
  // nothing.
  gchar* empty[] = {nullptr};
  EXPECT_FALSE(sonque_file_utils_is_valid_content_type("audio/mpeg", empty, 0));
  // A given list replaces the built-in types and does not add to them, so audio/mpeg is refused
  // here.
  gchar* text_only[] = {const_cast<gchar*>("text/plain"), nullptr};
  EXPECT_TRUE(sonque_file_utils_is_valid_content_type("text/plain", text_only, 1));
  EXPECT_FALSE(sonque_file_utils_is_valid_content_type("audio/mpeg", text_only, 1));
  EXPECT_TRUE(sonque_file_utils_is_valid_playlist_type("audio/x-mpegurl", nullptr, 0));
  EXPECT_TRUE(sonque_file_utils_is_valid_playlist_type("audio/x-scpls", nullptr, 0));
  EXPECT_FALSE(sonque_file_utils_is_valid_playlist_type("audio/mpeg", nullptr, 0));

  GFile* data = sonque_file_utils_get_data_directory();
  GFile* cache = sonque_file_utils_get_cache_directory();
  EXPECT_EQ(owned(g_file_get_path(data)), std::string(g_get_user_data_dir()) + "/sonque");
  EXPECT_EQ(owned(g_file_get_path(cache)), std::string(g_get_user_cache_dir()) + "/sonque");
  // Asking for the directory only names it; the folder itself must not appear as a side effect.
  EXPECT_FALSE(g_file_query_exists(cache, nullptr));
  g_object_unref(data);
  g_object_unref(cache);
}

// A tree: two audio files at the top, one below, two playlists (one below), a text file, and a link
// back up to the top (a loop for whoever follows links).
std::string make_tree() {
  std::string top = Halcyra::Test::make_temp_subdir("tree");
  write_file(top + "/a.mp3");
  write_file(top + "/b.ogg");
  write_file(top + "/notes.txt");
  write_file(top + "/list.m3u", "#EXTM3U\n");
  write_file(top + "/sub/c.flac");
  write_file(top + "/sub/more.pls", "[playlist]\n");
  // Followed without a check, the link would lead to sub/loop/a.mp3, then sub/loop/sub/loop/a.mp3
  // and so on.
  EXPECT_EQ(symlink(top.c_str(), (top + "/sub/loop").c_str()), 0);
  return top;
}

// Reduces URIs to base names in a set, so the order of the walk does not matter. Duplicates vanish
// in a set as well, which is why the tests check the returned count separately.
std::set<std::string> names_of(GPtrArray* uris) {
  std::set<std::string> out;
  for (guint i = 0; i < uris->len; ++i) {
    GFile* f = g_file_new_for_uri(static_cast<const char*>(g_ptr_array_index(uris, i)));
    out.insert(owned(g_file_get_basename(f)));
    g_object_unref(f);
  }
  return out;
}

TEST(FileUtils, CountsFollowLinksButCountEachFolderOnce) {
  std::string top = make_tree();
  GFile* folder = g_file_new_for_path(top.c_str());
  // The entries are URI strings owned by the array, so they are freed along with it.
  GPtrArray* music = g_ptr_array_new_with_free_func(g_free);
  // a.mp3, b.ogg and c.flac. Walking the top folder a second time through the link would raise the
  // number.
  EXPECT_EQ(sonque_file_utils_count_music_files(folder, music), 3u);
  EXPECT_EQ(names_of(music), (std::set<std::string>{"a.mp3", "b.ogg", "c.flac"}));
  GPtrArray* playlists = g_ptr_array_new_with_free_func(g_free);
  EXPECT_EQ(sonque_file_utils_count_playlists_files(folder, &playlists), 2u);
  EXPECT_EQ(names_of(playlists), (std::set<std::string>{"list.m3u", "more.pls"}));

  Halcyra::Test::LogCapture::install(true);
  GFile* missing = g_file_new_for_path((top + "/nowhere").c_str());
  // The array still holds the three URIs from before, so the 0 shows that the result counts this
  // call's finds and not the array's length.
  EXPECT_EQ(sonque_file_utils_count_music_files(missing, music), 0u);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Could not pre-scan music folder", G_LOG_LEVEL_WARNING));
  g_object_unref(missing);
  g_ptr_array_unref(music);
  g_ptr_array_unref(playlists);
  g_object_unref(folder);
}

// Filled by on_listed and watched by list.
struct Listed {
  bool done = false;
  guint count = 0;
  std::set<std::string> names;
};

// The array may be left NULL, hence the checks. It holds GFile objects, unlike the URI strings of
// the counting functions, and the receiver releases it. done is set last, once everything else is
// in place.
void on_listed(GObject*, GAsyncResult* res, gpointer data) {
  auto* out = static_cast<Listed*>(data);
  GPtrArray* files = nullptr;
  out->count = sonque_file_utils_enumerate_files_finish(res, &files);
  for (guint i = 0; files && i < files->len; ++i)
    out->names.insert(owned(g_file_get_basename(G_FILE(g_ptr_array_index(files, i)))));
  if (files) g_ptr_array_unref(files);
  out->done = true;
}

// Makes the asynchronous listing look like a plain call: the callback writes into the local out,
// and the main loop runs here until done is set.
Listed list(GFile* folder, gchar** types, gint n, bool recursive, GCancellable* cancellable = nullptr) {
  Listed out;
  sonque_file_utils_enumerate_files_async(folder, types, n, recursive, cancellable, on_listed, &out);
  EXPECT_TRUE(SonqueTest::run_until([&] { return out.done; }));
  return out;
}

TEST(FileUtils, ListingWithAndWithoutFilterAndDepth) {
  std::string top = make_tree();
  GFile* folder = g_file_new_for_path(top.c_str());
  // NULL types mean no filter, so the text file and the playlists are listed along with the music.
  Listed all = list(folder, nullptr, 0, true);
  EXPECT_EQ(all.count, 6u);  // the link is neither a file nor followed
  EXPECT_EQ(all.names,
            (std::set<std::string>{"a.mp3", "b.ogg", "notes.txt", "list.m3u", "c.flac", "more.pls"}));
  Listed flat = list(folder, nullptr, 0, false);
  // Only the top level: a.mp3, b.ogg, notes.txt and list.m3u. The folder sub does not count as a
  // file.
  EXPECT_EQ(flat.count, 4u);
  gchar* audio[] = {const_cast<gchar*>("audio/mpeg"), const_cast<gchar*>("audio/flac"), nullptr};
  // The count of 2 leaves out the closing NULL. b.ogg is audio too, but its type is not on the
  // list.
  Listed filtered = list(folder, audio, 2, true);
  EXPECT_EQ(filtered.names, (std::set<std::string>{"a.mp3", "c.flac"}));
  gchar* none[] = {nullptr};
  EXPECT_EQ(list(folder, none, 0, true).count, 0u);

  GCancellable* cancelled = g_cancellable_new();
  // Cancelled before the listing starts. The callback still has to arrive, or list would report a
  // failure, and it brings no files.
  g_cancellable_cancel(cancelled);
  Listed stopped = list(folder, nullptr, 0, true, cancelled);
  EXPECT_EQ(stopped.count, 0u);
  g_object_unref(cancelled);

  Halcyra::Test::LogCapture::install(true);
  GFile* file = g_file_new_for_path((top + "/a.mp3").c_str());
  // A plain file in place of a folder is refused with a critical message, yet the callback still
  // comes and the caller gets a count of 0.
  EXPECT_EQ(list(file, nullptr, 0, true).count, 0u);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("is_directory", G_LOG_LEVEL_CRITICAL));
  g_object_unref(file);
  g_object_unref(folder);
}

TEST(FileUtils, SizesAndSmallQueries) {
  std::string top = Halcyra::Test::make_temp_subdir("sizes");
  write_file(top + "/a", std::string(100, 'a'));
  // One file lies a level down, so the folder's total is right only if subfolders are walked.
  write_file(top + "/d/b", std::string(23, 'b'));
  GFile* folder = g_file_new_for_path(top.c_str());
  GFile* a = g_file_new_for_path((top + "/a").c_str());
  GFile* missing = g_file_new_for_path((top + "/missing").c_str());
  EXPECT_EQ(sonque_file_utils_get_size(a, nullptr), 100u);
  Halcyra::Test::LogCapture::install(true);
  // A missing file gives 0 just as an empty one would; the warning is what tells them apart.
  EXPECT_EQ(sonque_file_utils_get_size(missing, nullptr), 0u);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Could not get size of", G_LOG_LEVEL_WARNING));

  // Shared by the helpers below. Each callback stores its answer before setting done, because the
  // waiting loop stops as soon as done is true.
  struct Result {
    bool done = false;
    guint64 size = 0;
    bool flag = false;
    std::string name;
  };
  // The callback captures nothing, since it has to convert to a C function pointer; the result
  // travels through the user data pointer.
  auto size_async = [](GFile* f) {
    Result r;
    sonque_file_utils_get_size_async(
        f, nullptr,
        [](GObject*, GAsyncResult* res, gpointer d) {
          static_cast<Result*>(d)->size = sonque_file_utils_get_size_finish(res);
          static_cast<Result*>(d)->done = true;
        },
        &r);
    EXPECT_TRUE(SonqueTest::run_until([&] { return r.done; }));
    return r.size;
  };
  // 100 + 23 bytes: the contents of the files alone, with nothing added for the folders
  // themselves.
  EXPECT_EQ(size_async(folder), 123u);
  EXPECT_EQ(size_async(a), 100u);

  auto exists = [](GFile* f) {
    Result r;
    sonque_file_utils_query_exists_async(
        f,
        [](GObject*, GAsyncResult* res, gpointer d) {
          static_cast<Result*>(d)->flag = sonque_file_utils_query_exists_finish(res);
          static_cast<Result*>(d)->done = true;
        },
        &r);
    EXPECT_TRUE(SonqueTest::run_until([&] { return r.done; }));
    return r.flag;
  };
  EXPECT_TRUE(exists(a));
  // A missing file is an ordinary answer here: the query finishes and says no.
  EXPECT_FALSE(exists(missing));
  auto is_dir = [](GFile* f) {
    Result r;
    sonque_file_utils_is_directory_async(
        f,
        [](GObject*, GAsyncResult* res, gpointer d) {
          static_cast<Result*>(d)->flag = sonque_file_utils_is_directory_finish(res);
          static_cast<Result*>(d)->done = true;
        },
        &r);
    EXPECT_TRUE(SonqueTest::run_until([&] { return r.done; }));
    return r.flag;
  };
  EXPECT_TRUE(is_dir(folder));
  EXPECT_FALSE(is_dir(a));
  EXPECT_TRUE(sonque_file_utils_equal_func(a, a));
  EXPECT_FALSE(sonque_file_utils_equal_func(a, folder));
  for (GFile* f : {folder, a, missing}) g_object_unref(f);
}

}  // namespace

namespace {

// An enumerator is good for one listing. A second one on the same object is refused, but still
// ends through its callback, so a waiting caller does not hang.
TEST(FileUtils, AnEnumeratorServesOneListingAndTravelsInAValue) {
  std::string top = make_tree();
  GFile* folder = g_file_new_for_path(top.c_str());
  SonqueFileUtilsFileEnumerator* enumerator = sonque_file_utils_file_enumerator_new();
  struct Out {
    // The finish call wants the enumerator as well as the result, so both the pointer and the
    // answers travel in one struct.
    SonqueFileUtilsFileEnumerator* e;
    bool done = false;
    guint count = 0;
  } out{enumerator};
  auto finished = [](GObject*, GAsyncResult* res, gpointer d) {
    auto* o = static_cast<Out*>(d);
    GPtrArray* files = nullptr;
    o->count = sonque_file_utils_file_enumerator_enumerate_files_finish(o->e, res, &files);
    if (files) g_ptr_array_unref(files);
    o->done = true;
  };
  sonque_file_utils_file_enumerator_enumerate_files_async(enumerator, folder, nullptr, 0, TRUE, nullptr,
                                                          finished, &out);
  ASSERT_TRUE(SonqueTest::run_until([&] { return out.done; }));
  EXPECT_EQ(out.count, 6u);

  Halcyra::Test::LogCapture::install(true);
  // Without this reset the wait below would end at once and the count of 6 from the first listing
  // would be checked again.
  out.done = false;
  sonque_file_utils_file_enumerator_enumerate_files_async(enumerator, folder, nullptr, 0, TRUE, nullptr,
                                                          finished, &out);
  ASSERT_TRUE(SonqueTest::run_until([&] { return out.done; }));
  EXPECT_EQ(out.count, 0u);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("one enumeration", G_LOG_LEVEL_CRITICAL));

  GValue value = G_VALUE_INIT;
  g_value_init(&value, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR);
  sonque_file_utils_value_set_file_enumerator(&value, enumerator);
  EXPECT_EQ(sonque_file_utils_value_get_file_enumerator(&value), enumerator);
  GValue copy = G_VALUE_INIT;
  g_value_init(&copy, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR);
  // The copy must hold a reference of its own, because the first value is unset before the copy is
  // read.
  g_value_copy(&value, &copy);
  g_value_unset(&value);
  EXPECT_EQ(sonque_file_utils_value_get_file_enumerator(&copy), enumerator);
  g_value_unset(&copy);
  GParamSpec* spec = sonque_file_utils_param_spec_file_enumerator(
      "e", "e", "e", SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR, G_PARAM_READWRITE);
  EXPECT_EQ(G_PARAM_SPEC_VALUE_TYPE(spec), SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR);
  // A new param spec starts with a floating reference. ref_sink turns it into a real one, which
  // the unref then drops.
  g_param_spec_unref(g_param_spec_ref_sink(spec));
  // Drops the reference the test has had since creating the enumerator; the values have released
  // theirs by now.
  sonque_file_utils_file_enumerator_unref(enumerator);
  g_object_unref(folder);
}

}  // namespace
