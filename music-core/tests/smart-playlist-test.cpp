// Smart playlists: matching of one query, passes over a library, and passes that race with changes
// on the main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test-library.h"
#include "testing.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using SonqueTest::media;
// Seconds in 24 hours, which is not the same as a calendar day: across a daylight saving change a
// local day lasts 23 or 25 hours. The date rules in reference_match therefore step by GDateTime
// days and not by this constant.
constexpr int kDay = 86400;

// The GValue owns a duplicate of the text, so whoever receives it has to unset it. Passing it on
// to query() settles that, because query() unsets its argument.
GValue text_value(const char* text) {
  GValue v = G_VALUE_INIT;
  g_value_init(&v, G_TYPE_STRING);
  g_value_set_string(&v, text);
  return v;
}
GValue int_value(gint n) {
  GValue v = G_VALUE_INIT;
  g_value_init(&v, G_TYPE_INT);
  g_value_set_int(&v, n);
  return v;
}
// Consumes `value`: the query stores its own copy, so the caller's one is unset here and must not
// be used again. The plain int parameters are cast unchecked, which lets the edge cases pass a
// field or comparator that lies outside the enums. The caller owns the returned reference.
SonqueSmartQuery* query(int field, int comparator, GValue value) {
  SonqueSmartQuery* q =
      sonque_smart_query_new_with_info(static_cast<SonqueSmartQueryFieldType>(field),
                                       static_cast<SonqueSmartQueryComparatorType>(comparator), &value);
  g_value_unset(&value);
  return q;
}
guint now_seconds() { return static_cast<guint>(g_get_real_time() / G_USEC_PER_SEC); }

