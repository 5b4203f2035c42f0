// Search folding and matching, star ratings, numbers in text, title case and the sort orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sonque-search.h"
#include "test-library.h"

namespace {

using SonqueTest::media;
using SonqueTest::owned;

// Checks the search and sorting helpers with tables of inputs and expected results, on plain
// strings and on media records built in memory. The folding cases fix the form that search texts
// take, and the matching cases then pass texts already in that form. Column browser choices are
// matched unfolded, byte for byte. The comparison cases run each pair of records in both orders,
// and the last test carries a comparison function through a GValue to see who releases it.
TEST(SearchFolding, DropsMarksSpacesAndOpeningPunctuation) {
  // Opening brackets go but closing ones stay, so "(Live)" folds to "live)"; the underscore stays
  // too, while the full stop, comma and apostrophe go. Each invalid byte turns into U+FFFD,
  // written here as ef bf bd. The last literal is split because a hex escape would otherwise
  // swallow the "b" of "bytes".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Déjà Vu (Live)", "dejavulive)"},
      {"", ""},
      {"  - -- ", ""},
      {"[Remix] Ünïcödé", "remix]unicode"},
      {"A_B.C,D'E", "a_bcde"},
      {"ÅNGSTRÖM", "angstrom"},
      {"Ǆ", "ǆ"},  // lower-cased, compatibility forms kept
      {"ﬁ", "ﬁ"},  // a ligature has no canonical decomposition
      {"Tab\tNew\nLine", "tabnewline"},
      {"日本語 テスト", "日本語テスト"},
      {"한국의 노래", "한국의노래"},  // Hangul syllables stay whole
      {"ᄒ", "ᄒ"},                   // a lone jamo is kept too
      {"bad \xff\xfe bytes",
       "bad\xef\xbf\xbd\xef\xbf\xbd"
       "bytes"},
  };
  for (const auto& [text, folded] : cases) {
    EXPECT_EQ(owned(sonque_string_canonicalize_for_search(text)), folded) << text;
    // Both functions must fold alike, so one table serves them.
    EXPECT_EQ(owned(sonque_search_get_valid_search_string(text)), folded) << text;
  }
  // Zero means that the character is dropped; anything else is the lower-cased character to keep.
  EXPECT_EQ(sonque_string_strip_char('('), 0u);
  EXPECT_EQ(sonque_string_strip_char(')'), static_cast<gunichar>(')'));
  EXPECT_EQ(sonque_string_strip_char('Q'), static_cast<gunichar>('q'));
}

TEST(SearchRatings, StarsOnlyFromTheStart) {
  // -1 stands for a NULL result, meaning no rating. Six stars give 6, so the count is not capped
  // at five, and a space on either side spoils the rating.
  const std::vector<std::pair<const char*, int>> cases = {{"***", 3},  {"*", 1},    {"******", 6}, {"", -1},
                                                          {"**a", -1}, {" **", -1}, {"**  ", -1},  {"a", -1}};
  for (const auto& [text, stars] : cases) {
    gint* rating = sonque_search_get_rating_from_string(text);
    EXPECT_EQ(rating ? *rating : -1, stars) << '"' << text << '"';
    // g_free accepts the NULL of a text that is no rating.
    g_free(rating);
  }
  struct Base {
    const char* search;
    bool rating;
    const char* folded;
  };
  // Here the spaces around the stars do not matter: "  *** " is a rating, while " **" in the table
  // above is none.
  for (const Base& c : std::vector<Base>{// "*" is punctuation, which the folding drops
                                         {"  *** ", true, ""},
                                         {"**x", false, "x"},
                                         {" Abc ", false, "abc"}}) {
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // check.
    gboolean valid = !c.rating;
    gchar* parsed = nullptr;
    sonque_string_base_search_method(c.search, &valid, &parsed);
    EXPECT_EQ(bool(valid), c.rating) << c.search;
    EXPECT_EQ(owned(parsed), c.folded) << c.search;
  }
}

