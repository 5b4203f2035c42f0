/*
 * Turns smart-playlist queries into plain comparisons and runs them over columns of copied field
 * values. compile() reads one query into a Test, a Snapshot copies the fields marked in
 * Rule::reads, and evaluate() lower-cases the text columns, then passes each non-temporary
 * record's values to test_matches(). kind_of() decides at each stage whether a field is handled as
 * text, number or date, so the stages agree on which column holds it. Rule::reads must mark each
 * valid field that a test uses before the Snapshot is built, because the columns of unmarked
 * fields stay empty and are indexed without a check.
 */
#include "rule.h"

#include <cstdlib>

#include "text.h"

namespace Sonque::Rule {

namespace {

using Getter = const gchar* (*)(SonqueMedia*);
using NumberGetter = guint (*)(SonqueMedia*);

// A null result means the field is not text. kind_of() and the Snapshot constructor both rely on
// that, so adding a case here also changes how the field is classified and stored.
Getter text_getter(int field) {
  switch (field) {
    case SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM:
      return sonque_media_get_album;
    case SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST:
      return sonque_media_get_artist;
    case SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT:
      return sonque_media_get_comment;
    case SONQUE_SMART_QUERY_FIELD_TYPE_COMPOSER:
      return sonque_media_get_composer;
    case SONQUE_SMART_QUERY_FIELD_TYPE_GENRE:
      return sonque_media_get_genre;
    case SONQUE_SMART_QUERY_FIELD_TYPE_GROUPING:
      return sonque_media_get_grouping;
    case SONQUE_SMART_QUERY_FIELD_TYPE_TITLE:
      return sonque_media_get_title;
    default:
      return nullptr;
  }
}

// Covers dates as well as plain numbers, since both are stored as guint. The Snapshot constructor
// calls the result without a null check, so a field marked as read must be known to this table or
// to text_getter().
NumberGetter number_getter(int field) {
  switch (field) {
    case SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE:
      return sonque_media_get_bitrate;
    case SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED:
      return sonque_media_get_date_added;
    case SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED:
      return sonque_media_get_last_played;
    case SONQUE_SMART_QUERY_FIELD_TYPE_LENGTH:
      return sonque_media_get_length;
    case SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT:
      return sonque_media_get_play_count;
    case SONQUE_SMART_QUERY_FIELD_TYPE_RATING:
      return sonque_media_get_rating;
    case SONQUE_SMART_QUERY_FIELD_TYPE_SKIPCOUNT:
      return sonque_media_get_skip_count;
    case SONQUE_SMART_QUERY_FIELD_TYPE_YEAR:
      return sonque_media_get_year;
    default:
      return nullptr;
  }
}

std::string lowered(std::string_view text) {
  std::string out;
  Text::append_lower(text, out);
  return out;
}

gint64 unix_of(GDateTime* t) { return g_date_time_to_unix(t); }

// Offsets between local times differ by far less than this anywhere on earth, so an estimate that
// misses a boundary by more decides the comparison alone.
constexpr gint64 kSafeMargin = 3 * 86400;

}  // namespace

// Whatever is neither a date nor known to text_getter() falls through to NUMBER, even an index
// outside the field range. Callers therefore check the range themselves before they trust the
// answer.
Kind kind_of(int field) {
  switch (field) {
    case SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED:
    case SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED:
      return Kind::DATE;
    default:
      return text_getter(field) ? Kind::TEXT : Kind::NUMBER;
  }
}

// A field outside 0..kFieldCount-1 returns early with no operand, and test_matches() later rejects
// it. A value of an unexpected type leaves the defaults in place: no text, or the number 0.
Test compile(SonqueSmartQuery* query) {
  Test test;
  test.field = sonque_smart_query_get_field(query);
  test.comparator = sonque_smart_query_get_comparator(query);
  GValue value = G_VALUE_INIT;
  sonque_smart_query_get_value(query, &value);  // borrowed: not unset
  if (test.field < 0 || test.field >= kFieldCount) return test;
  if (kind_of(test.field) == Kind::TEXT) {
    if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value))
      test.text = lowered(g_value_get_string(&value));
  } else if (G_VALUE_HOLDS_INT(&value)) {
    test.number = g_value_get_int(&value);
  } else if (G_VALUE_HOLDS_UINT(&value)) {
    // Storing the unsigned value as int32_t loses nothing, because test_matches() casts it back
    // for number fields: 4000000000 is held as -294967296 and compared as 4000000000 again. Date
    // fields use the signed value as a count of days.
    test.number = static_cast<int32_t>(g_value_get_uint(&value));
  }
  return test;
}

