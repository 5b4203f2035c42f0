// Static playlists and the abstract library: signal order, membership, copies, and what a back-end
// that leaves a slot empty is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test-library.h"
#include "tests/support/log-capture.h"

namespace {

using SonqueTest::media;

// Every signal of a playlist as one line: "added a,b", "removed a", "updated (null)", "cleared".
struct Recorder {
  // One list for all four signals, so the order between different signals can be checked too.
  std::vector<std::string> lines;

  // An empty array gives an empty string, so a signal that carries no tracks is recorded as "added
  // " with the space at the end.
  static std::string names(GPtrArray* medias) {
    std::string out;
    for (SonqueMedia* m : SonqueTest::items(medias))
      out += (out.empty() ? "" : ",") + std::string(sonque_media_get_title(m));
    return out;
  }
  // The handlers keep the address of this recorder, so it must not be copied or moved once
  // attached. The unary plus turns each lambda into a plain function pointer, which G_CALLBACK can
  // cast; its parameters have to match the signal's arguments, with the recorder last as user
  // data.
  void attach(gpointer playlist) {
    g_signal_connect(playlist, "media-added", G_CALLBACK(+[](gpointer, GPtrArray* a, Recorder* r) {
                       r->lines.push_back("added " + names(a));
                     }),
                     this);
    g_signal_connect(playlist, "media-removed", G_CALLBACK(+[](gpointer, GPtrArray* a, Recorder* r) {
                       r->lines.push_back("removed " + names(a));
                     }),
                     this);
    // The argument is the old name after a rename and null after a change of content. The quotes
    // keep an empty old name, recorded as '', apart from null.
    g_signal_connect(
        playlist, "updated", G_CALLBACK(+[](gpointer, const char* old, Recorder* r) {
          r->lines.push_back(std::string("updated ") + (old ? "'" + std::string(old) + "'" : "(null)"));
        }),
        this);
    g_signal_connect(playlist, "cleared",
                     G_CALLBACK(+[](gpointer, Recorder* r) { r->lines.push_back("cleared"); }), this);
  }
};

// The getter's array belongs to the caller, so it is released here once the titles are copied.
std::string content(SonquePlaylist* p) {
  GPtrArray* medias = sonque_playlist_get_medias(p);
  std::string out = Recorder::names(medias);
  g_ptr_array_unref(medias);
  return out;
}

TEST(StaticPlaylist, SignalOrderOfEveryOperation) {
  g_autoptr(SonqueMedia) a = media("a");
  g_autoptr(SonqueMedia) b = media("b");
  g_autoptr(SonqueMedia) c = media("c");
  struct Case {
    const char* what;
    bool allow_duplicate;
    // Acts on a playlist that already holds a and b.
    std::function<void(SonquePlaylist*)> act;
    // The complete sequence: a signal too many fails the case just as a missing one does.
    std::vector<std::string> signals;
    const char* content;
  };
  // Adapts a function that takes an array to the form of `act`. The tracks are captured by value
  // because the lambda runs later, in the loop, when the argument of `with` is gone. The array
  // lives only for the one call.
  auto with = [](std::vector<SonqueMedia*> ms, auto f) {
    return [ms, f](SonquePlaylist* p) {
      GPtrArray* arr = SonqueTest::array(ms);
      f(p, arr);
      g_ptr_array_unref(arr);
    };
  };
  // Single operations emit the membership signal before "updated", those on several tracks after
  // it. "updated" comes even if nothing changed, as for a member added again without duplicates
  // allowed. Adding a, c, c reports only c, once: a is a member and the second c repeats the
  // first. Adding none still emits "added" with an empty array. Removing c, b, a reports "b,a": c
  // is no member, and the rest follow the order of the request, not of the playlist.
  const Case cases[] = {
      {"add new",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_add_media(p, c); },
       {"added c", "updated (null)"},
       "a,b,c"},
      {"add member",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_add_media(p, a); },
       {"updated (null)"},
       "a,b"},
      {"add member again",
       true,
       [&](SonquePlaylist* p) { sonque_playlist_add_media(p, a); },
       {"added a", "updated (null)"},
       "a,b,a"},
      {"add several",
       false,
       with({a, c, c}, sonque_playlist_add_medias),
       {"updated (null)", "added c"},
       "a,b,c"},
      {"add several again",
       true,
       with({a, c}, sonque_playlist_add_medias),
       {"updated (null)", "added a,c"},
       "a,b,a,c"},
      {"add none", false, with({}, sonque_playlist_add_medias), {"updated (null)", "added "}, "a,b"},
      {"remove member",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_remove_media(p, a); },
       {"removed a", "updated (null)"},
       "b"},
      {"remove non-member",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_remove_media(p, c); },
       {"updated (null)"},
       "a,b"},
      {"remove several",
       false,
       with({c, b, a}, sonque_playlist_remove_medias),
       {"updated (null)", "removed b,a"},
       ""},
      {"remove twice",
       false,
       with({b, b}, sonque_playlist_remove_medias),
       {"updated (null)", "removed b"},
       "a"},
      {"clear",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_clear(p); },
       {"cleared", "updated (null)"},
       ""},
      {"rename",
       false,
       [&](SonquePlaylist* p) { sonque_playlist_set_name(p, "New"); },
       {"updated 'Old'"},
       "a,b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new playlist for each case, so no case sees the result of another.
    g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new_with_info(7, "Old");
    sonque_static_playlist_set_allow_duplicate(p, c.allow_duplicate);
    GPtrArray* start = SonqueTest::array({a, b});
    sonque_playlist_set_medias(SONQUE_PLAYLIST(p), start);
    g_ptr_array_unref(start);
    // Attached after the playlist is filled, so the signals of the setup are not recorded.
    Recorder recorder;
    recorder.attach(p);
    c.act(SONQUE_PLAYLIST(p));
    EXPECT_EQ(recorder.lines, c.signals);
    EXPECT_EQ(content(SONQUE_PLAYLIST(p)), c.content);
  }
}