TEST(StringUtils, NumbersTitleCaseAndEmptiness) {
  // Digits are gathered across other characters, so "Disc 3 of 4" gives 34. A leading zero means
  // base 8: "0012" is 8 + 2 = 10, and "09" stops at the 9 and gives 0. A digit outside ASCII ends
  // the number, so 12 followed by such a digit and a 4 gives 12, not 124. Just the first 18 digits
  // count, which keeps the value within 64 bits.
  const std::vector<std::pair<const char*, guint64>> numbers = {
      {"(2016)", 2016},
      {"no digits", 0},
      {"0012", 10},
      {"09", 0},
      {"Disc 3 of 4", 34},
      {"١٢3", 0},
      {"12\xd9\xa3"
       "4",
       12},
      {"1234567890123456789", 123456789012345678ull},
      {"1-2-3-4-5-6-7-8-9-0-1-2-3-4-5-6-7-8-9-9-9", 123456789012345678ull},
  };
  for (const auto& [text, value] : numbers) EXPECT_EQ(sonque_string_uint_from_string(text), value) << text;

  // A tab or a control character starts a new word just as a space does, and the letters after the
  // first are lowered, so "BEST" becomes "Best". The literals are split after \x01 because the "c"
  // would be read as part of the escape.
  const std::vector<std::pair<const char*, const char*>> titles = {{"the BEST of", "The Best Of"},
                                                                   {"a\tb\x01"
                                                                    "c",
                                                                    "A\tB\x01"
                                                                    "C"},
                                                                   {" x", " x"},
                                                                   {"éLAN", "Élan"},
                                                                   {"", ""}};
  for (const auto& [text, title] : titles) EXPECT_EQ(owned(sonque_string_to_title_case(text)), title) << text;

  // The second argument tells whether a text of nothing but white space counts as empty.
  EXPECT_TRUE(sonque_string_is_empty(nullptr, FALSE));
  EXPECT_TRUE(sonque_string_is_empty("", FALSE));
  EXPECT_FALSE(sonque_string_is_empty(" \t", FALSE));
  EXPECT_TRUE(sonque_string_is_empty(" \t\n", TRUE));
  EXPECT_FALSE(sonque_string_is_empty(" x ", TRUE));
  EXPECT_TRUE(sonque_string_is_white_space("\r\n "));
  EXPECT_FALSE(sonque_string_is_white_space("\u00a0"));  // not ASCII white space
}

