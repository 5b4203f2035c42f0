// Playlist files: what the writers produce, what the readers take from real-shaped and broken files,
// round trips through both formats, and imported playlists put into a library.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "playlist-files.h"
#include "sonque-playlists-utils.h"
#include "test-library.h"
#include "tests/support/test-env.h"

namespace {

using SonqueTest::owned;

// Binary mode keeps CR and LF as they stand, so the expected texts are compared byte for byte. A
// file that can't be opened gives an empty string, which then fails the comparison at the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// reader opens the file. An existing file is cut to nothing first, which lets the loops below
// reuse one name.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// g_filename_to_uri takes absolute paths only and does not need the file to exist. It escapes by
// byte: a space becomes %20, "#" becomes %23 and "ü" in UTF-8 becomes %C3%BC.
std::string uri_of(const std::string& path) {
  return owned(g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

// Copies the text of each element, so the array and the strings it owns can be released right
// after the call.
std::vector<std::string> strings(GPtrArray* a) {
  std::vector<std::string> out;
  for (guint i = 0; i < a->len; ++i) out.push_back(static_cast<const char*>(g_ptr_array_index(a, i)));
  return out;
}

// The caller owns the returned reference and has to drop it, by g_object_unref or g_autoptr.
SonqueMedia* track(const std::string& uri, const char* title, const char* artist, guint length) {
  SonqueMedia* m = sonque_media_new(uri.c_str());
  sonque_media_set_title(m, title);
  sonque_media_set_artist(m, artist);
  sonque_media_set_length(m, length);
  return m;
}

// The caller owns the playlist. The array is only the carrier for the call and is released here;
// the references in `medias` stay with the caller.
SonquePlaylist* playlist(const char* name, const std::vector<SonqueMedia*>& medias) {
  SonqueStaticPlaylist* p = sonque_static_playlist_new();
  sonque_playlist_set_name(SONQUE_PLAYLIST(p), name);
  GPtrArray* a = SonqueTest::array(medias);
  sonque_playlist_add_medias(SONQUE_PLAYLIST(p), a);
  g_ptr_array_unref(a);
  return SONQUE_PLAYLIST(p);
}

// Returns the references in the order the reader stored them. The check is an EXPECT because an
// ASSERT returns without a value and can't be used in a function that returns one.
std::vector<std::string> read_m3u(const std::string& path) {
  GPtrArray* locals = g_ptr_array_new_with_free_func(g_free);
  EXPECT_TRUE(sonque_playlists_utils_parse_paths_from_m3u(uri_of(path).c_str(), locals)) << path;
  auto out = strings(locals);
  g_ptr_array_unref(locals);
  return out;
}

// The title is an in-out argument: the reader may put another string in its place, so it starts as
// a heap copy and whatever it points to afterwards is freed with g_free. Callers that pass no
// `title` skip the copy.
std::vector<std::string> read_pls(const std::string& path, std::string* title = nullptr) {
  GPtrArray* locals = g_ptr_array_new_with_free_func(g_free);
  gchar* t = g_strdup("before");
  EXPECT_TRUE(sonque_playlists_utils_parse_paths_from_pls(uri_of(path).c_str(), locals, &t)) << path;
  if (title) *title = t;
  g_free(t);
  auto out = strings(locals);
  g_ptr_array_unref(locals);
  return out;
}

// A folder with the playlist, a track below it with a non-ASCII name, one elsewhere and a stream.
struct Fixture {
  // Members are initialised in the order they are declared, so `folder` has to stay above
  // `inside`. Only the folder is made here; the tracks are never created, as the tests work on
  // names and not on audio.
  std::string folder = Halcyra::Test::make_temp_subdir("playlists");
  std::string inside = folder + "/Sub dir/Déjà vu #1.ogg";
  // Lies outside `folder`, so it can't be written relative to the playlist and has to stay a full
  // path.
  std::string elsewhere = Halcyra::Test::temp_dir() + "/other/Ärger.mp3";
  // Already escaped: a second escaping would show as %2520.
  std::string stream = "http://radio.example/stream%20one.mp3";
  // Holds one reference for each track, dropped in the destructor; tests borrow them. The order is
  // fixed, as tests pick by index: 0 is the track inside the folder, 1 the one elsewhere, 2 the
  // stream.
  std::vector<SonqueMedia*> medias;

  Fixture() {
    medias = {track(uri_of(inside), "Déjà vu", "Åsa", 61), track(uri_of(elsewhere), "Ärger", "B", 7),
              track(stream, "Stream", "R", 0)};
  }
  ~Fixture() {
    for (SonqueMedia* m : medias) g_object_unref(m);
  }
  // The expected result of a full round trip, in the order of `medias`.
  std::vector<std::string> uris() const {
    std::vector<std::string> out;
    for (SonqueMedia* m : medias) out.push_back(owned(sonque_media_get_uri(m)));
    return out;
  }
};

TEST(PlaylistFiles, WrittenTexts) {
  Fixture f;
  g_autoptr(SonquePlaylist) empty = playlist("Empty", {});
  // A line break comes before a following part and not after the last one, so an empty playlist is
  // the bare header with no newline at its end.
  EXPECT_EQ(owned(sonque_playlists_utils_get_playlist_m3u_file(empty, "")), "#EXTM3U");
  std::string folder_uri = uri_of(f.folder);
  // The folder is passed as a URI and the file name comes from the playlist's name. An ASSERT,
  // because the next check reads the file.
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(empty, folder_uri.c_str()));
  EXPECT_EQ(read_file(f.folder + "/Empty.pls"),
            "[playlist]\nX-GNOME-Title=Empty\nNumberOfEntries=0\nVersion=2");

  g_autoptr(SonquePlaylist) p = playlist("Mix", f.medias);
  // With an empty strip text local tracks appear as full unescaped paths, while the stream keeps
  // its URI. The tag line has the length, then artist and title: 61, "Åsa" and "Déjà vu" give
  // "#EXTINF:61, Åsa - Déjà vu".
  EXPECT_EQ(owned(sonque_playlists_utils_get_playlist_m3u_file(p, "")),
            "#EXTM3U\n\n#EXTINF:61, Åsa - Déjà vu\n" + f.inside + "\n\n#EXTINF:7, B - Ärger\n" + f.elsewhere +
                "\n\n#EXTINF:0, R - Stream\n" + f.stream);
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str()));
  // The pls writer gets no strip text: it shortens what lies below the target folder by itself.
  // File1 loses the folder, File2 stays absolute and File3 stays a URI. Numbering starts at 1.
  EXPECT_EQ(read_file(f.folder + "/Mix.pls"),
            "[playlist]\nX-GNOME-Title=Mix\nNumberOfEntries=3\nVersion=2\n\nFile1=Sub dir/Déjà vu "
            "#1.ogg\nTitle1=Déjà "
            "vu\nLength1=61\n\nFile2=" +
                f.elsewhere + "\nTitle2=Ärger\nLength2=7\n\nFile3=" + f.stream +
                "\nTitle3=Stream\nLength3=0");
}

