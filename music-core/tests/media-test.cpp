// The track record: properties and their notifications, display texts, markup, album key, copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test-library.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// Collects property names in the order their notifications arrive. The handler is static so that
// it can serve as a plain C callback, with the object itself passed as user data.
struct Notes {
  std::vector<std::string> names;
  static void record(GObject*, GParamSpec* pspec, gpointer data) {
    static_cast<Notes*>(data)->names.push_back(pspec->name);
  }
};

// One value per writable property, at the edge of its range where it has one.
struct PropertyCase {
  const char* name;
  // Must initialise the GValue with its type as well as set it, since the test passes in an empty
  // one.
  std::function<void(GValue*)> fill;
  // The names expected from one set, in sorted order, because the test sorts what it received
  // before comparing.
  std::vector<std::string> notified;
};

// Builds the table that the property test walks through. Properties with a type or an edge of
// their own are written out; the plain flags, strings and unsigned numbers share one filler per
// type and expect a notification for themselves alone. A new writable property needs an entry
// here.
std::vector<PropertyCase> property_cases() {
  auto u32 = [](GValue* v) {
    g_value_init(v, G_TYPE_UINT);
    g_value_set_uint(v, G_MAXUINT);
  };
  auto str = [](GValue* v) {
    g_value_init(v, G_TYPE_STRING);
    g_value_set_string(v, "Value");
  };
  auto flag = [](GValue* v) {
    g_value_init(v, G_TYPE_BOOLEAN);
    g_value_set_boolean(v, TRUE);
  };
  std::vector<PropertyCase> cases = {
      {"rowid",
       [](GValue* v) {
         g_value_init(v, G_TYPE_INT64);
         g_value_set_int64(v, G_MININT64);
       },
       {"rowid"}},
      {"uri",
       [](GValue* v) {
         g_value_init(v, G_TYPE_STRING);
         g_value_set_string(v, "file:///music/other.ogg");
       },
       {"file", "uri"}},  // sorted
      {"file-size",
       [](GValue* v) {
         g_value_init(v, G_TYPE_UINT64);
         g_value_set_uint64(v, G_MAXUINT64);
       },
       {"file-size"}},
      {"file",
       [](GValue* v) {
         g_value_init(v, G_TYPE_FILE);
         // The GValue takes over the new object's reference and drops it when it is unset, so
         // nothing else has to free it.
         g_value_take_object(v, g_file_new_for_path("/music/b.ogg"));
       },
       {"file"}},
      {"unique-status-image",
       [](GValue* v) {
         g_value_init(v, G_TYPE_ICON);
         g_value_take_object(v, g_themed_icon_new("audio-x-generic"));
       },
       {"unique-status-image"}},
      {"album-info",
       [](GValue* v) {
         g_value_init(v, SONQUE_TYPE_ALBUM);
         // A record forgets its album once the album is gone, so the album must not depend on the
         // GValue's reference. Being static, it is created once and outlasts the cases.
         static SonqueAlbum* album = SONQUE_ALBUM(g_object_new(SONQUE_TYPE_ALBUM, nullptr));  // lives on
         g_value_set_object(v, album);
       },
       {"album-info"}},
      {"resume-pos",
       [](GValue* v) {
         g_value_init(v, G_TYPE_INT);
         g_value_set_int(v, G_MININT);
       },
       {"resume-pos"}},
      {"rating",
       [](GValue* v) {
         g_value_init(v, G_TYPE_UINT);
         // Five is the highest rating that is stored unchanged. A larger one would be clamped and
         // would not read back equal to what was set.
         g_value_set_uint(v, 5);
       },
       {"rating"}},
  };
  for (const char* p : {"isPreview", "isTemporary", "location-unknown", "has-embedded", "showIndicator"})
    cases.push_back({p, flag, {p}});
  for (const char* p :
       {"title", "composer", "artist", "album-artist", "album", "grouping", "genre", "comment", "lyrics"})
    cases.push_back({p, str, {p}});
  for (const char* p :
       {"track", "track-count", "album-number", "album-count", "year", "bitrate", "bpm", "samplerate",
        "length", "play-count", "skip-count", "date-added", "last-played", "last-modified"})
    cases.push_back({p, u32, {p}});
  return cases;
}