TEST(StaticPlaylist, DuplicatesAreRemovedFirstOccurrenceFirst) {
  g_autoptr(SonqueMedia) a = media("a");
  g_autoptr(SonqueMedia) b = media("b");
  g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new();
  auto* base = SONQUE_PLAYLIST(p);
  // Has to come before the adding: without it the second a would be refused and the list would be
  // "a,b".
  sonque_static_playlist_set_allow_duplicate(p, TRUE);
  for (SonqueMedia* m : {a, b, a}) sonque_playlist_add_media(base, m);
  EXPECT_EQ(content(base), "a,b,a");
  // One call takes out one occurrence, the first: "a,b,a" becomes "b,a", and it takes a second
  // call to reach "b".
  sonque_playlist_remove_media(base, a);
  EXPECT_EQ(content(base), "b,a");
  sonque_playlist_remove_media(base, a);
  EXPECT_EQ(content(base), "b");
  EXPECT_FALSE(sonque_playlist_is_empty(base));
  sonque_playlist_remove_media(base, b);
  EXPECT_TRUE(sonque_playlist_is_empty(base));
}

TEST(StaticPlaylist, ConstructionAndFlags) {
  Recorder recorder;
  g_autoptr(SonqueStaticPlaylist) fresh = sonque_static_playlist_new();
  auto* base = SONQUE_PLAYLIST(fresh);
  EXPECT_STREQ(sonque_playlist_get_name(base), "");
  EXPECT_EQ(sonque_playlist_get_rowid(base), 0);
  EXPECT_TRUE(sonque_playlist_is_empty(base));
  // Asserted before the cast below, which needs a themed icon. The names belong to the icon and
  // are not freed here.
  ASSERT_TRUE(G_IS_THEMED_ICON(base->icon));
  EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(base->icon))[0], "playlist");
  recorder.attach(fresh);
  sonque_playlist_set_name(base, "First");  // the first naming passes the empty name
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"updated ''"});

  // A negative rowid is kept as given, not clamped or replaced.
  g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new_with_info(-3, "Mix");
  EXPECT_EQ(sonque_playlist_get_rowid(SONQUE_PLAYLIST(p)), -3);
  EXPECT_STREQ(sonque_playlist_get_name(SONQUE_PLAYLIST(p)), "Mix");
  for (const char* flag : {"read-only", "show-badge", "allow-duplicate"}) {
    int notified = 0;
    // The detail after "::" limits the handler to this one property, so setting one flag is not
    // counted for another.
    std::string detailed = std::string("notify::") + flag;
    // The swapped form passes the counter as the first argument, which is why the handler takes
    // only an int pointer. The handler has to be disconnected at the end of the pass, as
    // `notified` goes out of scope there while the playlist lives on.
    gulong id = g_signal_connect_swapped(p, detailed.c_str(), G_CALLBACK(+[](int* n) { ++*n; }), &notified);
    gboolean value = TRUE;
    g_object_set(p, flag, TRUE, nullptr);
    g_object_get(p, flag, &value, nullptr);
    EXPECT_TRUE(value) << flag;
    EXPECT_EQ(notified, 1) << flag;
    g_signal_handler_disconnect(p, id);
  }
  // g_object_get writes through the pointer with the property's own width, so this must be a
  // 64-bit variable. The largest value shows that nothing on the way cuts it to 32 bits.
  gint64 rowid = 0;
  sonque_playlist_set_rowid(SONQUE_PLAYLIST(p), G_MAXINT64);
  g_object_get(p, "rowid", &rowid, nullptr);
  EXPECT_EQ(rowid, G_MAXINT64);
}