// local_ must be declared before unix_, which is computed from it. The end of today comes from
// adding a calendar day rather than 86400 seconds, so a day of 23 or 25 hours at a clock change
// keeps its true bounds.
Now::Now() : local_(g_date_time_new_now_local()), unix_(unix_of(local_)) {
  year_ = g_date_time_get_year(local_);
  day_of_year_ = g_date_time_get_day_of_year(local_);
  GDateTime* start = g_date_time_new_local(year_, g_date_time_get_month(local_),
                                           g_date_time_get_day_of_month(local_), 0, 0, 0);
  GDateTime* end = g_date_time_add_days(start, 1);
  today_start_ = unix_of(start);
  today_end_ = unix_of(end);
  g_date_time_unref(end);
  g_date_time_unref(start);
}

Now::~Now() { g_date_time_unref(local_); }

// Moves the field's time forward by the given days and compares the result with now. With days =
// 7, a record played 5 days ago lands 2 days ahead, so is-within holds and is-before does not.
// With days = 3, is-exactly holds for a time whose calendar date was three days ago, whatever the
// hour.
bool Now::date_matches(guint field_time, int comparator, int32_t days, bool never_when_zero) const {
  if (never_when_zero && field_time == 0) return false;
  // Unsupported comparators must be turned away here, because the default branch of decide()
  // treats whatever reaches it as is-not.
  if (comparator != SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY &&
      comparator != SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT &&
      comparator != SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN &&
      comparator != SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_BEFORE)
    return false;
  // t is the field's local time moved by whole calendar days; the estimate ignores offset changes.
  const gint64 estimate = static_cast<gint64>(field_time) + static_cast<gint64>(days) * 86400;
  auto decide = [&](int cmp_to_now, bool today) {
    switch (comparator) {
      case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN:
        return cmp_to_now > 0;
      case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_BEFORE:
        return cmp_to_now < 0;
      case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY:
        return today;
      default:
        return !today;  // is-not: not on today
    }
  };
  // Far from both now and today, the estimate settles the answer without building date objects for
  // the record. With days = 7 and a play 20 days ago, it lies 13 days in the past: is-before and
  // is-not hold, is-within and is-exactly fail.
  const bool near_now = std::llabs(estimate - unix_) <= kSafeMargin;
  const bool near_today = estimate >= today_start_ - kSafeMargin && estimate < today_end_ + kSafeMargin;
  if (!near_now && !near_today) return decide(estimate > unix_ ? 1 : -1, false);

  GDateTime* field_local = g_date_time_new_from_unix_local(field_time);
  GDateTime* t = field_local ? g_date_time_add_days(field_local, days) : nullptr;
  bool result;
  // When GLib cannot represent the moved date, the estimate decides the direction and the record
  // counts as not on today.
  if (!t) {
    result = decide(estimate > unix_ ? 1 : -1, false);
  } else {
    bool today = g_date_time_get_year(t) == year_ && g_date_time_get_day_of_year(t) == day_of_year_;
    result = decide(g_date_time_compare(t, local_), today);
    g_date_time_unref(t);
  }
  if (field_local) g_date_time_unref(field_local);
  return result;
}

// Each text column is one joined buffer with n + 1 offsets. The values "ab", none, "c" give bytes
// "abc", start 0, 2, 2, 3 and null 0, 1, 0. The null flags are needed because an empty text and a
// missing one both have a zero-length range.
Snapshot::Snapshot(const std::vector<SonqueMedia*>& medias, const std::array<bool, kFieldCount>& reads) {
  const size_t n = medias.size();
  temporary_.resize(n);
  for (size_t i = 0; i < n; ++i) temporary_[i] = sonque_media_get_isTemporary(medias[i]) ? 1 : 0;
  for (int field = 0; field < kFieldCount; ++field) {
    if (!reads[field]) continue;
    if (Getter get = text_getter(field)) {
      TextColumn& column = texts_[field];
      column.start.resize(n + 1);
      column.null.resize(n);
      for (size_t i = 0; i < n; ++i) {
        column.start[i] = static_cast<uint32_t>(column.bytes.size());
        const gchar* text = get(medias[i]);
        if (text)
          column.bytes.append(text);
        else
          column.null[i] = 1;
      }
      column.start[n] = static_cast<uint32_t>(column.bytes.size());
    } else {
      NumberGetter get_number = number_getter(field);
      auto& column = numbers_[field];
      column.resize(n);
      for (size_t i = 0; i < n; ++i) column[i] = get_number(medias[i]);
    }
  }
}