// Covers the seven fields in kTextFields. Another field number falls through the switch and leaves
// the record unchanged, so a text field added to the table needs a case here as well.
void set_text(SonqueMedia* m, int field, const char* text) {
  switch (field) {
    case SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM:
      sonque_media_set_album(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST:
      sonque_media_set_artist(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT:
      sonque_media_set_comment(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_COMPOSER:
      sonque_media_set_composer(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_GENRE:
      sonque_media_set_genre(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_GROUPING:
      sonque_media_set_grouping(m, text);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_TITLE:
      sonque_media_set_title(m, text);
      break;
  }
}
// Serves both kNumberFields and kDateFields, since dates are stored as unsigned Unix seconds. As
// in set_text, a field without a case is silently ignored.
void set_number(SonqueMedia* m, int field, guint n) {
  switch (field) {
    case SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE:
      sonque_media_set_bitrate(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED:
      sonque_media_set_date_added(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED:
      sonque_media_set_last_played(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_LENGTH:
      sonque_media_set_length(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT:
      sonque_media_set_play_count(m, n);
      break;
    // The record clamps ratings; the largest rating stands in for the range's top.
    case SONQUE_SMART_QUERY_FIELD_TYPE_RATING:
      sonque_media_set_rating(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_SKIPCOUNT:
      sonque_media_set_skip_count(m, n);
      break;
    case SONQUE_SMART_QUERY_FIELD_TYPE_YEAR:
      sonque_media_set_year(m, n);
      break;
  }
}

// Raw values of SonqueSmartQueryFieldType, grouped by how a field is compared. The three tables
// together hold each number from 0 to 14 once; reference_match uses the same numbers as array
// indexes, so a renumbered enum has to be followed in both places.
const int kTextFields[] = {0, 1, 3, 4, 6, 7, 13};
const int kNumberFields[] = {2, 9, 10, 11, 12, 14};
const int kDateFields[] = {5, 8};
// Position is meaning here: query() casts these to SonqueSmartQueryComparatorType, so the order
// must mirror that enum. IS is 0 and IS_BEFORE is 8, which makes 9 the first value past the table.
enum { IS, IS_NOT, CONTAINS, NOT_CONTAINS, IS_EXACTLY, IS_AT_MOST, IS_AT_LEAST, IS_WITHIN, IS_BEFORE };

struct Row {
  int comparator;
  // A factory and not a stored GValue, because each row is used once per field and query() unsets
  // the value it is given.
  std::function<GValue()> value;
  bool matches;
};

// Every field against every comparator: a field's kind decides which comparators mean anything.
TEST(SmartQuery, EveryFieldWithEveryComparator) {
  auto text = [](const char* t) { return [t] { return text_value(t); }; };
  auto num = [](gint n) { return [n] { return int_value(n); }; };
  // Text compares without regard to case, also beyond ASCII, so "LO WÖ" is found in "Hello Wörld".
  // The numeric and date comparators are false for text even where the strings agree. An int value
  // counts as having no text: contains is then false and not-contains true.
  const std::vector<Row> text_rows = {
      {IS, text("HELLO wörld"), true},    {IS, text("hello"), false},
      {IS_NOT, text("hello"), true},      {IS_NOT, text("Hello Wörld"), false},
      {CONTAINS, text("LO WÖ"), true},    {CONTAINS, text(""), true},
      {CONTAINS, text("xyz"), false},     {NOT_CONTAINS, text("xyz"), true},
      {NOT_CONTAINS, text("wör"), false}, {IS_EXACTLY, text("hello wörld"), false},
      {IS_AT_MOST, text("z"), false},     {IS_AT_LEAST, text("a"), false},
      {IS_WITHIN, text("1"), false},      {IS_BEFORE, text("1"), false},
      {CONTAINS, num(0), false},          {NOT_CONTAINS, num(0), true},
  };
  for (int field : kTextFields)
    for (const auto& row : text_rows) {
      // A fresh record for each row, so that nothing set for one field can make another field's
      // query match.
      g_autoptr(SonqueMedia) m = media("m");
      set_text(m, field, "Hello Wörld");
      g_autoptr(SonqueSmartQuery) q = query(field, row.comparator, row.value());
      EXPECT_EQ(sonque_smart_playlist_media_matches_query(q, m), row.matches)
          << "field " << field << " comparator " << row.comparator;
    }

  // The operand is an int but is compared as unsigned: -1 becomes 4294967295, so 4 is at most -1
  // and not at least -1. Text operands are not parsed, hence "4" does not equal 4, and IS belongs
  // to text while IS_EXACTLY belongs to numbers.
  const std::vector<Row> number_rows = {
      {IS_EXACTLY, num(4), true},     {IS_EXACTLY, num(3), false},  {IS_NOT, num(3), true},
      {IS_NOT, num(4), false},        {IS_AT_MOST, num(4), true},   {IS_AT_MOST, num(3), false},
      {IS_AT_LEAST, num(4), true},    {IS_AT_LEAST, num(5), false}, {IS_AT_MOST, num(-1), true},
      {IS_AT_LEAST, num(-1), false},  {IS, num(4), false},          {CONTAINS, num(4), false},
      {NOT_CONTAINS, num(4), false},  {IS_WITHIN, num(4), false},   {IS_BEFORE, num(4), false},
      {IS_EXACTLY, text("4"), false},
  };
  for (int field : kNumberFields)
    for (const auto& row : number_rows) {
      g_autoptr(SonqueMedia) m = media("m");
      set_number(m, field, 4);
      g_autoptr(SonqueSmartQuery) q = query(field, row.comparator, row.value());
      EXPECT_EQ(sonque_smart_playlist_media_matches_query(q, m), row.matches)
          << "field " << field << " comparator " << row.comparator;
    }

  // Three days ago: within a week, not within two days, before two days, today after three days.
  const std::vector<Row> date_rows = {
      {IS_WITHIN, num(7), true},    {IS_WITHIN, num(2), false},    {IS_BEFORE, num(2), true},
      {IS_BEFORE, num(30), false},  {IS_EXACTLY, num(3), true},    {IS_EXACTLY, num(0), false},
      {IS_NOT, num(0), true},       {IS_NOT, num(3), false},       {IS, num(3), false},
      {CONTAINS, num(3), false},    {NOT_CONTAINS, num(3), false}, {IS_AT_MOST, num(3), false},
      {IS_AT_LEAST, num(3), false},
  };
  for (int field : kDateFields)
    for (const auto& row : date_rows) {
      g_autoptr(SonqueMedia) m = media("m");
      // The operand is added to the stored date and the result compared with now. With a date
      // three days back, 7 gives a moment four days ahead, so it is within; 2 gives yesterday, so
      // it is before; 3 lands on today, so it is exact.
      set_number(m, field, now_seconds() - 3 * kDay);
      g_autoptr(SonqueSmartQuery) q = query(field, row.comparator, row.value());
      EXPECT_EQ(sonque_smart_playlist_media_matches_query(q, m), row.matches)
          << "field " << field << " comparator " << row.comparator;
    }
}

TEST(SmartQuery, EdgesOfTheMatchingRules) {
  g_autoptr(SonqueMedia) m = media("m");
  // The one number that equals -1 once that is read as unsigned. With 4, as in the table above,
  // at-least -1 could only be shown to fail.
  set_number(m, SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE, G_MAXUINT);
  sonque_media_set_genre(m, nullptr);
  // Two bytes that are invalid in UTF-8, then a lead byte whose continuation is cut off. The space
  // after \xfe also ends the hex escape; without it the b of "broken" would be read as another hex
  // digit.
  sonque_media_set_comment(m, "\xff\xfe broken \xc3");
  struct Case {
    const char* what;
    int field, comparator;
    std::function<GValue()> value;
    bool matches;
  };
  // All cases share the one record, so they also rest on what it was not given: its last-played
  // time is unset and its date added is 0. A null genre equals a value without text, yet contains
  // nothing, not even the empty string.
  const Case cases[] = {
      {"at-least -1 is the top of the range", 2, IS_AT_LEAST, [] { return int_value(-1); }, true},
      {"no text contains nothing", 6, CONTAINS, [] { return text_value(""); }, false},
      {"no text is not-contains", 6, NOT_CONTAINS, [] { return text_value(""); }, true},
      {"no text equals no value", 6, IS, [] { return int_value(0); }, true},
      {"no text equals no text value", 6, IS, [] { return text_value("x"); }, false},
      {"broken text still matches its valid part", 3, CONTAINS, [] { return text_value("BROKEN"); }, true},
      {"never played matches nothing", 8, IS_BEFORE, [] { return int_value(1); }, false},
      {"date added 0 is the epoch", 5, IS_BEFORE, [] { return int_value(1); }, true},
      {"added today", 5, IS_EXACTLY, [] { return int_value(0); }, false},
      {"a field past the table", 15, IS, [] { return text_value(""); }, false},
      {"a comparator past the table", 13, 9, [] { return text_value("m"); }, false},
  };
  for (const auto& c : cases) {
    g_autoptr(SonqueSmartQuery) q = query(c.field, c.comparator, c.value());
    EXPECT_EQ(sonque_smart_playlist_media_matches_query(q, m), c.matches) << c.what;
  }
  // The same query that failed in the table against the epoch must succeed once the date is today,
  // which shows that the false result came from the date and not from the operand 0.
  sonque_media_set_date_added(m, now_seconds());
  g_autoptr(SonqueSmartQuery) today = query(5, IS_EXACTLY, int_value(0));
  EXPECT_TRUE(sonque_smart_playlist_media_matches_query(today, m));
}

TEST(SmartQuery, PropertiesAndValueCopy) {
  GValue v = text_value("rock");
  g_autoptr(SonqueSmartQuery) q = sonque_smart_query_new_with_info(SONQUE_SMART_QUERY_FIELD_TYPE_GENRE,
                                                                   SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS, &v);
  g_value_set_string(&v, "jazz");  // the query holds its own copy
  GValue stored = G_VALUE_INIT;
  sonque_smart_query_get_value(q, &stored);
  EXPECT_STREQ(g_value_get_string(&stored), "rock");
  g_value_unset(&v);
  g_autoptr(SonqueSmartQuery) fresh = sonque_smart_query_new();
  // `stored` still holds the string "rock" at this point, so this also checks that the getter
  // replaces a value of another type. A fresh query holds an int and has the album field, number
  // 0.
  sonque_smart_query_get_value(fresh, &stored);
  EXPECT_TRUE(G_VALUE_HOLDS_INT(&stored));
  EXPECT_EQ(sonque_smart_query_get_field(fresh), SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM);
  int notified = 0;
  g_signal_connect_swapped(fresh, "notify::rowid", G_CALLBACK(+[](int* n) { ++*n; }), &notified);
  // The lowest int checks that the property's range does not cut off negative ids, and the counter
  // that one change gives one notification.
  sonque_smart_query_set_rowid(fresh, G_MININT);
  EXPECT_EQ(sonque_smart_query_get_rowid(fresh), G_MININT);
  EXPECT_EQ(notified, 1);
  // The class reference keeps the enum table in memory while the nick is read, so it is released
  // after the comparison. This lookup goes by enum value; the one for the conditionals goes by
  // position in the table.
  GEnumClass* fields = G_ENUM_CLASS(g_type_class_ref(SONQUE_SMART_QUERY_TYPE_FIELD_TYPE));
  EXPECT_STREQ(g_enum_get_value(fields, 5)->value_nick, "date-added");
  g_type_class_unref(fields);
  GEnumClass* conditionals = G_ENUM_CLASS(g_type_class_ref(SONQUE_SMART_PLAYLIST_TYPE_CONDITIONAL_TYPE));
  EXPECT_STREQ(conditionals->values[0].value_nick, "all");
  g_type_class_unref(conditionals);
}

// A smart playlist over a test library, with every signal it emits recorded.
struct Fixture {
  // Declared before the playlist on purpose: members are initialised in declaration order, and the
  // playlist's initialiser reads this one.
  TestLibrary* library = SonqueTest::new_library();
  SonqueSmartPlaylist* playlist = sonque_smart_playlist_new(SONQUE_LIBRARY(library));
  std::vector<std::string> signals;
  // Counts media-added emissions. A pass that finds nothing new still emits the signal with an
  // empty array, so passes without additions are counted too.
  int passes_delivered = 0;

  Fixture() {
    // The handlers receive `this` as a raw pointer, so a Fixture must stay at its address and must
    // not be copied or moved. The unary plus turns the lambda into a plain function pointer, which
    // G_CALLBACK needs.
    g_signal_connect(playlist, "media-added", G_CALLBACK(+[](gpointer, GPtrArray* a, Fixture* f) {
                       f->signals.push_back("added " + std::to_string(a->len));
                       ++f->passes_delivered;  // only a pass adds; the library's removals do not
                     }),
                     this);
    g_signal_connect(playlist, "media-removed", G_CALLBACK(+[](gpointer, GPtrArray* a, Fixture* f) {
                       f->signals.push_back("removed " + std::to_string(a->len));
                     }),
                     this);
    g_signal_connect(playlist, "updated",
                     G_CALLBACK(+[](gpointer, const char*, Fixture* f) { f->signals.push_back("updated"); }),
                     this);
  }
  ~Fixture() {
    g_object_unref(playlist);
    g_object_unref(library);
  }
  SonquePlaylist* base() { return SONQUE_PLAYLIST(playlist); }
  // Compares membership without regard to order. A set would hide a duplicate, hence the size
  // check. The pointers in it carry no reference of their own, so the records must be kept alive
  // by the test or the playlist.
  std::set<SonqueMedia*> members() {
    GPtrArray* a = sonque_playlist_get_medias(base());
    auto v = SonqueTest::items(a);
    std::set<SonqueMedia*> out(v.begin(), v.end());
    EXPECT_EQ(out.size(), v.size()) << "a record is a member twice";
    g_ptr_array_unref(a);
    return out;
  }
  // Runs the main loop until the next `n` passes have been delivered.
  void wait_passes(int n = 1) {
    // The target counts from the moment of the call. Call this after the change that starts the
    // pass and before anything else runs the main loop, or the pass is already counted and the
    // wait is for another one. A failed ASSERT leaves this helper but not the calling test.
    int target = passes_delivered + n;
    ASSERT_TRUE(SonqueTest::run_until([&] { return passes_delivered >= target; }));
  }
  // Takes over the caller's reference: the playlist holds its own, so a query can be created and
  // handed over in one expression.
  void add_query(SonqueSmartQuery* q) {
    sonque_smart_playlist_add_query(playlist, q);
    g_object_unref(q);
  }
};

TEST(SmartPlaylist, FollowsTheLibrary) {
  Fixture f;
  g_autoptr(SonqueMedia) rock = media("rock");
  g_autoptr(SonqueMedia) jazz = media("jazz");
  sonque_media_set_genre(rock, "Rock");
  sonque_media_set_genre(jazz, "Jazz");
  SonqueTest::add(f.library, {rock, jazz});
  f.wait_passes();  // a library addition is a pass of its own; no rule yet, so all join
  EXPECT_EQ(f.members(), (std::set<SonqueMedia*>{rock, jazz}));

  f.signals.clear();
  f.add_query(query(6, IS, text_value("rock")));
  EXPECT_EQ(f.signals, std::vector<std::string>{"updated"});  // at once, before the pass
  f.wait_passes();
  // Rock was a member already, so the pass adds nothing and drops jazz. The wait is satisfied by
  // "added 0", so the check also needs "removed 1" to follow before the main loop gives control
  // back.
  EXPECT_EQ(f.signals, (std::vector<std::string>{"updated", "added 0", "removed 1"}));
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{rock});
  EXPECT_EQ(sonque_smart_playlist_get_query_count(f.playlist), 1);

  sonque_media_set_genre(jazz, "rock");
  SonqueTest::update(f.library, {jazz});
  f.wait_passes();
  EXPECT_EQ(f.members(), (std::set<SonqueMedia*>{rock, jazz}));

  f.signals.clear();
  SonqueTest::remove(f.library, {rock});  // at once, no pass
  EXPECT_EQ(f.signals, std::vector<std::string>{"removed 1"});
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{jazz});
  f.signals.clear();
  // Removing a record that is no member any more still emits the signal, with an empty array.
  // Listeners must cope with a length of 0.
  SonqueTest::remove(f.library, {rock});
  EXPECT_EQ(f.signals, std::vector<std::string>{"removed 0"});

  // Capture has to be in place before the two calls, since their refusal shows only as a log
  // message and as an unchanged membership.
  Halcyra::Test::LogCapture::install(true);
  sonque_playlist_add_media(f.base(), rock);
  sonque_playlist_remove_media(f.base(), jazz);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Trying to force the media addition to a smart playlist!"));
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Trying to force the media removal from a smart playlist!"));
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{jazz});

  f.signals.clear();
  // Unlike adding and removing, clearing through the base class does take effect, but it emits
  // none of the three recorded signals.
  sonque_playlist_clear(f.base());
  EXPECT_EQ(f.signals, std::vector<std::string>{});
  EXPECT_TRUE(sonque_playlist_is_empty(f.base()));
}

TEST(SmartPlaylist, ConditionalWithoutQueriesAndTemporaryRecords) {
  Fixture f;
  g_autoptr(SonqueMedia) a = media("a");
  g_autoptr(SonqueMedia) temp = media("temp");
  sonque_media_set_isTemporary(temp, TRUE);
  SonqueTest::add(f.library, {a, temp});
  f.wait_passes();
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{a});  // all of no queries: every record that is kept

  sonque_smart_playlist_set_conditional(f.playlist, SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY);
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{a});  // a setter starts no pass
  // Changing the conditional leaves the members stale until something asks for a pass, so the test
  // asks for one itself.
  sonque_smart_playlist_analyse_all(f.playlist);
  f.wait_passes();
  EXPECT_TRUE(f.members().empty());  // any of no queries: none

  sonque_smart_playlist_set_conditional(f.playlist, SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL);
  sonque_smart_playlist_analyse_all(f.playlist);
  f.wait_passes();
  sonque_media_set_isTemporary(a, TRUE);
  // The flag is set on the record directly; the library update is what brings the pass that looks
  // at it again.
  SonqueTest::update(f.library, {a});
  f.wait_passes();
  EXPECT_TRUE(f.members().empty());  // a member that turns temporary leaves
}

TEST(SmartPlaylist, LimitEndsThePassEarly) {
  Fixture f;
  std::vector<SonqueMedia*> medias;
  for (int i = 0; i < 10; ++i) medias.push_back(media("m" + std::to_string(i)));
  sonque_smart_playlist_set_limit(f.playlist, TRUE);
  sonque_smart_playlist_set_limit_amount(f.playlist, 3);
  SonqueTest::add(f.library, medias);
  f.wait_passes();
  // Names the records and not just their number, so it also fixes the order: a pass visits the
  // library in insertion order and stops at the third match.
  EXPECT_EQ(f.members(), (std::set<SonqueMedia*>{medias[0], medias[1], medias[2]}));

  sonque_smart_playlist_set_limit_amount(f.playlist, 0);
  sonque_smart_playlist_clear_queries(f.playlist);
  f.add_query(query(13, IS, text_value("m1")));  // only m1 qualifies; a limit of 0 stops after m0
  f.wait_passes();
  // The pass examines m0, drops it for failing the rule and stops. Records it did not reach keep
  // their old standing, so m2 remains a member although its title does not match, and m1 remains
  // without having been evaluated.
  EXPECT_EQ(f.members(), (std::set<SonqueMedia*>{medias[1], medias[2]}));
  for (SonqueMedia* m : medias) g_object_unref(m);
}

TEST(SmartPlaylist, ABurstOfChangesIsOnePass) {
  Fixture f;
  std::vector<SonqueMedia*> medias;
  for (int i = 0; i < 200; ++i) medias.push_back(media("m" + std::to_string(i)));
  SonqueTest::add(f.library, medias);
  f.wait_passes();
  // The counter is global and runs on across tests, so only its difference from this point means
  // anything. The first pass must be over before it is read.
  unsigned before = Sonque::Testing::passes_started;
  // The main loop does not run between these 200 updates and the two rule changes, so all 202
  // requests have to fold into one pass, and that pass must see both queries.
  for (SonqueMedia* m : medias) SonqueTest::update(f.library, {m});
  f.add_query(query(13, CONTAINS, text_value("1")));
  f.add_query(query(13, CONTAINS, text_value("0")));
  f.wait_passes();
  EXPECT_EQ(Sonque::Testing::passes_started - before, 1u);
  for (SonqueMedia* m : medias) {
    std::string title = sonque_media_get_title(m);
    // The conditional is left at its default, under which both queries must match: m10 and m101
    // qualify, m11 and m100 are told apart by the missing 0.
    bool wanted = title.find('1') != std::string::npos && title.find('0') != std::string::npos;
    EXPECT_EQ(f.members().count(m) == 1, wanted) << title;
  }
  for (SonqueMedia* m : medias) g_object_unref(m);
}

// The reference the passes are held to: the matching rules written out plainly, record by record.
bool reference_match(SonqueMedia* m, int field, int comparator, const GValue& value) {
  // Keeps missing text (nullopt) apart from empty text, which the rules treat differently. Invalid
  // bytes are replaced before lowercasing, because g_utf8_strdown expects valid UTF-8.
  auto lower = [](const char* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    gchar* valid = g_utf8_make_valid(s, -1);
    gchar* l = g_utf8_strdown(valid, -1);
    std::string out = l;
    g_free(l);
    g_free(valid);
    return out;
  };
  // Indexed by field number. Slots that belong to another kind stay null or 0 and are not read,
  // because the branches below select by kind first. The strings are borrowed from the record.
  const char* texts[15] = {};
  texts[0] = sonque_media_get_album(m);
  texts[1] = sonque_media_get_artist(m);
  texts[3] = sonque_media_get_comment(m);
  texts[4] = sonque_media_get_composer(m);
  texts[6] = sonque_media_get_genre(m);
  texts[7] = sonque_media_get_grouping(m);
  texts[13] = sonque_media_get_title(m);
  guint numbers[15] = {};
  numbers[2] = sonque_media_get_bitrate(m);
  numbers[5] = sonque_media_get_date_added(m);
  numbers[8] = sonque_media_get_last_played(m);
  numbers[9] = sonque_media_get_length(m);
  numbers[10] = sonque_media_get_play_count(m);
  numbers[11] = sonque_media_get_rating(m);
  numbers[12] = sonque_media_get_skip_count(m);
  numbers[14] = sonque_media_get_year(m);
  if (field == 5 || field == 8) {
    // Comes before the comparators, so a record that was not played fails even IS_NOT. Date added
    // has no such exception: there 0 is an ordinary date in 1970.
    if (field == 8 && numbers[8] == 0) return false;
    GDateTime* now = g_date_time_new_now_local();
    GDateTime* local = g_date_time_new_from_unix_local(numbers[field]);
    // Calendar arithmetic in local time: the time of day is kept across a clock change, where
    // adding multiples of 86400 seconds would shift it by an hour.
    GDateTime* t = g_date_time_add_days(local, g_value_get_int(&value));
    bool today = g_date_time_get_year(t) == g_date_time_get_year(now) &&
                 g_date_time_get_day_of_year(t) == g_date_time_get_day_of_year(now);
    // Exact and not compare calendar days, while within and before compare moments, both strictly.
    // A date whose shifted moment equals now is neither within nor before.
    bool r = comparator == IS_EXACTLY  ? today
             : comparator == IS_NOT    ? !today
             : comparator == IS_WITHIN ? g_date_time_compare(t, now) > 0
             : comparator == IS_BEFORE ? g_date_time_compare(now, t) > 0
                                       : false;
    g_date_time_unref(t);
    g_date_time_unref(local);
    g_date_time_unref(now);
    return r;
  }
  if (std::find(std::begin(kTextFields), std::end(kTextFields), field) != std::end(kTextFields)) {
    auto f = lower(texts[field]);
    auto v = lower(g_value_get_string(&value));
    // Two missing texts are equal and one missing text differs from any present one. Contains
    // needs both, so a null field satisfies NOT_CONTAINS for every operand, the empty string
    // included.
    bool is = f && v ? *f == *v : !f && !v;
    bool contains = f && v && f->find(*v) != std::string::npos;
    switch (comparator) {
      case IS:
        return is;
      case IS_NOT:
        return !is;
      case CONTAINS:
        return contains;
      case NOT_CONTAINS:
        return !contains;
      default:
        return false;
    }
  }
  // The operand must hold an int here, as it must hold a string in the text branch; there is no
  // type check as in the query tests. The cast makes -1 the top of the range, 4294967295.
  guint v = static_cast<guint>(g_value_get_int(&value));
  switch (comparator) {
    case IS_EXACTLY:
      return numbers[field] == v;
    case IS_NOT:
      return numbers[field] != v;
    case IS_AT_MOST:
      return numbers[field] <= v;
    case IS_AT_LEAST:
      return numbers[field] >= v;
    default:
      return false;
  }
}

// 10,000 records whose dates crowd the boundaries of the date tests.
std::vector<SonqueMedia*> corpus(unsigned seed, size_t n) {
  // A fixed seed gives the same choices on each run. Only the dates move, because they are offsets
  // from the current time.
  std::mt19937 rng(seed);
  // Chosen for trouble: accented letters in both cases, an invalid byte, a digraph with a
  // lowercase form of its own, an empty string and a lone space.
  const char* words[] = {"Rock", "roll", "Love", "ÉCOLE", "école", "the", "Night", "\xff", "Ǆ", "", " "};
  auto word = [&] { return words[rng() % G_N_ELEMENTS(words)]; };
  const guint now = now_seconds();
  std::vector<SonqueMedia*> out;
  for (size_t i = 0; i < n; ++i) {
    SonqueMedia* m = media("r" + std::to_string(i));
    std::string title = std::string(word()) + " " + word();
    // About one title in fifty is null. Code that builds a std::string from a title has to allow
    // for that.
    sonque_media_set_title(m, rng() % 50 ? title.c_str() : nullptr);
    sonque_media_set_artist(m, word());
    sonque_media_set_genre(m, word());
    sonque_media_set_album(m, word());
    sonque_media_set_year(m, 1950 + rng() % 80);
    sonque_media_set_rating(m, rng() % 6);
    // A quarter of the records get G_MAXUINT, the value that -1 turns into, so the rule "play
    // count is not -1" has something to exclude.
    sonque_media_set_play_count(m, rng() % 4 ? rng() % 20 : G_MAXUINT);
    // Seven and thirty days back, give or take up to two hours, so that a slip of the local offset
    // would show; never within five minutes of a boundary, which the clock passes during the test.
    const guint spread[] = {7u * kDay, 30u * kDay, 0u, 400u * kDay};
    auto near = [&](guint base) {
      // Gives 300 to 7199 seconds, on either side of the base. For the base of 0 that puts some
      // dates up to two hours in the future.
      const guint off = 300 + rng() % 6900;
      return rng() % 2 ? now - base - off : now - base + off;
    };
    sonque_media_set_date_added(m, near(spread[rng() % 4]));
    sonque_media_set_last_played(m, rng() % 5 ? near(spread[rng() % 4]) : 0);
    sonque_media_set_isTemporary(m, rng() % 40 == 0);
    out.push_back(m);
  }
  return out;
}

struct RuleCase {
  const char* what;
  bool all;
  std::vector<std::tuple<int, int, std::function<GValue()>>> queries;
};

// Operands must be of their field's kind, since reference_match reads them unchecked. A new rule
// must also match at least one record of the corpus that is not temporary, and fewer than 9900.
std::vector<RuleCase> rule_cases() {
  auto t = [](const char* s) { return [s] { return text_value(s); }; };
  auto n = [](gint i) { return [i] { return int_value(i); }; };
  return {
      {"genre is rock", true, {{6, IS, t("ROCK")}}},
      {"title contains or artist is", false, {{13, CONTAINS, t("école")}, {1, IS, t("the")}}},
      {"years and rating",
       true,
       {{14, IS_AT_LEAST, n(1970)}, {14, IS_AT_MOST, n(1989)}, {11, IS_AT_LEAST, n(3)}}},
      {"added within a week", true, {{5, IS_WITHIN, n(7)}}},
      {"played before a month", true, {{8, IS_BEFORE, n(30)}, {10, IS_NOT, n(-1)}}},
      {"added today or album not-contains", false, {{5, IS_EXACTLY, n(0)}, {0, NOT_CONTAINS, t("o")}}},
  };
}

TEST(SmartPlaylist, APassOverTenThousandRecordsEqualsAPlainFilter) {
  // A zone with daylight saving time, so that calendar days and 24 hours differ somewhere.
  g_setenv("TZ", "Europe/Berlin", TRUE);
  auto medias = corpus(7, 10000);
  Fixture f;
  SonqueTest::add(f.library, medias);
  f.wait_passes();
  for (const auto& rule : rule_cases()) {
    SCOPED_TRACE(rule.what);
    // Clearing, switching the conditional and adding the queries happen without a turn of the main
    // loop, so the single wait below sees the finished rule and not a half-built one.
    sonque_smart_playlist_clear_queries(f.playlist);
    sonque_smart_playlist_set_conditional(f.playlist, rule.all ? SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL
                                                               : SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY);
    // The array owns the queries and outlives the pass, because the expected set is computed from
    // these same objects. Reading field, comparator and value back through the getters checks
    // those as well.
    GPtrArray* queries = g_ptr_array_new_with_free_func(g_object_unref);
    for (const auto& [field, comparator, value] : rule.queries)
      g_ptr_array_add(queries, query(field, comparator, value()));
    sonque_smart_playlist_add_queries(f.playlist, queries);
    f.wait_passes();

    std::set<SonqueMedia*> expected;
    for (SonqueMedia* m : medias) {
      if (sonque_media_get_isTemporary(m)) continue;
      int matched = 0;
      for (guint i = 0; i < queries->len; ++i) {
        auto* q = static_cast<SonqueSmartQuery*>(g_ptr_array_index(queries, i));
        GValue v = G_VALUE_INIT;
        sonque_smart_query_get_value(q, &v);
        matched +=
            reference_match(m, sonque_smart_query_get_field(q), sonque_smart_query_get_comparator(q), v);
      }
      if (rule.all ? matched == static_cast<int>(queries->len) : matched > 0) expected.insert(m);
    }
    EXPECT_EQ(f.members(), expected);
    // Two empty sets would compare equal and prove nothing.
    EXPECT_GT(expected.size(), 0u);
    EXPECT_LT(expected.size(), 9900u);
    g_ptr_array_unref(queries);
  }
  for (SonqueMedia* m : medias) g_object_unref(m);
}

// Holds every pass on its worker until the test lets it go.
struct Gate {
  // Guards `open`, which workers wait on. `entered` is atomic instead, because the main loop reads
  // it without taking the lock.
  std::mutex mutex;
  std::condition_variable cv;
  // Does not return to false, so once a gate is released, later passes run straight through it.
  bool open = false;
  std::atomic<int> entered{0};

  // The hook is global and captures `this`, and nothing here uninstalls it. It stays in force
  // until another gate replaces it, also for later tests, so a Gate needs static storage.
  Gate() {
    Sonque::Testing::pass_started_on_worker = [this] {
      ++entered;
      g_main_context_wakeup(nullptr);  // the test's loop may be asleep with nothing else to do
      std::unique_lock lock(mutex);
      // The predicate covers both a spurious wakeup and a pass that arrives after the release,
      // which then does not sleep at all.
      cv.wait(lock, [this] { return open; });
    };
  }
  void release() {
    {
      // Setting the flag under the mutex closes the gap between a worker's look at `open` and its
      // going to sleep; otherwise the notification could fall in between and be lost.
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void wait_entered(int n = 1) {
    // Counts from the gate's creation, unlike Fixture::wait_passes, so it returns at once if the
    // pass has already arrived.
    ASSERT_TRUE(SonqueTest::run_until([&] { return entered >= n; }));
  }
};

TEST(SmartPlaylist, ChangesOnTheMainLoopDuringAPassAreSafeAndTheOldRuleIsNeverApplied) {
  static Gate gate;  // outlives every pass thread
  auto medias = corpus(11, 10000);
  Fixture f;
  // The rule and the records go in before the main loop runs, so the pass held at the gate is one
  // over the whole corpus with the rule "rock".
  f.add_query(query(13, CONTAINS, text_value("rock")));
  SonqueTest::add(f.library, medias);
  gate.wait_entered();

  // While the pass waits on its worker, half the records leave the library and are released, and the
  // rule changes; then, while it evaluates, every title changes (the old strings are freed).
  std::vector<SonqueMedia*> leaving(medias.begin(), medias.begin() + 5000);
  std::vector<SonqueMedia*> staying(medias.begin() + 5000, medias.end());
  SonqueTest::remove(f.library, leaving);
  // Drops the test's own references, so the waiting pass can rely only on those it took itself to
  // keep these 5000 records alive.
  for (SonqueMedia* m : leaving) g_object_unref(m);
  sonque_smart_playlist_clear_queries(f.playlist);
  f.add_query(query(13, CONTAINS, text_value("night")));
  // Every pass that is applied from now on answers to the current rule.
  bool wrong = false;
  // Looks at all members at each delivery, so a stale result is caught even if a later pass would
  // correct it. The case-sensitive search is enough, because the corpus spells the word just one
  // way.
  g_signal_connect(f.playlist, "media-added", G_CALLBACK(+[](SonquePlaylist* p, GPtrArray*, bool* bad) {
                     GPtrArray* members = sonque_playlist_get_medias(p);
                     for (SonqueMedia* m : SonqueTest::items(members)) {
                       std::string title = sonque_media_get_title(m);
                       if (title.find("Night") == std::string::npos) *bad = true;
                     }
                     g_ptr_array_unref(members);
                   }),
                   &wrong);
  gate.release();
  // No main loop turn happens in this loop, so a delivery sees only finished titles, none of them
  // null. The prefix does not change whether a title contains "night", so the expected result is
  // the same whether the worker reads a record before or after its change.
  for (SonqueMedia* m : staying) {
    const char* old = sonque_media_get_title(m);  // may be null: see corpus
    std::string title = std::string("Love ") + (old ? old : "");
    sonque_media_set_title(m, title.c_str());
  }
  // The stale pass is dropped silently; the one the rule change asked for is applied.
  ASSERT_TRUE(SonqueTest::run_until([&] { return f.passes_delivered >= 1; }));
  // Gives a second delivery the chance to show up. Had the stale pass been applied too, the count
  // below would be 2.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(f.passes_delivered, 1);
  EXPECT_FALSE(wrong);
  std::set<SonqueMedia*> expected;
  for (SonqueMedia* m : staying)
    if (!sonque_media_get_isTemporary(m) &&
        std::string(sonque_media_get_title(m)).find("Night") != std::string::npos)
      expected.insert(m);
  EXPECT_EQ(f.members(), expected);
  for (SonqueMedia* m : staying) g_object_unref(m);
}

TEST(SmartPlaylist, ARecordTheLibraryRemovesDuringAPassDoesNotJoin) {
  static Gate gate;
  Fixture f;
  g_autoptr(SonqueMedia) a = media("a");
  g_autoptr(SonqueMedia) b = media("b");
  SonqueTest::add(f.library, {a, b});
  gate.wait_entered();
  // The record is in the held pass but not yet a member, so there is nothing to take out now. The
  // pass itself must leave it out when its result is applied.
  SonqueTest::remove(f.library, {a});
  gate.release();
  f.wait_passes();
  EXPECT_EQ(f.members(), std::set<SonqueMedia*>{b});
}

TEST(SmartPlaylist, MembersAreACopyWhileAPassRuns) {
  static Gate gate;
  Fixture f;
  g_autoptr(SonqueMedia) a = media("a");
  SonqueTest::add(f.library, {a});
  gate.wait_entered();
  // Taken while the first pass is held, so it is empty. The result must go into a different array,
  // or this one would grow under its reader.
  GPtrArray* before = sonque_playlist_get_medias(f.base());
  gate.release();
  f.wait_passes();
  EXPECT_EQ(before->len, 0u);  // what a reader took stays as it was
  g_ptr_array_unref(before);
  EXPECT_EQ(f.members().size(), 1u);
}

TEST(SmartPlaylist, APlaylistReleasedDuringAPassGoesAwayAfterIt) {
  static Gate gate;
  g_autoptr(TestLibrary) library = SonqueTest::new_library();
  SonqueSmartPlaylist* playlist = sonque_smart_playlist_new(SONQUE_LIBRARY(library));
  gpointer watch = playlist;
  // GObject sets `watch` to null when the playlist goes away, which lets the test observe its end
  // without holding a reference.
  g_object_add_weak_pointer(G_OBJECT(playlist), &watch);
  g_autoptr(SonqueMedia) a = media("a");
  SonqueTest::add(library, {a});
  gate.wait_entered();
  // Gives up the test's only reference, which is why this test does without a Fixture: its
  // destructor would release the playlist a second time.
  g_object_unref(playlist);
  EXPECT_NE(watch, nullptr);  // the pass holds it
  gate.release();
  ASSERT_TRUE(SonqueTest::run_until([&] { return watch == nullptr; }));
  // The library's signals reach no freed playlist.
  SonqueTest::add(library, {a});
}

TEST(SmartPlaylist, NoRecordIsKeptOnceThePlaylistAndLibraryGo) {
  TestLibrary* library = SonqueTest::new_library();
  SonqueSmartPlaylist* playlist = sonque_smart_playlist_new(SONQUE_LIBRARY(library));
  int passes = 0;
  g_signal_connect_swapped(playlist, "media-added", G_CALLBACK(+[](int* n) { ++*n; }), &passes);
  // Sized in advance: GObject keeps the address of each element, and a vector that grew would move
  // them.
  std::vector<gpointer> watches(50);
  std::vector<SonqueMedia*> medias;
  for (size_t i = 0; i < watches.size(); ++i) {
    medias.push_back(media("m" + std::to_string(i)));
    watches[i] = medias.back();
    g_object_add_weak_pointer(G_OBJECT(medias.back()), &watches[i]);
  }
  SonqueTest::add(library, medias);
  // Waits until the records have been through a pass, so that references held by membership are
  // part of what has to be released.
  ASSERT_TRUE(SonqueTest::run_until([&] { return passes >= 1; }));
  SonqueTest::update(library, {medias[0], medias[1]});  // a pass still waiting when the playlist goes
  for (SonqueMedia* m : medias) g_object_unref(m);
  g_object_unref(playlist);
  g_object_unref(library);
  // Lets the pass requested by the update run out or be dropped. References it holds would
  // otherwise keep records alive and fail the check below.
  Halcyra::Test::drain_main_loop();
  for (gpointer w : watches) EXPECT_EQ(w, nullptr);
}

}  // namespace