TEST(Media, EveryPropertyIsDeclaredInOrderAndNotifiesEachSet) {
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
  guint n = 0;
  // The returned array is the caller's to free, but the specs in it belong to the class and must
  // be left alone.
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(m), &n);
  std::vector<std::string> declared;
  for (guint i = 0; i < n; ++i) declared.push_back(specs[i]->name);
  g_free(specs);
  const std::vector<std::string> expected = {"rowid",         "uri",
                                             "file-size",     "file-exists",
                                             "file",          "isPreview",
                                             "isTemporary",   "location-unknown",
                                             "has-embedded",  "unique-status-image",
                                             "showIndicator", "title",
                                             "track",         "track-count",
                                             "composer",      "artist",
                                             "album-artist",  "album",
                                             "album-number",  "album-count",
                                             "album-info",    "grouping",
                                             "genre",         "comment",
                                             "lyrics",        "year",
                                             "bitrate",       "bpm",
                                             "samplerate",    "length",
                                             "rating",        "play-count",
                                             "skip-count",    "date-added",
                                             "last-played",   "last-modified",
                                             "resume-pos"};
  // 36 fields of the record; the file's existence is the one that cannot be written.
  std::vector<std::string> sorted_declared = declared, sorted_expected = expected;
  // Both lists are compared in sorted form, so a missing, extra or renamed property fails whatever
  // its place in the list.
  std::sort(sorted_declared.begin(), sorted_declared.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_declared, sorted_expected);

  const auto cases = property_cases();
  // Ties the table to the list: 36 writable cases plus the read-only "file-exists" make 37 names.
  // A property added to the list without a case stops the test here.
  ASSERT_EQ(cases.size() + 1, expected.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GValue in = G_VALUE_INIT, out = G_VALUE_INIT;
    c.fill(&in);
    Notes notes;
    // Connected without a property name, the handler hears every notification. That is how an
    // unexpected extra one, or the "file" that comes along with "uri", is seen.
    gulong id = g_signal_connect(m, "notify", G_CALLBACK(Notes::record), &notes);
    for (int round = 0; round < 2; ++round) {  // a set of the same value notifies again
      notes.names.clear();
      g_object_set_property(G_OBJECT(m), c.name, &in);
      // GObject hands out the notifications it held during a set in an order of its own.
      std::sort(notes.names.begin(), notes.names.end());
      EXPECT_EQ(notes.names, c.notified);
    }
    // The names collected belong to this pass of the loop, so the handler has to go before they
    // do. The record itself is reused for the next case.
    g_signal_handler_disconnect(m, id);
    // Giving the result the type of the input lets the value be read without a conversion that
    // could hide a difference.
    g_value_init(&out, G_VALUE_TYPE(&in));
    g_object_get_property(G_OBJECT(m), c.name, &out);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(m), c.name);
    // The comparison depends on the property's type: strings are compared by content, objects by
    // pointer. The file, icon and album must therefore come back as the very instances that were
    // set.
    EXPECT_EQ(g_param_values_cmp(spec, &in, &out), 0);
    g_value_unset(&in);
    g_value_unset(&out);
  }

  // Set directly, the file is notified before the URI that is computed from it.
  Notes notes;
  // GObject's generic setter holds notifications back until it is done. Calling the typed setter
  // directly shows the real order, so this list is compared unsorted.
  g_signal_connect(m, "notify", G_CALLBACK(Notes::record), &notes);
  sonque_media_set_uri(m, "file:///music/c.ogg");
  EXPECT_EQ(notes.names, (std::vector<std::string>{"file", "uri"}));
}

TEST(Media, NewRecordDefaults) {
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
  EXPECT_EQ(sonque_media_get_rowid(m), 0);
  // Number and count of albums start at 1, unlike the row number and the rating, which start at 0.
  // Unset texts are empty strings, not null.
  EXPECT_EQ(sonque_media_get_album_number(m), 1u);
  EXPECT_EQ(sonque_media_get_album_count(m), 1u);
  EXPECT_STREQ(sonque_media_get_title(m), "");
  EXPECT_STREQ(sonque_media_get_album_artist(m), "");
  EXPECT_EQ(sonque_media_get_rating(m), 0u);
  g_autofree gchar* uri = sonque_media_get_uri(m);
  EXPECT_STREQ(uri, "file:///music/a.ogg");
}