TEST(SearchMatching, TextAgainstEveryField) {
  g_autoptr(SonqueMedia) m = media("Déjà Vu (Live)");
  sonque_media_set_year(m, 1999);
  sonque_media_set_album(m, "Électrique");
  sonque_media_set_artist(m, "The Band");
  sonque_media_set_lyrics(m, "la-la land");
  // This record has no title, so "fallback" can be found just through the file name in its URI.
  g_autoptr(SonqueMedia) untitled = sonque_media_new("file:///music/Fallback%20Name.ogg");
  // The year matches as a whole, so "199" does not find 1999, while the text fields match on any
  // part: "electr" is found in the folded "electrique". The empty search matches.
  struct Case {
    SonqueMedia* m;
    const char* search;
    bool match;
  } cases[] = {
      {m, "1999", true},      {m, "199", false},
      {m, "dejavu", true},    {m, "live)", true},
      {m, "electr", true},    {m, "theband", true},
      {m, "lalaland", true},  {m, "", true},
      {m, "nothere", false},  {untitled, "fallback", true},
      {untitled, "0", true},  // year 0
      {untitled, "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bool(sonque_search_match_string_to_media(c.m, c.search)), c.match) << c.search;
}

// A syllable is not its first consonant: "한국" must not find every title that starts with ㅎ and ㄱ.
TEST(SearchMatching, HangulSyllablesMatchWhole) {
  g_autoptr(SonqueMedia) song = media("한국의 노래");
  g_autoptr(SonqueMedia) other = media("하고 싶은 말");
  const gchar* search = "한국";
  // The search is folded first, as the record's fields are compared in their folded form.
  g_autofree gchar* folded = sonque_search_get_valid_search_string(search);
  EXPECT_TRUE(sonque_search_match_string_to_media(song, folded));
  EXPECT_FALSE(sonque_search_match_string_to_media(other, folded));
}

TEST(SearchMatching, ColumnBrowserChoices) {
  g_autoptr(SonqueMedia) m = media("t");
  sonque_media_set_artist(m, "Artist");
  sonque_media_set_album(m, "Album");
  sonque_media_set_genre(m, "Jazz");
  sonque_media_set_grouping(m, "G");
  sonque_media_set_composer(m, "C");
  sonque_media_set_year(m, 2001);
  sonque_media_set_rating(m, 4);
  g_autoptr(SonqueMedia) bare = media("u");
  // An empty text or -1 means no choice in that column. The choices that are made must all hold:
  // year 2001 with rating 3 fails on a record from 2001 rated 4.
  struct Case {
    SonqueMedia* m;
    const char *album_artist, *album, *genre, *grouping, *composer;
    int year, rating;
    bool match;
  } cases[] = {
      {m, "", "", "", "", "", -1, -1, true},
      {m, "Artist", "Album", "Jazz", "G", "C", 2001, 4, true},  // album artist falls back on the artist
      {m, "", "", "", "", "", 2001, 3, false},
      {m, "", "", "", "", "", 2000, -1, false},
      {m, "", "", "jazz", "", "", -1, -1, false},  // exact bytes
      {m, " ", "", "", "", "", -1, -1, false},     // white space is a choice
      {m, "", "Album ", "", "", "", -1, -1, false},
      {m, "", "", "", "g", "", -1, -1, false},
      {m, "", "", "", "", "c", -1, -1, false},
      {bare, "Unknown", "Unknown", "Unknown", "", "Unknown", 0, 0, true},  // display texts
      {bare, "", "", "", "Unknown", "", -1, -1, false},                    // grouping is the plain field
  };
  for (const Case& c : cases)
    EXPECT_EQ(bool(sonque_search_match_fields_to_media(c.m, c.album_artist, c.album, c.genre, c.grouping,
                                                       c.composer, c.year, c.rating)),
              c.match)
        << c.album_artist << '|' << c.album << '|' << c.genre << '|' << c.grouping << '|' << c.composer << '|'
        << c.year << '|' << c.rating;

  // The same record is listed twice on purpose, to see that the result holds it once.
  GPtrArray* all = SonqueTest::array({m, bare, m});
  GPtrArray* jazz = sonque_search_search_in_media_list(all, "", "", "Jazz", "", "", -1, -1, nullptr);
  EXPECT_EQ(SonqueTest::items(jazz), std::vector<SonqueMedia*>{m});  // each record once
  g_ptr_array_unref(jazz);
  GCancellable* cancelled = g_cancellable_new();
  // Cancelled before the search starts: the result is then an empty array, not NULL, and still has
  // to be released.
  g_cancellable_cancel(cancelled);
  GPtrArray* none = sonque_search_search_in_media_list(all, "", "", "", "", "", -1, -1, cancelled);
  EXPECT_EQ(none->len, 0u);
  g_ptr_array_unref(none);
  g_object_unref(cancelled);
  g_ptr_array_unref(all);
}

// The rows below fill this by position: title, genre, artist, album artist, album, then year,
// album number and track.
struct Tags {
  const char *title, *genre, *artist, *album_artist, *album;
  guint year, album_number, track;
};

// Returns a new record that the caller must release.
SonqueMedia* tagged(const Tags& t) {
  SonqueMedia* m = media(t.title);
  sonque_media_set_genre(m, t.genre);
  sonque_media_set_artist(m, t.artist);
  sonque_media_set_album_artist(m, t.album_artist);
  sonque_media_set_album(m, t.album);
  sonque_media_set_year(m, t.year);
  sonque_media_set_album_number(m, t.album_number);
  sonque_media_set_track(m, t.track);
  return m;
}

// Comparison functions promise the sign of their result, not its size, so 10 becomes 1 - 0 = 1 and
// -3 becomes 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Comparisons, KeysInOrder) {
  using Compare = gint (*)(SonqueMedia*, SonqueMedia*);
  // Where a row tests which key comes first, the later keys point the other way, so a wrong order
  // flips the sign: in "album first", B against A gives 1 although album and track numbers 1
  // against 9 would give -1. In the fallback row, "Beta" stands in for the empty album artist and
  // sorts after "Alpha"; comparing the plain artists, "Beta" and "Zed", would give -1.
  struct Case {
    const char* what;
    Compare compare;
    Tags a, b;
    int expected;
  } cases[] = {
      {"track numbers, not text",
       sonque_compare_albums,
       {"x", "", "", "", "Al", 0, 1, 2},
       {"y", "", "", "", "Al", 0, 1, 10},
       -1},
      {"album number before track",
       sonque_compare_albums,
       {"x", "", "", "", "Al", 0, 2, 1},
       {"y", "", "", "", "Al", 0, 1, 9},
       1},
      {"album first",
       sonque_compare_albums,
       {"x", "", "", "", "B", 0, 1, 1},
       {"y", "", "", "", "A", 0, 9, 9},
       1},
      {"artist before year",
       sonque_compare_artists,
       {"x", "", "A", "", "Z", 2000, 1, 1},
       {"y", "", "B", "", "A", 1990, 1, 1},
       -1},
      {"year before album",
       sonque_compare_artists,
       {"x", "", "A", "", "A", 2000, 1, 1},
       {"y", "", "A", "", "Z", 1990, 1, 1},
       1},
      {"album artist falls back on artist",
       sonque_compare_album_artists,
       {"x", "", "Beta", "", "A", 0, 1, 1},
       {"y", "", "Zed", "Alpha", "A", 0, 1, 1},
       1},
      {"genre, then album artist",
       sonque_compare_genres,
       {"x", "Rock", "B", "", "A", 0, 1, 1},
       {"y", "Rock", "A", "", "Z", 0, 1, 1},
       1},
      {"genre first",
       sonque_compare_genres,
       {"x", "Jazz", "Z", "", "Z", 0, 9, 9},
       {"y", "Rock", "A", "", "A", 0, 1, 1},
       -1},
      {"titles only",
       sonque_compare_titles,
       {"Apple", "Z", "Z", "", "Z", 0, 9, 9},
       {"banana", "A", "A", "", "A", 0, 1, 1},
       -1},
      {"equal titles",
       sonque_compare_titles,
       {"Same", "A", "", "", "", 0, 1, 1},
       {"Same", "B", "", "", "", 0, 2, 2},
       0},
      {"track only",
       sonque_compare_track_numbers,
       {"z", "", "", "", "", 0, 0, 3},
       {"a", "", "", "", "", 0, 0, 3},
       0},
      {"large numbers unsigned",
       sonque_compare_track_numbers,
       {"a", "", "", "", "", 0, 0, G_MAXUINT},
       {"b", "", "", "", "", 0, 0, 1},
       1},
  };
  for (const Case& c : cases) {
    g_autoptr(SonqueMedia) a = tagged(c.a);
    g_autoptr(SonqueMedia) b = tagged(c.b);
    EXPECT_EQ(sign(c.compare(a, b)), c.expected) << c.what;
    // Sorting relies on the swapped call giving the opposite sign, and on equal records staying at
    // 0.
    EXPECT_EQ(sign(c.compare(b, a)), -c.expected) << c.what << " (swapped)";
  }
  EXPECT_EQ(sonque_compare_standard(-1, 1), -1);
  // Read as a signed int, G_MAXUINT would be -1 and sort below 1.
  EXPECT_EQ(sonque_compare_standard_unsigned(G_MAXUINT, 1), 1);
  // The difference of these two does not fit in 64 bits, so a result made by subtraction would
  // have the wrong sign.
  EXPECT_EQ(sonque_compare_standard_64(G_MININT64, G_MAXINT64), -1);
  EXPECT_EQ(sonque_compare_standard_64(7, 7), 0);
  // NULL sorts before the empty string, and two NULLs are equal.
  EXPECT_LT(sonque_string_compare(nullptr, ""), 0);
  EXPECT_EQ(sonque_string_compare(nullptr, nullptr), 0);
  EXPECT_GT(sonque_string_compare("b", "a"), 0);
}

TEST(Comparisons, HolderCarriesItsFunctionInAValue) {
  // Static, because a lambda without captures, which is what a C function pointer needs, can still
  // reach it.
  static int released = 0;
  int data = 7;
  SonqueCompareFuncHolder* holder = sonque_compare_func_holder_new(
      [](SonqueMedia* a, SonqueMedia* b, gpointer d) {
        // Adding the 7 shows that the user data arrived: equal titles compare as 0, so the call
        // below gives 7 + 0.
        return *static_cast<int*>(d) + sonque_compare_titles(a, b);
      },
      &data, [](gpointer) { ++released; });
  GValue value = G_VALUE_INIT;
  g_value_init(&value, SONQUE_TYPE_COMPARE_FUNC_HOLDER);
  // The value takes over the reference, so the holder is not released here.
  sonque_value_take_compare_func_holder(&value, holder);
  auto* held = static_cast<SonqueCompareFuncHolder*>(sonque_value_get_compare_func_holder(&value));
  g_autoptr(SonqueMedia) a = media("a");
  EXPECT_EQ(held->compare_func(a, a, held->compare_func_target), 7);
  EXPECT_EQ(released, 0);
  // Drops the last reference, which runs the destroy function once.
  g_value_unset(&value);
  EXPECT_EQ(released, 1);
}

}  // namespace