// The strip text makes entries relative; the header and the tag lines keep every character.
TEST(PlaylistFiles, StripTouchesOnlyEntries) {
  Fixture f;
  std::string strip = f.folder + "/";
  // Built so that each strip text also occurs where it must survive: the title contains the folder
  // path, the artist is "EXT" and the file name contains "M3U". Removing "M3U" from the whole text
  // would turn the header into "#EXT".
  g_autoptr(SonqueMedia) named = track(uri_of(f.folder + "/M3U.ogg"), ("In " + strip).c_str(), "EXT", 1);
  g_autoptr(SonquePlaylist) p = playlist("P", {named, f.medias[1]});
  for (const std::string& s : {strip, std::string("#EXT"), std::string("M3U")}) {
    std::string text = owned(sonque_playlists_utils_get_playlist_m3u_file(p, s.c_str()));
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The
    // entry line after the tag is left out of it, since its text depends on the strip text.
    EXPECT_EQ(text.rfind("#EXTM3U\n\n#EXTINF:1, EXT - In " + strip + "\n", 0), 0u) << s << "\n" << text;
  }
  // The first track loses the folder and becomes "M3U.ogg"; the second isn't below the folder and
  // keeps its full path.
  EXPECT_EQ(owned(sonque_playlists_utils_get_playlist_m3u_file(p, strip.c_str())),
            "#EXTM3U\n\n#EXTINF:1, EXT - In " + strip + "\nM3U.ogg\n\n#EXTINF:7, B - Ärger\n" + f.elsewhere);
}