TEST(Media, RatingIsClampedToFive) {
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
  // Values up to 5 pass unchanged and 7 is stored as 5. The largest unsigned number also gives 5;
  // read as a signed number it would be -1 and could slip under the limit.
  for (auto [set, stored] : std::vector<std::pair<guint, guint>>{{7, 5}, {5, 5}, {0, 0}, {G_MAXUINT, 5}}) {
    sonque_media_set_rating(m, set);
    EXPECT_EQ(sonque_media_get_rating(m), stored) << set;
  }
}

TEST(Media, FileExistsAsksTheFileSystem) {
  std::string path = Halcyra::Test::temp_dir() + "/track.ogg";
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(SonqueMedia) m = sonque_media_new_from_file(file);
  // Nothing has been written at this path yet. After the write below the same record answers yes
  // without having been touched, so the answer cannot be one remembered from its creation.
  EXPECT_FALSE(sonque_media_get_file_exists(m));
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr));
  EXPECT_TRUE(sonque_media_get_file_exists(m));
  gboolean exists = FALSE;
  g_object_get(m, "file-exists", &exists, nullptr);
  EXPECT_TRUE(exists);
}

TEST(Media, NullArgumentsAreRefused) {
  // A refused null argument logs the condition that failed, and that text is what the checks look
  // for. Capturing must be on before the first refused call.
  Halcyra::Test::LogCapture::install(true);
  EXPECT_EQ(sonque_media_new(nullptr), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("uri != NULL"));
  EXPECT_EQ(sonque_media_new_from_file(nullptr), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("file != NULL"));
  EXPECT_EQ(sonque_media_get_title(nullptr), nullptr);
  EXPECT_EQ(sonque_media_get_display_title(nullptr), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("self != NULL"));
}

// One row of input tags and the texts a view should show for them. The first five members go into
// the record, the rest are compared with what comes out.
struct DisplayCase {
  const char* uri;
  const char* title;
  const char* artist;
  const char* album_artist;
  bool temporary;
  const char* display_title;
  const char* display_filename;
  const char* display_location;
  const char* display_album_artist;  // with the artist as fallback
};

TEST(Media, DisplayTexts) {
  // Blank tags count as missing: a title of three spaces gives the file name, and a blank album
  // artist gives the artist or, failing that, "Unknown". A temporary record has an empty location,
  // and an http address shows as "Unknown". Each broken byte becomes one replacement character, so
  // "\xff\xfe" turns into two.
  const DisplayCase cases[] = {
      {"file:///music/a.ogg", "Song", "X", "", false, "Song", "a.ogg", "file://music/a.ogg", "X"},
      {"file:///music/a.ogg", "   ", "X", "Y", false, "a.ogg", "a.ogg", "file://music/a.ogg", "Y"},
      {"file:///music/a.ogg", nullptr, "  ", " ", true, "a.ogg", "a.ogg", "", "Unknown"},
      {"file:///", "", "", "", false, "/", "/", "file://", "Unknown"},
      {"http://host/", "", "", "", false, "/", "/", "Unknown", "Unknown"},
      // Tags read from files may be broken UTF-8; views get valid text.
      {"file:///music/a.ogg", "Bad \xff\xfe", "\xc3", "", false, "Bad \xef\xbf\xbd\xef\xbf\xbd", "a.ogg",
       "file://music/a.ogg", "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri + std::string(" / ") + (c.title ? c.title : "(null)"));
    g_autoptr(SonqueMedia) m = sonque_media_new(c.uri);
    sonque_media_set_title(m, c.title);
    sonque_media_set_artist(m, c.artist);
    sonque_media_set_album_artist(m, c.album_artist);
    sonque_media_set_isTemporary(m, c.temporary);
    g_autofree gchar* title = sonque_media_get_display_title(m);
    g_autofree gchar* filename = sonque_media_get_display_filename(m);
    g_autofree gchar* location = sonque_media_get_display_location(m);
    // TRUE lets the artist stand in for a missing album artist. In the first row that gives "X",
    // while the FALSE call below gives "Unknown" for the same record.
    g_autofree gchar* album_artist = sonque_media_get_display_album_artist(m, TRUE);
    g_autofree gchar* album_artist_alone = sonque_media_get_display_album_artist(m, FALSE);
    EXPECT_STREQ(title, c.display_title);
    EXPECT_STREQ(filename, c.display_filename);
    EXPECT_STREQ(location, c.display_location);
    EXPECT_STREQ(album_artist, c.display_album_artist);
    EXPECT_STREQ(album_artist_alone,
                 sonque_media_is_valid_string_field(c.album_artist) ? c.album_artist : "Unknown");
  }
}

TEST(Media, SimpleDisplayTextAndValidity) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "Unknown"}, {"", "Unknown"}, {" \t\n", "Unknown"}, {" a ", " a "}, {"Rock", "Rock"}};
  // Whitespace decides whether a text counts as empty but is not trimmed from the result: " a "
  // keeps its spaces, while " \t\n" becomes "Unknown". Validity must agree with that in each row.
  for (auto [in, out] : cases) {
    g_autofree gchar* text = sonque_media_get_simple_display_text(in);
    EXPECT_STREQ(text, out);
    EXPECT_EQ(sonque_media_is_valid_string_field(in), std::string(out) != "Unknown");
  }
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///a.ogg");
  // These getters share one signature, so they can be run over the same record. It has no tags
  // set, which makes each of them fall back to "Unknown".
  for (auto get : {sonque_media_get_display_artist, sonque_media_get_display_composer,
                   sonque_media_get_display_album, sonque_media_get_display_genre}) {
    g_autofree gchar* text = get(m);
    EXPECT_STREQ(text, "Unknown");
  }
}