TEST(StaticPlaylist, MediasAreHandedOutAsACopy) {
  g_autoptr(SonqueMedia) a = media("a");
  g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new();
  auto* base = SONQUE_PLAYLIST(p);
  sonque_playlist_add_media(base, a);
  GPtrArray* copy = sonque_playlist_get_medias(base);
  // Empties the array that was handed out; the playlist must still hold its track afterwards.
  g_ptr_array_set_size(copy, 0);
  g_ptr_array_unref(copy);
  EXPECT_EQ(content(base), "a");
  // The property hands out an array that the caller releases, just like the getter.
  GPtrArray* through_property = nullptr;
  g_object_get(p, "medias", &through_property, nullptr);
  ASSERT_NE(through_property, nullptr);
  EXPECT_EQ(through_property->len, 1u);
  g_ptr_array_unref(through_property);
}

TEST(StaticPlaylist, MissingArgumentsAreRefused) {
  // The refusals are visible only in the log, so it is captured before the first call.
  Halcyra::Test::LogCapture::install(true);
  g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new();
  Recorder recorder;
  recorder.attach(p);
  // Each call breaks one precondition: the first four lack their argument and the last lacks the
  // playlist itself. The texts checked below are the failed conditions, in the order of these
  // calls.
  sonque_playlist_add_media(SONQUE_PLAYLIST(p), nullptr);
  sonque_playlist_add_medias(SONQUE_PLAYLIST(p), nullptr);
  sonque_playlist_remove_medias(SONQUE_PLAYLIST(p), nullptr);
  sonque_playlist_set_name(SONQUE_PLAYLIST(p), nullptr);
  sonque_playlist_clear(nullptr);
  // A refused call must stop before it emits anything, "updated" included.
  EXPECT_TRUE(recorder.lines.empty());
  for (const char* what :
       {"m != NULL", "to_add != NULL", "to_remove != NULL", "value != NULL", "self != NULL"})
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains(what)) << what;
}

// A library and a playlist kind that implement nothing.
G_DECLARE_FINAL_TYPE(BareLibrary, bare_library, BARE, LIBRARY, SonqueLibrary)
struct _BareLibrary {
  // The parent has to be the first member, so that a pointer to this struct is also a valid
  // pointer to a SonqueLibrary.
  SonqueLibrary parent_instance;
};
// The macro expects the two functions below by name, so they have to exist even with nothing to
// do.
G_DEFINE_TYPE(BareLibrary, bare_library, SONQUE_TYPE_LIBRARY)
static void bare_library_init(BareLibrary*) {}
// Left empty on purpose of the test: no slot is filled, so calls end in what the base class does.
static void bare_library_class_init(BareLibraryClass*) {}

G_DECLARE_FINAL_TYPE(BarePlaylist, bare_playlist, BARE, PLAYLIST, SonquePlaylist)
struct _BarePlaylist {
  // First for the same reason as in BareLibrary: GObject casts rely on the parent's place.
  SonquePlaylist parent_instance;
};
G_DEFINE_TYPE(BarePlaylist, bare_playlist, SONQUE_TYPE_PLAYLIST)
static void bare_playlist_init(BarePlaylist*) {}
// Fills no slot, so adding a track reaches the base class.
static void bare_playlist_class_init(BarePlaylistClass*) {}

TEST(Library, AnOperationLeftUnimplementedNamesTheType) {
  Halcyra::Test::LogCapture::install(true);
  // Built through the base constructor with the type as argument, as these types have no
  // constructor function of their own.
  g_autoptr(SonqueLibrary) library = sonque_library_construct(bare_library_get_type());
  // A call without an implementation still returns: null for objects, FALSE or 0 for plain values.
  // The log names the real type of the instance, "BareLibrary", and not the base class.
  EXPECT_EQ(sonque_library_get_medias(library), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Type `BareLibrary' does not implement abstract method `sonque_library_get_medias'",
      G_LOG_LEVEL_CRITICAL));
  EXPECT_FALSE(sonque_library_support_playlists(library));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("`sonque_library_support_playlists'"));
  EXPECT_EQ(sonque_library_media_from_id(library, 3), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("`sonque_library_media_from_id'"));
  // The count must cope with a back-end that supplies no playlists and give 0.
  EXPECT_EQ(sonque_library_playlist_count_without_read_only(library), 0);

  g_autoptr(SonquePlaylist) p = sonque_playlist_construct(bare_playlist_get_type());
  g_autoptr(SonqueMedia) a = media("a");
  sonque_playlist_add_media(p, a);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Type `BarePlaylist' does not implement abstract method `sonque_playlist_add_media'"));
  // The add above was only logged, and a playlist kind without an implementation counts as empty.
  EXPECT_TRUE(sonque_playlist_is_empty(p));
}