// Relative, absolute and URI entries come back as the tracks they were written from, in both formats.
TEST(PlaylistFiles, RoundTripsThroughBothFormats) {
  Fixture f;
  // The slash can't be part of a file name; the files are expected as "Round_Trip" with their
  // suffix.
  g_autoptr(SonquePlaylist) p = playlist("Round/Trip", f.medias);
  std::string folder_uri = uri_of(f.folder);
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_m3u(p, folder_uri.c_str(), (f.folder + "/").c_str()));
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str()));
  // Makes sure the m3u really holds a relative entry. With an absolute one the round trip would
  // pass without the reader resolving anything.
  EXPECT_NE(read_file(f.folder + "/Round_Trip.m3u").find("\nSub dir/Déjà vu #1.ogg\n"), std::string::npos);
  // The m3u reader turns all three forms into URIs, so its result equals the tracks' URIs
  // directly.
  EXPECT_EQ(read_m3u(f.folder + "/Round_Trip.m3u"), f.uris());
  // The pls reader gives a URI only for the relative entry; an absolute path and a stream come
  // back as written. The size is asserted first because the elements are then read by index.
  std::vector<std::string> pls = read_pls(f.folder + "/Round_Trip.pls");
  ASSERT_EQ(pls.size(), 3u);
  EXPECT_EQ(pls[0], f.uris()[0]);  // the relative entry, resolved below the playlist's folder
  EXPECT_EQ(pls[1], f.elsewhere);
  EXPECT_EQ(pls[2], f.stream);

  // The playlist file moved together with its tracks still finds them.
  std::string moved = Halcyra::Test::make_temp_subdir("moved");
  // "inner" does not exist yet, so the rename gives the whole folder a new place. Only entry 0 is
  // compared afterwards: it is the relative one, and its expected URI lies below the new folder,
  // so it has to be resolved against the place the file is read from.
  ASSERT_EQ(g_rename(f.folder.c_str(), (moved + "/inner").c_str()), 0);
  EXPECT_EQ(read_pls(moved + "/inner/Round_Trip.pls")[0], uri_of(moved + "/inner/Sub dir/Déjà vu #1.ogg"));
  EXPECT_EQ(read_m3u(moved + "/inner/Round_Trip.m3u")[0], uri_of(moved + "/inner/Sub dir/Déjà vu #1.ogg"));
}