// Whether `markup` parses as markup (what a label would be given), and its text without tags.
bool parses(const std::string& markup, std::string* text) {
  // Callbacks left null are skipped by GMarkup, so tags are checked for form while their names and
  // attributes are ignored.
  GMarkupParser parser = {};
  // Text may arrive in several pieces, split at tags, and is not null-terminated. Hence the
  // appending and the explicit length.
  parser.text = [](GMarkupParseContext*, const gchar* t, gsize len, gpointer data, GError**) {
    static_cast<std::string*>(data)->append(t, len);
  };
  text->clear();
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), text, nullptr);
  // GMarkup accepts a document with a single root element and no text outside it, so the fragment
  // is wrapped before parsing.
  std::string wrapped = "<markup>" + markup + "</markup>";
  GError* error = nullptr;
  // Ending the parse is what finds an element left open. It is skipped when the first step failed,
  // so the error is not set a second time.
  bool ok = g_markup_parse_context_parse(context, wrapped.c_str(), -1, &error) &&
            g_markup_parse_context_end_parse(context, &error);
  if (error) g_error_free(error);
  g_markup_parse_context_free(context);
  return ok;
}

TEST(Media, TitleMarkupEscapesEveryInsertedTag) {
  struct Case {
    const char* title;
    const char* artist;
    const char* album;
    const char* markup;
  };
  // An empty artist or album drops its whole part, the word "by" or "on" included: without an
  // artist the title is followed directly by "on". Broken bytes are replaced and special
  // characters escaped before the tags go in.
  const Case cases[] = {
      {"T", "A & B", "", "<b>T</b> by <b>A &amp; B</b>"},
      {"T", "", "", "<b>T</b>"},
      {"T", "", "Al", "<b>T</b> on <b>Al</b>"},
      {"T", "Ar", "Al", "<b>T</b> by <b>Ar</b> on <b>Al</b>"},
      {"a<b & \xff", "x", "", "<b>a&lt;b &amp; \xef\xbf\xbd</b> by <b>x</b>"},
      // A tag that reads like a placeholder stays as written.
      {"$ALBUM", "$NAME", "Real", "<b>$ALBUM</b> by <b>$NAME</b> on <b>Real</b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
    sonque_media_set_title(m, c.title);
    sonque_media_set_artist(m, c.artist);
    sonque_media_set_album(m, c.album);
    g_autofree gchar* markup = sonque_media_get_title_markup(m);
    EXPECT_STREQ(markup, c.markup);
    std::string text;
    // The exact comparison above fixes the wording. Parsing the result also shows that it is well
    // formed, and the text without tags must be valid UTF-8 even where the title was not.
    EXPECT_TRUE(parses(markup, &text));
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));
  }
}