// The view points into the column's buffer, so it must not outlive the snapshot. The field must be
// a text field that was marked as read.
std::optional<std::string_view> Snapshot::text(int field, size_t i) const {
  const TextColumn& column = texts_[field];
  if (column.null[i]) return std::nullopt;
  return std::string_view(column.bytes).substr(column.start[i], column.start[i + 1] - column.start[i]);
}

// Expects the text already lower-cased, as the test's own text is; otherwise case differences
// would defeat the match.
bool test_matches(const Test& test, const std::optional<std::string_view>& text, guint number,
                  const Now& now) {
  if (test.field < 0 || test.field >= kFieldCount) return false;
  switch (kind_of(test.field)) {
    case Kind::TEXT: {
      // Two missing texts are equal, and a missing one differs from any present one, even an empty
      // one. A record without a genre therefore passes is-not "rock", and it passes not-contains
      // too, since contains() needs both sides.
      auto is = [&] {
        if (!text || !test.text) return !text && !test.text;
        return *text == *test.text;
      };
      auto contains = [&] { return text && test.text && text->find(*test.text) != std::string_view::npos; };
      switch (test.comparator) {
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS:
          return is();
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT:
          return !is();
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS:
          return contains();
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_NOT_CONTAINS:
          return !contains();
        default:
          return false;
      }
    }
    case Kind::NUMBER: {
      const guint value = static_cast<guint>(test.number);
      switch (test.comparator) {
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY:
          return number == value;
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT:
          return number != value;
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_MOST:
          return number <= value;
        case SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST:
          return number >= value;
        default:
          return false;
      }
    }
    // The last argument makes a last-played time of zero fail all date comparators, is-not
    // included. A date-added of zero is compared as an ordinary time.
    case Kind::DATE:
      return now.date_matches(number, test.comparator, test.number,
                              test.field == SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED);
  }
  return false;
}

// Returns one flag per record, in snapshot order. Temporary records keep their initial 0, whatever
// the tests say.
std::vector<uint8_t> evaluate(const Rule& rule, const Snapshot& snapshot) {
  const size_t n = snapshot.size();
  const Now now;
  // Each text field read is lower-cased once for all the tests that read it.
  std::array<std::vector<std::optional<std::string_view>>, kFieldCount> lowered_view;
  std::array<std::string, kFieldCount> lowered_bytes;
  for (int field = 0; field < kFieldCount; ++field) {
    if (!rule.reads[field] || kind_of(field) != Kind::TEXT) continue;
    std::vector<uint32_t> start(n + 1);
    std::string& bytes = lowered_bytes[field];
    std::vector<uint8_t> null(n);
    for (size_t i = 0; i < n; ++i) {
      start[i] = static_cast<uint32_t>(bytes.size());
      if (auto text = snapshot.text(field, i))
        Text::append_lower(*text, bytes);
      else
        null[i] = 1;
    }
    start[n] = static_cast<uint32_t>(bytes.size());
    auto& view = lowered_view[field];
    view.resize(n);
    // The views are made in a second pass because appending can reallocate the buffer, which would
    // leave earlier views dangling.
    for (size_t i = 0; i < n; ++i)
      if (!null[i]) view[i] = std::string_view(bytes).substr(start[i], start[i + 1] - start[i]);
  }

  std::vector<uint8_t> qualifies(n);
  const size_t wanted = rule.tests.size();
  for (size_t i = 0; i < n; ++i) {
    if (snapshot.temporary(i)) continue;
    size_t matched = 0;
    for (const Test& test : rule.tests) {
      const bool valid_field = test.field >= 0 && test.field < kFieldCount;
      const bool is_text = valid_field && kind_of(test.field) == Kind::TEXT;
      const std::optional<std::string_view> text = is_text ? lowered_view[test.field][i] : std::nullopt;
      const guint number = valid_field && !is_text ? snapshot.number(test.field, i) : 0;
      if (test_matches(test, text, number, now)) ++matched;
      // The outcome is settled: every test is a pure function of the snapshot.
      if (rule.all ? matched <= static_cast<size_t>(&test - rule.tests.data()) : matched > 0) break;
    }
    // With no tests, an "all" rule accepts each non-temporary record (0 == 0) and an "any" rule
    // accepts none. The early exit keeps this correct: in an "all" rule, a failure at index 1
    // leaves matched at 1, which is <= 1, so the loop stops with matched below wanted.
    qualifies[i] = rule.all ? matched == wanted : matched > 0;
  }
  return qualifies;
}

}  // namespace Sonque::Rule