TEST(PlaylistFiles, ReadsCrlfCommentsAndBlankLines) {
  std::string folder = Halcyra::Test::make_temp_subdir("read");
  // Four of the seven lines yield nothing: the header, the empty line, the tag line and the line
  // of spaces. The other three are an absolute path, a relative path and a URI.
  const std::string m3u_body[] = {"#EXTM3U", "",          "#EXTINF:1, A - B",   "/music/a b.mp3",
                                  "   ",     "rel/ü.ogg", "file:///x/y%20z.ogg"};
  // Both passes expect the same result, so a CR left at the end of an entry would show as a
  // difference. In the failure text eol[1] is the closing NUL for "\n" and the LF for "\r\n".
  for (const char* eol : {"\n", "\r\n"}) {
    std::string text;
    for (const std::string& line : m3u_body) text += line + eol;
    write_file(folder + "/list.m3u", text);
    // The path with a space is escaped, the relative one is joined to the playlist's folder first,
    // and the URI keeps its %20 untouched.
    EXPECT_EQ(read_m3u(folder + "/list.m3u"),
              (std::vector<std::string>{"file:///music/a%20b.mp3", uri_of(folder + "/rel/ü.ogg"),
                                        "file:///x/y%20z.ogg"}))
        << (eol[1] ? "CRLF" : "LF");

    // The entries are out of order, index 1 occurs twice and "Filex" has no number.
    // NumberOfEntries says 2, yet three entries are expected, so the count does not limit the
    // reading.
    std::string pls = std::string("[playlist]") + eol + "X-GNOME-Title=Named = Title" + eol +
                      "NumberOfEntries=2" + eol + "File2=/b=c.ogg" + eol + "Title2=x" + eol + "File1=/a.ogg" +
                      eol + "File1=/a2.ogg" + eol + "Filex=/zero.ogg" + eol + "Version=2";
    write_file(folder + "/list.pls", pls);
    std::string title;
    // Ordered by index and not by line: "Filex" counts as 0, the later File1 replaces "/a.ogg",
    // then comes File2. Only the first "=" separates key and value, so "/b=c.ogg" and the title
    // "Named = Title" stay whole.
    EXPECT_EQ(read_pls(folder + "/list.pls", &title),
              (std::vector<std::string>{"/zero.ogg", "/a2.ogg", "/b=c.ogg"}));
    EXPECT_EQ(title, "Named = Title");
  }

  // The same array serves the failing read and the one after it, so the last comparison also shows
  // that the failed read added nothing.
  GPtrArray* locals = g_ptr_array_new_with_free_func(g_free);
  gchar* title = g_strdup("kept");
  // A file that can't be read gives FALSE and leaves the caller's title alone, so the caller still
  // owns and frees its own string.
  EXPECT_FALSE(
      sonque_playlists_utils_parse_paths_from_pls(uri_of(folder + "/none.pls").c_str(), locals, &title));
  EXPECT_STREQ(title, "kept");
  g_free(title);
  // The length has to be given, as the text starts with a NUL and would otherwise end there. It is
  // 4 bytes up to and including the line break plus 7 for "/ok.ogg", 11 in all.
  write_file(folder + "/binary.m3u", std::string("\0\xff\xfe\n/ok.ogg", 11));
  EXPECT_TRUE(sonque_playlists_utils_parse_paths_from_m3u(uri_of(folder + "/binary.m3u").c_str(), locals));
  EXPECT_EQ(strings(locals), std::vector<std::string>{"file:///ok.ogg"});  // a NUL names no file
  g_ptr_array_unref(locals);

  // The index itself is the key, stored in the pointer. The table owns its values, so a replaced
  // one is freed by the table.
  GHashTable* map = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_free);
  for (const char* line : {"File3=a=b", "File3=c", "no equals", "Filezz=d"})
    sonque_playlists_utils_parse_index_and_value("File", line, map);
  // The second "File3" line replaced the first. "Filezz" has no number and lands at 0, and the
  // line without "=" adds nothing, which leaves two entries from four lines.
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(map, GINT_TO_POINTER(3))), "c");
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(map, GINT_TO_POINTER(0))), "d");
  EXPECT_EQ(g_hash_table_size(map), 2u);
  g_hash_table_unref(map);
}