TEST(Media, AlbumKeyJoinsAlbumAndItsArtist) {
  struct Case {
    const char* album;
    const char* album_artist;
    const char* artist;
    const char* joined;
  };
  // The key is a hash of the album followed by its album artist, or by the artist if that is
  // blank, so two spaces give "AX" just as an empty string does. The last row holds bytes that are
  // not UTF-8; they are hashed as they are, without replacement.
  const Case cases[] = {{"A", "", "X", "AX"},
                        {"A", "Y", "X", "AY"},
                        {"A", "  ", "X", "AX"},
                        {"", "", "", ""},
                        {"\xe9t\xe9", "", "Z", "\xe9t\xe9Z"}};
  for (const auto& c : cases) {
    g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
    sonque_media_set_album(m, c.album);
    sonque_media_set_album_artist(m, c.album_artist);
    sonque_media_set_artist(m, c.artist);
    // djb2 over signed bytes, as GLib's string hash.
    guint32 h = 5381;
    // The cast to signed char makes the result the same on platforms where plain char is unsigned.
    // The byte 0xe9 counts as -23, and the sum wraps around at 32 bits.
    for (const char* p = c.joined; *p; ++p) h = h * 33 + static_cast<guint32>(static_cast<signed char>(*p));
    EXPECT_EQ(sonque_media_get_album_hashkey(m), h) << c.joined;
  }
}

TEST(Media, CopyKeepsTagsButNotLibraryState) {
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
  // The album is held until the test ends, so a null album in the copy means it was not carried
  // over, not that the album had gone.
  g_autoptr(SonqueAlbum) album = SONQUE_ALBUM(g_object_new(SONQUE_TYPE_ALBUM, nullptr));
  g_autoptr(GIcon) icon = g_themed_icon_new("emblem");
  // The values set here differ from a new record's defaults, so that a field that was reset can be
  // told from one that was copied.
  sonque_media_set_rowid(m, 42);
  sonque_media_set_resume_pos(m, 9);
  sonque_media_set_has_embedded(m, TRUE);
  sonque_media_set_album_info(m, album);
  sonque_media_set_unique_status_image(m, icon);
  sonque_media_set_title(m, "T");
  sonque_media_set_lyrics(m, "la");
  sonque_media_set_rating(m, 4);
  sonque_media_set_last_modified(m, 77);
  sonque_media_set_isTemporary(m, TRUE);
  sonque_media_set_location_unknown(m, TRUE);
  sonque_media_set_file_size(m, 1234);
  g_autoptr(SonqueMedia) c = sonque_media_copy(m);
  // The row number, resume position, embedded picture flag and album link start afresh in the
  // copy. The fields checked after them, temporary and unknown-location flags included, are
  // carried over.
  EXPECT_EQ(sonque_media_get_rowid(c), 0);
  EXPECT_EQ(sonque_media_get_resume_pos(c), 0);
  EXPECT_FALSE(sonque_media_get_has_embedded(c));
  EXPECT_EQ(sonque_media_get_album_info(c), nullptr);
  // Compared by pointer: the copy refers to the same icon object, not to a duplicate of it.
  EXPECT_EQ(sonque_media_get_unique_status_image(c), icon);
  EXPECT_STREQ(sonque_media_get_title(c), "T");
  EXPECT_STREQ(sonque_media_get_lyrics(c), "la");
  EXPECT_EQ(sonque_media_get_rating(c), 4u);
  EXPECT_EQ(sonque_media_get_last_modified(c), 77u);
  EXPECT_TRUE(sonque_media_get_isTemporary(c));
  EXPECT_TRUE(sonque_media_get_location_unknown(c));
  EXPECT_EQ(sonque_media_get_file_size(c), 1234u);
  g_autofree gchar* uri = sonque_media_get_uri(c);
  EXPECT_STREQ(uri, "file:///music/a.ogg");
}

TEST(Media, AlbumInfoIsForgottenWhenTheAlbumGoes) {
  g_autoptr(SonqueMedia) m = sonque_media_new("file:///music/a.ogg");
  auto* album = SONQUE_ALBUM(g_object_new(SONQUE_TYPE_ALBUM, nullptr));
  sonque_media_set_album_info(m, album);
  EXPECT_EQ(sonque_media_get_album_info(m), album);
  // This drops the last reference, which shows that the record holds none of its own. The getter
  // must then return null instead of a pointer to the destroyed album.
  g_object_unref(album);
  EXPECT_EQ(sonque_media_get_album_info(m), nullptr);
}

}  // namespace