TEST(Library, PlaylistCountLeavesOutReadOnlyOnes) {
  g_autoptr(TestLibrary) library = SonqueTest::new_library();
  EXPECT_EQ(sonque_library_playlist_count_without_read_only(SONQUE_LIBRARY(library)), 0);
  // The element type is spelled out because FALSE is an int while TRUE, defined as !FALSE, is a
  // bool in C++, so a bare list would not give one type.
  for (gboolean read_only : std::initializer_list<gboolean>{FALSE, TRUE, FALSE}) {
    // The test's own reference ends with each pass, so the count below relies on the library
    // keeping one. Of the three playlists the middle one is read-only, which leaves 2.
    g_autoptr(SonqueStaticPlaylist) p = sonque_static_playlist_new();
    sonque_static_playlist_set_read_only(p, read_only);
    SonqueTest::add_playlist(library, p);
  }
  EXPECT_EQ(sonque_library_playlist_count_without_read_only(SONQUE_LIBRARY(library)), 2);
}

TEST(Library, MediaFromNameSortsProbesIntoFoundAndNotFound) {
  Halcyra::Test::LogCapture::install(true);
  g_autoptr(TestLibrary) library = SonqueTest::new_library();
  g_autoptr(SonqueMedia) stored = media("kept");
  // A value that can be recognised in the result: `found` receives rowids, not tracks.
  sonque_media_set_rowid(stored, 31);
  SonqueTest::add(library, {stored});
  // Another object with the same title as the stored track, so a match can't come from comparing
  // pointers.
  g_autoptr(SonqueMedia) probe_found = media("kept");
  g_autoptr(SonqueMedia) probe_missing = media("gone");
  GPtrArray* probes = SonqueTest::array({probe_missing, probe_found});
  // The element size has to be that of a rowid, as the entries are read back as gint64.
  GArray* found = g_array_new(FALSE, FALSE, sizeof(gint64));
  // Drops a reference for each element when it is released, so each track put in has to come with
  // a reference of its own.
  GPtrArray* not_found = g_ptr_array_new_with_free_func(g_object_unref);
  sonque_library_media_from_name(SONQUE_LIBRARY(library), probes, found, not_found);
  ASSERT_EQ(found->len, 1u);
  EXPECT_EQ(g_array_index(found, gint64, 0), 31);
  ASSERT_EQ(not_found->len, 1u);
  // The probe itself is handed back, not a copy of it.
  EXPECT_EQ(g_ptr_array_index(not_found, 0), probe_missing);

  // Each of the three arguments is left out in turn. The unchanged length at the end shows that
  // the refused calls added nothing to `found`, although two of them came with valid probes.
  sonque_library_media_from_name(SONQUE_LIBRARY(library), nullptr, found, not_found);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("tests != NULL"));
  sonque_library_media_from_name(SONQUE_LIBRARY(library), probes, nullptr, not_found);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("found != NULL"));
  sonque_library_media_from_name(SONQUE_LIBRARY(library), probes, found, nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("not_found != NULL"));
  EXPECT_EQ(found->len, 1u);
  g_ptr_array_unref(probes);
  g_array_unref(found);
  g_ptr_array_unref(not_found);
}

TEST(Library, SignalsAreDeclaredByName) {
  // Signals are registered when the class is first set up, so an instance has to exist before the
  // lookups, though nothing else uses it.
  g_autoptr(TestLibrary) library = SonqueTest::new_library();
  // The names mix "-" and "_" freely, as GObject treats both as the same in signal names. An
  // unknown name gives the id 0.
  for (const char* name :
       {"file_operations_started", "file-operations-done", "media-added", "media_updated", "media-removed",
        "media-imported", "search-finished", "playlist-added", "playlist-name-updated", "playlist-removed",
        "smartplaylist-added", "smartplaylist_name_updated", "smartplaylist-removed"})
    EXPECT_NE(g_signal_lookup(name, SONQUE_TYPE_LIBRARY), 0u) << name;
}

}  // namespace