// BOM, spaces and tabs, keys in other cases, and lone CR line ends, as other programs write them.
TEST(PlaylistFiles, ReadsTheFormsOtherProgramsWrite) {
  std::string folder = Halcyra::Test::make_temp_subdir("forms");
  const std::string bom = "\xEF\xBB\xBF";
  // `pls` selects both the file name and the reader; `what` labels a failure through SCOPED_TRACE.
  struct Case {
    const char* what;
    bool pls;
    std::string text;
  };
  // Each text describes the same two entries, and each pls text also the title "Name", so the loop
  // needs one expectation per format. A new case has to keep to that content.
  const Case cases[] = {
      {"m3u: BOM before the first entry", false, bom + "/a.ogg\n/b.ogg"},
      {"m3u: BOM before the header", false, bom + "#EXTM3U\n/a.ogg\n/b.ogg\n"},
      {"m3u: spaces and tabs around lines", false,
       "#EXTM3U\n \t/a.ogg\t \n\t\n\t#EXTINF:1, x - y\n  /b.ogg  \n"},
      {"m3u: lone CR", false, "#EXTM3U\r#EXTINF:1, x - y\r/a.ogg\r\r/b.ogg\r"},
      {"m3u: mixed ends", false, "#EXTM3U\r\n/a.ogg\r/b.ogg\n"},
      {"pls: BOM", true, bom + "[playlist]\nX-GNOME-Title=Name\nFile1=/a.ogg\nFile2=/b.ogg\n"},
      {"pls: keys in any case", true,
       "[Playlist]\nx-gnome-title=Name\nfile1=/a.ogg\nFILE2=/b.ogg\nnumberofentries=2\n"},
      {"pls: spaces and tabs around =", true,
       "[playlist]\nX-GNOME-Title = Name\n File1\t= /a.ogg \nFile2 =\t/b.ogg\n"},
      {"pls: lone CR", true, "[playlist]\rX-GNOME-Title=Name\rFile1=/a.ogg\rFile2=/b.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder + (c.pls ? "/list.pls" : "/list.m3u");
    // Replaces the text of the previous case of the same format.
    write_file(path, c.text);
    if (c.pls) {
      std::string title;
      // The pls reader hands absolute paths back as they are; the m3u branch expects the same
      // entries as file URIs.
      EXPECT_EQ(read_pls(path, &title), (std::vector<std::string>{"/a.ogg", "/b.ogg"}));
      EXPECT_EQ(title, "Name");
    } else {
      EXPECT_EQ(read_m3u(path), (std::vector<std::string>{"file:///a.ogg", "file:///b.ogg"}));
    }
  }

  // Suffixes in any case, and ".m3u8": each file is read by its format and named without it.
  write_file(folder + "/Mix.M3U", "/a.ogg\n");
  write_file(folder + "/Road.m3u8", bom + "#EXTM3U\n/b.ogg\n");
  write_file(folder + "/Live.PLS", "[playlist]\nFile1=/c.ogg\n");
  GError* error = nullptr;
  // The result maps a playlist name to its array of references, or is null with `error` set.
  GHashTable* table = Sonque::PlaylistFiles::read_files(
      {folder + "/Mix.M3U", folder + "/Road.m3u8", folder + "/Live.PLS"}, &error);
  ASSERT_NE(table, nullptr) << (error ? error->message : "");
  // The pls file has no title line, so "Live" comes from its file name. Its reference is a plain
  // path, while the two m3u files give URIs.
  std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"Mix", {"file:///a.ogg"}}, {"Road", {"file:///b.ogg"}}, {"Live", {"/c.ogg"}}};
  // The loop looks up expected names only; the size check catches a surplus one.
  EXPECT_EQ(g_hash_table_size(table), expected.size());
  for (const auto& [name, references] : expected) {
    // Borrowed from the table, so it must not be used after the table is released.
    auto* read = static_cast<GPtrArray*>(g_hash_table_lookup(table, name.c_str()));
    ASSERT_NE(read, nullptr) << name;
    EXPECT_EQ(strings(read), references) << name;
  }
  g_hash_table_unref(table);
}

