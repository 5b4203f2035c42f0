/*
 * Covers the small helpers for text, comparison, hashing, sets and photo ids, mostly as tables of
 * input and expected result. Inputs are chosen at the edges: invalid UTF-8, cuts inside a
 * character, indexes just past the end, the extreme integers, null sets and a partial id.
 * Non-ASCII text is written as byte escapes because lengths and offsets count bytes. Small fake
 * photo types stand in for the real ones, showing how little the id templates ask of their
 * arguments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

#include "photos/util/hash-compare.h"
#include "photos/util/input-text.h"
#include "photos/util/photo-id-bytes.h"
#include "photos/util/string-utilities.h"
#include "photos/util/text-sets.h"

namespace {

using O = PrepareInputTextOptions;
using Text = std::optional<std::string>;

TEST(PrepareInputText, StepsInTheirOrder) {
  const std::string two_byte = "\xC3\xA9";  // é
  // 1025 bytes in all, the last two forming one character. A limit of 1024 would split it, so 1023
  // bytes remain; a limit of 1025 keeps everything.
  std::string long_text = std::string(1023, 'a') + two_byte;  // byte 1024 starts a character
  // The rows show how options combine. "\r\n" turns into two blanks, one per character. Invalid or
  // blank text gives no text with DEFAULT but an empty one with VALIDATE or STRIP alone. A limit
  // of 0 still gives "" with DEFAULT, so the cut comes after the check for emptiness.
  struct Case {
    const char* what;
    Text input;
    O options;
    int limit;
    Text expected;
  } cases[] = {
      {"inner line break becomes blanks", "  Summer\r\nHoliday  ", O::DEFAULT, 1024, "Summer  Holiday"},
      {"trailing line break goes with STRIP", "Title\n", O::DEFAULT, 1024, "Title"},
      {"line breaks alone become blanks", "a\rb\nc", O::STRIP_CRLF, -1, "a b c"},
      {"invalid with DEFAULT", "bad \xFF text", O::DEFAULT, 1024, std::nullopt},
      {"invalid with VALIDATE", "bad \xFF text", O::VALIDATE, 1024, ""},
      {"embedded zero is invalid", std::string("a\0b", 3), O::VALIDATE, -1, ""},
      {"blanks with DEFAULT", "   \t ", O::DEFAULT, 1024, std::nullopt},
      {"blanks with STRIP", "   \t ", O::STRIP, 1024, ""},
      {"vertical tab is stripped", "\vx\f", O::STRIP, -1, "x"},
      {"no text", std::nullopt, O::DEFAULT, 1024, std::nullopt},
      {"cut drops a straddling character", long_text, O::DEFAULT, 1024, std::string(1023, 'a')},
      {"cut at a boundary keeps it", long_text, O::DEFAULT, 1025, long_text},
      {"limit 0 beats EMPTY_IS_NULL", "abc", O::DEFAULT, 0, ""},
      {"negative limit keeps all", std::string(5000, 'x'), O::DEFAULT, -1, std::string(5000, 'x')},
      {"normalized to NFC", "e\xCC\x81", O::NORMALIZE, -1, two_byte},
      {"invalid cannot be normalized", "\xFF", O::NORMALIZE | O::STRIP, -1, std::nullopt},
      {"invalid passes when not checked", "\xFF", O::STRIP, -1, "\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepare_input_text(c.input, c.options, c.limit), c.expected) << c.what;
}

TEST(PrepareInputText, OptionNicks) {
  EXPECT_STREQ(to_string(O::EMPTY_IS_NULL), "empty-is-null");
  EXPECT_STREQ(to_string(O::STRIP_CRLF), "strip-crlf");
  EXPECT_STREQ(to_string(O::DEFAULT), "default");
}

TEST(StringUtilities, StripLeadingZeroes) {
  // In "000" each zero follows a dropped one, so nothing is left. The no-break space (C2 A0)
  // counts as white space. Its literal is split in two because the digits after it would otherwise
  // be read as part of the hex escape.
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {{"2009", "2009"}, {"10:05", "10:05"}, {"March 05", "March 5"}, {"05 March", "5 March"},
               {"000", ""},      {"Mar 005, 2009", "Mar 5, 2009"}, {"a\xC2\xA0" "05", "a\xC2\xA0" "5"},
               {"x0", "x0"}};
  for (const Case& c : cases) EXPECT_EQ(string_strip_leading_zeroes(c.input), c.expected) << c.input;
}

TEST(StringUtilities, RemoveDiacriticsDropsOnlySeparateMarks) {
  EXPECT_EQ(string_remove_diacritics("Cafe\xCC\x81"), "Cafe");          // combining acute
  EXPECT_EQ(string_remove_diacritics("Caf\xC3\xA9"), "Caf\xC3\xA9");    // precomposed stays
  // E2 80 8B is the zero-width space, a format character. The "c" stands in a literal of its own
  // since it is also a hex digit.
  EXPECT_EQ(string_remove_diacritics("a\tb\xE2\x80\x8B" "c"), "abc");   // control and format characters
  // The invalid byte does not reach the result; the valid text before it is kept.
  EXPECT_EQ(string_remove_diacritics("ok\xFF"), "ok");
}

TEST(StringUtilities, HexAndByteForms) {
  EXPECT_EQ(string_to_hex_string("AB"), "41h 42h ");
  // The byte must be widened as unsigned: a signed char of FF would print as FFFFFFFF.
  EXPECT_EQ(string_to_hex_string("\xFF"), "FFh ");
  // The zero in the middle ends the text, so 'c' is not reached with the default length or with
  // 100, which is also larger than the four bytes given.
  const uint8_t bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(uchar_array_to_string(bytes), "ab");
  EXPECT_EQ(uchar_array_to_string(bytes, 1), "a");
  EXPECT_EQ(uchar_array_to_string(bytes, 100), "ab");
  EXPECT_EQ(string_to_uchar_array("hi"), (std::vector<uint8_t>{'h', 'i'}));
}

TEST(StringUtilities, Slicing) {
  const std::string text = "a.b.c";
  EXPECT_EQ(string_sliced_at(text, 2), "b.c");
  // An index equal to the length is still valid and gives the empty tail; 6 is the first one
  // outside.
  EXPECT_EQ(string_sliced_at(text, 5), "");
  EXPECT_EQ(string_sliced_at(text, 6), std::nullopt);
  EXPECT_EQ(string_sliced_at(text, -1), std::nullopt);
  EXPECT_EQ(string_sliced_at_first_str(text, ".", 0), ".b.c");
  // The dots are at 1 and 3. Starting at 2 passes over the first, and starting at 4 below leaves
  // none to find.
  EXPECT_EQ(string_sliced_at_first_str(text, ".", 2), ".c");
  EXPECT_EQ(string_sliced_at_last_str(text, ".", 0), ".c");
  EXPECT_EQ(string_sliced_at_last_str(text, ".", 4), std::nullopt);
  EXPECT_EQ(string_sliced_at_first_str(text, "x", 0), std::nullopt);
  // The character is given as a code point but takes two bytes in the text, and the slice must
  // begin at the first of them.
  EXPECT_EQ(string_sliced_at_first_char("x\xC3\xA9y\xC3\xA9z", 0xE9, 0), "\xC3\xA9y\xC3\xA9z");
  EXPECT_EQ(string_sliced_at_last_char("x\xC3\xA9y\xC3\xA9z", 0xE9, 0), "\xC3\xA9z");
  EXPECT_EQ(find_last_offset(text, '.'), 3);
  EXPECT_EQ(find_last_offset(text, 'x'), -1);
  EXPECT_TRUE(string_contains_char("caf\xC3\xA9", 0xE9));
  EXPECT_FALSE(string_contains_char("cafe", 0xE9));
  EXPECT_TRUE(string_contains_str("holiday", "lid"));
}

TEST(StringUtilities, EmptinessNumbersAndMarkup) {
  // The cast names the pointer overload outright; the optional overload is checked with Text
  // below.
  EXPECT_TRUE(is_string_empty(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(is_string_empty(""));
  EXPECT_TRUE(is_string_empty(Text{}));
  EXPECT_FALSE(is_string_empty(Text{"x"}));
  EXPECT_EQ(parse_int64("ff", 16), 255);
  EXPECT_EQ(parse_int64("9223372036854775807", 10), INT64_MAX);
  // Parsing stops at the first character that is not a digit of the base and keeps what was read
  // so far.
  EXPECT_EQ(parse_int64("12abc", 10), 12);
  EXPECT_EQ(guarded_markup_escape_text("<b>&"), "&lt;b&gt;&amp;");
  EXPECT_EQ(guarded_markup_escape_text("bad\xFF<"), "");
  EXPECT_EQ(guarded_markup_escape_text(std::nullopt), "");
  // Only the text is lowered, not the elements, so an upper-case element can never match, as the
  // next line shows.
  EXPECT_TRUE(is_in_ci_array("JPEG", {"png", "jpeg"}));
  EXPECT_FALSE(is_in_ci_array("JPEG", {"JPEG"}));
}

TEST(StringUtilities, CollationOrdersDistinctTextsApart) {
  EXPECT_LT(string_collated_compare("apple", "banana"), 0);
  EXPECT_EQ(string_collated_compare("same", "same"), 0);
  // Holds in every locale: even if the two collate as equal, the comparison of bytes tells them
  // apart.
  EXPECT_NE(string_collated_compare("a", "A"), 0);
  EXPECT_TRUE(string_collated_equals("x", "x"));
  EXPECT_EQ(string_collated_hash("tag"), string_collated_hash("tag"));
  EXPECT_EQ(utf8_ci_compare("ABC", "abc"), 0);
  // GLib allocates the keys and the caller frees them. The checks in between are EXPECTs, which do
  // not leave the test early, so the g_free calls are reached.
  gchar* a_key = g_utf8_collate_key("apple", -1);
  gchar* b_key = g_utf8_collate_key("banana", -1);
  EXPECT_LT(string_precollated_compare("apple", a_key, "banana", b_key), 0);
  EXPECT_TRUE(string_precollated_equals("apple", a_key, "apple", a_key));
  // Both hashes must agree, so that a text hashed through its stored key and one hashed directly
  // land in the same place.
  EXPECT_EQ(string_precollated_hash(a_key), string_collated_hash("apple"));
  g_free(a_key);
  g_free(b_key);
}

// Returning a difference would fail here: max - min overflows, and -1 - max is the smallest int64,
// whose low 32 bits are zero and would read as "equal" in an int. For unsigned values 0 -
// UINT64_MAX wraps round to 1.
TEST(HashCompare, ComparisonsNeverWrap) {
  const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t a, b;
    int expected;
  } cases[] = {{max, min, 1}, {min, max, -1}, {-1, max, -1}, {max, -1, 1}, {5, 5, 0}, {0, -1, 1}};
  for (const Case& c : cases) EXPECT_EQ(int64_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(uint64_compare(UINT64_MAX, 0), 1);
  EXPECT_EQ(uint64_compare(0, UINT64_MAX), -1);
  EXPECT_EQ(uint64_compare(7, 7), 0);
  EXPECT_TRUE(int64_equal(max, max));
}

TEST(HashCompare, Int64HashRotatesBytesIn) {
  EXPECT_EQ(int64_hash(0), 0u);
  // The low byte goes in first and is rotated seven more times by 4 bits.
  EXPECT_EQ(int64_hash(1), 0x10000000u);
  // The highest byte goes in last and is not rotated at all.
  EXPECT_EQ(int64_hash(int64_t{1} << 56), 1u);
  // The low byte 2 is rotated by 28 bits to 0x20000000, and the next byte 1 by 24 bits to
  // 0x01000000.
  EXPECT_EQ(int64_hash(0x0102), 0x01000000u ^ 0x20000000u);
}

TEST(TextSets, EqualityAndIntersection) {
  using Set = std::unordered_set<std::string>;
  Set empty, one{"a"}, ab{"a", "b"}, bc{"b", "c"}, ba{"b", "a"};
  // A null set counts as an empty one.
  EXPECT_TRUE(equal_sets(nullptr, &empty));
  EXPECT_TRUE(equal_sets(nullptr, nullptr));
  EXPECT_FALSE(equal_sets(nullptr, &one));
  EXPECT_TRUE(equal_sets(&ab, &ba));
  EXPECT_FALSE(equal_sets(&ab, &bc));

  Set excluded;
  // The excluded set receives what is in just one of the two: a from the first and c from the
  // second.
  EXPECT_EQ(intersection_of_sets(&ab, &bc, &excluded), (Set{"b"}));
  EXPECT_EQ(excluded, (Set{"a", "c"}));
  excluded.clear();
  // With a null second set nothing is shared, so the whole first set is excluded. An empty
  // intersection is returned as no set rather than as an empty one, also for two real sets, and
  // the excluded pointer may be null.
  EXPECT_EQ(intersection_of_sets(&ab, nullptr, &excluded), std::nullopt);
  EXPECT_EQ(excluded, ab);
  EXPECT_EQ(intersection_of_sets(&one, &bc, nullptr), std::nullopt);
  EXPECT_EQ(intersection_of_sets(nullptr, nullptr, nullptr), std::nullopt);
}

// The templates need only a type that can be built from an int64_t; the id is public so that the
// test can read it back.
struct FakePhotoID {
  int64_t id = -1;
  explicit FakePhotoID(int64_t value) : id(value) {}
};
struct FakePhoto {
  int64_t row;
  FakePhotoID get_photo_id() const { return FakePhotoID(row); }
};

TEST(PhotoIdBytes, RoundTripAndShortInput) {
  // The values cover a plain id, a negative one and the largest, so every one of the eight bytes
  // and the sign must survive.
  FakePhoto a{7}, b{-1}, c{INT64_MAX};
  std::vector<const FakePhoto*> photos{&a, &b, &c};
  std::vector<uint8_t> bytes = serialize_photo_ids(photos);
  // Three ids of 8 bytes each. With the extra byte 25 / 8 still gives three.
  ASSERT_EQ(bytes.size(), 24u);
  bytes.push_back(0xAA);  // a trailing partial id is ignored
  auto ids = unserialize_photo_ids<FakePhotoID>(bytes);
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 3u);
  EXPECT_EQ((*ids)[0].id, 7);
  EXPECT_EQ((*ids)[1].id, -1);
  EXPECT_EQ((*ids)[2].id, INT64_MAX);
  // 7 bytes hold no complete id, which gives no result at all rather than an empty list.
  EXPECT_EQ(unserialize_photo_ids<FakePhotoID>(std::span<const uint8_t>(bytes.data(), 7)), std::nullopt);
}

}  // namespace