// A file name in another encoding than UTF-8 goes into a playlist as its escaped URI: the files stay
// UTF-8 text, each entry line is a path in UTF-8 or a valid URI, and every entry reads back as it was.
TEST(PlaylistFiles, NamesInOtherEncodingsAreWrittenAsEscapedUris) {
  std::string folder = Halcyra::Test::make_temp_subdir("latin1");
  // The byte E9 alone is not valid UTF-8, so this name can't stand in a UTF-8 file as it is.
  const std::string latin_inside = folder + "/caf\xe9.ogg";
  const std::string latin_elsewhere = Halcyra::Test::temp_dir() + "/other/\xc4rger \xff.mp3";
  const std::string utf8_inside = folder + "/Déjà vu.ogg";
  // The first two tracks also have invalid bytes in their tags, so the tag lines are tested along
  // with the entries. The third is the control: plain UTF-8, written as a path.
  std::vector<SonqueMedia*> medias = {track(uri_of(latin_inside), "Caf\xe9", "\xff\xfe", 1),
                                      track(uri_of(latin_elsewhere), "\xc4rger", "B", 2),
                                      track(uri_of(utf8_inside), "Déjà vu", "Åsa", 3)};
  std::vector<std::string> uris;
  for (SonqueMedia* m : medias) uris.push_back(owned(sonque_media_get_uri(m)));
  // Checks the input before the writers are tested: the raw byte E9 must already be %E9 in the
  // track's URI.
  EXPECT_EQ(uris[0], uri_of(folder) + "/caf%E9.ogg");
  g_autoptr(SonquePlaylist) p = playlist("Liste \xe9t\xe9", medias);
  std::string folder_uri = uri_of(folder);
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_m3u(p, folder_uri.c_str(), ""));
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str()));

  for (const char* suffix : {".m3u", ".pls"}) {
    SCOPED_TRACE(suffix);
    // The file on disk keeps the raw bytes of the playlist's name; only the text inside has to be
    // UTF-8.
    std::string path = folder + "/Liste \xe9t\xe9" + suffix;
    std::string text = read_file(path);
    ASSERT_FALSE(text.empty());
    // The length is passed, so a NUL within the text fails the check too instead of ending it
    // early.
    EXPECT_TRUE(g_utf8_validate(text.data(), text.size(), nullptr)) << text;
    std::vector<std::string> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::string entry = line;
      if (std::string(suffix) == ".pls") {
        // Title, length and header lines are skipped. The entry starts after the first "=", so one
        // in the file name would stay part of it.
        if (line.rfind("File", 0) != 0) continue;
        entry = line.substr(line.find('=') + 1);
      } else if (line.empty() || line[0] == '#') {
        continue;
      }
      entries.push_back(entry);
      // Only entries that look like URIs are checked for validity; the UTF-8 path is not one.
      if (entry.find("://") != std::string::npos) {
        EXPECT_TRUE(g_uri_is_valid(entry.c_str(), G_URI_FLAGS_ENCODED, nullptr)) << entry;
      }
    }
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], uris[0]) << "the escaped URI, not the raw bytes";
    EXPECT_EQ(entries[1], uris[1]);
    // A search and not an equality, because the m3u was written without a strip text and has the
    // full path, while the pls may have it relative to the folder.
    EXPECT_NE(entries[2].find("Déjà vu.ogg"), std::string::npos) << "a UTF-8 name stays a path";

    std::vector<std::string> read;
    if (std::string(suffix) == ".m3u") {
      read = read_m3u(path);
    } else {
      std::string title;
      read = read_pls(path, &title);
      // Each invalid byte of the title comes back as U+FFFD, the three bytes EF BF BD: two of
      // them, with the "t" between them kept.
      EXPECT_EQ(title, "Liste \xef\xbf\xbdt\xef\xbf\xbd");
      // Brings plain paths to URI form so that one comparison serves both formats.
      for (std::string& r : read)
        if (r[0] == '/') r = uri_of(r);
    }
    EXPECT_EQ(read, uris);
  }
  for (SonqueMedia* m : medias) g_object_unref(m);
}

TEST(PlaylistFiles, FileNamesNeverReplaceAFile) {
  Fixture f;
  g_autoptr(SonquePlaylist) p = playlist("Rock/Pop", {f.medias[1]});
  std::string folder_uri = uri_of(f.folder);
  // Each pass meets the files of the passes before it, so three passes give the plain name, then
  // 2, then 3. The formats count separately, as their suffixes differ, and they place the number
  // differently: "Rock_Pop(2).m3u" but "Rock_Pop (2).pls".
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sonque_playlists_utils_save_playlist_m3u(p, folder_uri.c_str(), ""));
    ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str()));
  }
  for (const char* name : {"Rock_Pop.m3u", "Rock_Pop(2).m3u", "Rock_Pop(3).m3u", "Rock_Pop.pls",
                           "Rock_Pop (2).pls", "Rock_Pop (3).pls"})
    EXPECT_TRUE(g_file_test((f.folder + "/" + name).c_str(), G_FILE_TEST_EXISTS)) << name;
  // A missing target folder is a failure reported by the return value.
  EXPECT_FALSE(sonque_playlists_utils_save_playlist_m3u(p, uri_of(f.folder + "/missing/folder").c_str(), ""));
}

TEST(PlaylistFiles, ImportKeepsLibraryOrderAndOnlyHeldTracks) {
  Fixture f;
  std::string folder_uri = uri_of(f.folder);
  // Listed as stream, inside, elsewhere, which differs from the order the library gets below, so
  // the last comparison can tell the two orders apart.
  g_autoptr(SonquePlaylist) p = playlist("Mixed", {f.medias[2], f.medias[0], f.medias[1]});
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str()));
  ASSERT_TRUE(sonque_playlists_utils_save_playlist_m3u(p, folder_uri.c_str(), (f.folder + "/").c_str()));
  write_file(f.folder + "/notes.txt", "x");

  GError* error = nullptr;
  // One file of an unknown kind fails the whole call, even though the m3u before it is readable.
  EXPECT_EQ(Sonque::PlaylistFiles::read_files({f.folder + "/Mixed.m3u", f.folder + "/notes.txt"}, &error),
            nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(g_quark_to_string(error->domain), std::string("not-recognized"));
  EXPECT_EQ(error->code, 1);
  // Also sets `error` back to null, which GLib requires before it is passed to another call.
  g_clear_error(&error);

  // The empty path in the middle is passed over: it neither fails the call nor adds a playlist.
  GHashTable* table =
      Sonque::PlaylistFiles::read_files({f.folder + "/Mixed.pls", "", f.folder + "/Mixed.m3u"}, &error);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(g_hash_table_size(table), 1u);  // the pls title and the m3u file name agree: the later wins

  g_autoptr(SonqueMedia) not_listed = track(uri_of(f.folder + "/not listed.ogg"), "N", "N", 1);
  g_autoptr(TestLibrary) library = SonqueTest::new_library();
  // Elsewhere comes before inside here, the reverse of the file. The track between them is in no
  // playlist file and must not get into the imported one.
  SonqueTest::add(library, {f.medias[1], not_listed, f.medias[0]});  // the stream is not held
  sonque_playlists_utils_import_from_playlist_file_info(table, SONQUE_LIBRARY(library));
  std::vector<std::string> added = SonqueTest::files_added(library);
  // Both lists are sorted, so the check covers which files were added and not their order.
  std::sort(added.begin(), added.end());
  std::vector<std::string> expected = f.uris();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(added, expected);  // every entry as a URI, whichever form the file held
  GPtrArray* playlists = sonque_library_get_playlists(SONQUE_LIBRARY(library));
  ASSERT_EQ(playlists->len, 1u);
  // Borrowed from `playlists`, so that array is released only after the last use of the imported
  // playlist.
  auto* imported = SONQUE_PLAYLIST(g_ptr_array_index(playlists, 0));
  EXPECT_STREQ(sonque_playlist_get_name(imported), "Mixed");
  GPtrArray* medias = sonque_playlist_get_medias(imported);
  // Compares pointers: the playlist has to hold the library's own track objects. The file's order
  // was inside, elsewhere; the library's order wins, and the stream drops out.
  EXPECT_EQ(SonqueTest::items(medias), (std::vector<SonqueMedia*>{f.medias[1], f.medias[0]}));
  g_ptr_array_unref(medias);
  g_ptr_array_unref(playlists);
  g_hash_table_unref(table);
}

TEST(PlaylistFiles, NewNamesAndPathsToUris) {
  g_autoptr(SonquePlaylist) a = playlist("New playlist", {});
  g_autoptr(SonquePlaylist) b = playlist("New playlist (2)", {});
  g_autoptr(SonquePlaylist) c = playlist("Rock", {});
  // Has no free function: the three g_autoptr variables keep the references and the array only
  // lists them.
  GPtrArray* all = g_ptr_array_new();
  for (SonquePlaylist* p : {a, b, c}) g_ptr_array_add(all, p);
  // Without a wish the base name is "New playlist"; it and "(2)" are taken, so 3 is the first free
  // number. A wished name gets a number only if it is taken.
  EXPECT_EQ(owned(sonque_playlists_utils_get_new_playlist_name(all, nullptr)), "New playlist (3)");
  EXPECT_EQ(owned(sonque_playlists_utils_get_new_playlist_name(all, "Rock")), "Rock (2)");
  EXPECT_EQ(owned(sonque_playlists_utils_get_new_playlist_name(all, "Jazz")), "Jazz");
  g_ptr_array_unref(all);

  // Holds string literals, so it must not have a free function.
  GPtrArray* paths = g_ptr_array_new();
  for (const char* path : {"/b/ü.ogg", "/a b.ogg", "/b/ü.ogg", "relative.ogg"})
    g_ptr_array_add(paths, (gpointer)path);
  GPtrArray* uris = sonque_playlists_utils_convert_paths_to_uris(paths);
  // Four paths give two URIs: the result is sorted, the repeated path appears once and the
  // relative one is left out, as it has no file URI.
  EXPECT_EQ(strings(uris), (std::vector<std::string>{"file:///a%20b.ogg", "file:///b/%C3%BC.ogg"}));
  g_ptr_array_unref(uris);
  g_ptr_array_unref(paths);
}

}  // namespace
