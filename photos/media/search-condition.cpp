/*
 * Turns the values of the search enumerations into stored names and back, and tests a photo or
 * video against a single search condition. Name lookups in both directions read one table per
 * enumeration, indexed by the enumerator's value, so the order of each table matters. A text
 * condition lower-cases its text once on construction; its predicate then picks the fields the
 * search type selects, passes each to string_match and combines the answers. The other predicates
 * read properties of the source and compare them with the stored state. Text conditions share one
 * process-wide function that finds tags, and set_tag_names replaces it.
 */
#include "photos/media/search-condition.h"

#include <glibmm/ustring.h>

#include <algorithm>
#include <array>

#include "common/log.h"
#include "photos/media/event.h"
#include "photos/media/media-interfaces.h"
#include "photos/util/string-utilities.h"

namespace {

// The stored names of each enumeration, by value, and the message for a value outside it.
template <class E>
struct Names;

// The names must stand in the order of the enumerators, because the position in the list is the
// value: COMMENT is 9, so its name is the tenth. The argument what has to be a string literal,
// since it is joined to its neighbours at compile time.
#define SEARCH_NAMES(E, what, ...)                                                      \
  template <>                                                                           \
  struct Names<E> {                                                                     \
    static constexpr const char* list[] = {__VA_ARGS__};                                \
    static constexpr const char* bad_value = "unrecognized " what " enumeration value"; \
  };

SEARCH_NAMES(SearchOperator, "search operator", "ANY", "ALL", "NONE")
SEARCH_NAMES(SearchConditionSearchType, "search type", "ANY_TEXT", "TITLE", "TAG", "EVENT_NAME", "FILE_NAME",
             "MEDIA_TYPE", "FLAG_STATE", "MODIFIED_STATE", "RATING", "COMMENT", "DATE")
SEARCH_NAMES(SearchConditionTextContext, "text search context", "CONTAINS", "IS_EXACTLY", "STARTS_WITH",
             "ENDS_WITH", "DOES_NOT_CONTAIN", "IS_NOT_SET")
SEARCH_NAMES(SearchConditionMediaTypeContext, "media search context", "IS", "IS_NOT")
SEARCH_NAMES(SearchConditionMediaTypeMediaType, "media search type", "PHOTO_ALL", "PHOTO_RAW", "VIDEO")
SEARCH_NAMES(SearchConditionFlaggedState, "flagged search state", "FLAGGED", "UNFLAGGED")
SEARCH_NAMES(SearchConditionModifiedContext, "modified search context", "HAS", "HAS_NO")
SEARCH_NAMES(SearchConditionModifiedState, "modified search state", "MODIFIED", "INTERNAL_CHANGES",
             "EXTERNAL_CHANGES")
SEARCH_NAMES(SearchConditionRatingContext, "rating search context", "AND_HIGHER", "ONLY", "AND_LOWER")
SEARCH_NAMES(SearchConditionDateContext, "date search context", "EXACT", "AFTER", "BEFORE", "BETWEEN",
             "IS_NOT_SET")
#undef SEARCH_NAMES

template <class E>
std::string name_of(E value) {
  // A negative value becomes a huge size_t here, so the single upper bound test below catches it
  // too.
  auto index = static_cast<size_t>(value);
  if (index >= std::size(Names<E>::list)) HLOG_FATAL("%s", Names<E>::bad_value);
  return Names<E>::list[index];
}

// Lower case with the marks dropped: how a source's own texts are compared.
std::optional<std::string> plain(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return string_remove_diacritics(Glib::ustring(*text).lowercase());
}

// The static is built on first use, so it is ready even when called during the start-up of other
// static objects. Until something is installed the function is empty and tests false, which the
// text predicate checks before calling it.
SearchCondition::TagNames& installed_tag_names() {
  static SearchCondition::TagNames tag_names;
  return tag_names;
}

}  // namespace

// The reverse of name_of: a linear scan over the same list, where the index of the matching name
// is the enumerator's value.
template <class E>
std::optional<E> search_enum_from_string(const std::string& text) {
  for (size_t i = 0; i < std::size(Names<E>::list); ++i)
    if (text == Names<E>::list[i]) return static_cast<E>(i);
  return std::nullopt;
}

// The template's body and the name tables exist only in this source file, so other files can link
// only to the instantiations listed here. A new enumeration needs its own line, as well as a name
// table and a to_string overload.
template std::optional<SearchOperator> search_enum_from_string(const std::string&);
template std::optional<SearchConditionSearchType> search_enum_from_string(const std::string&);
template std::optional<SearchConditionTextContext> search_enum_from_string(const std::string&);
template std::optional<SearchConditionMediaTypeContext> search_enum_from_string(const std::string&);
template std::optional<SearchConditionMediaTypeMediaType> search_enum_from_string(const std::string&);
template std::optional<SearchConditionFlaggedState> search_enum_from_string(const std::string&);
template std::optional<SearchConditionModifiedContext> search_enum_from_string(const std::string&);
template std::optional<SearchConditionModifiedState> search_enum_from_string(const std::string&);
template std::optional<SearchConditionRatingContext> search_enum_from_string(const std::string&);
template std::optional<SearchConditionDateContext> search_enum_from_string(const std::string&);

std::string to_string(SearchOperator value) { return name_of(value); }
std::string to_string(SearchConditionSearchType value) { return name_of(value); }
std::string to_string(SearchConditionTextContext value) { return name_of(value); }
std::string to_string(SearchConditionMediaTypeContext value) { return name_of(value); }
std::string to_string(SearchConditionMediaTypeMediaType value) { return name_of(value); }
std::string to_string(SearchConditionFlaggedState value) { return name_of(value); }
std::string to_string(SearchConditionModifiedContext value) { return name_of(value); }
std::string to_string(SearchConditionModifiedState value) { return name_of(value); }
std::string to_string(SearchConditionRatingContext value) { return name_of(value); }
std::string to_string(SearchConditionDateContext value) { return name_of(value); }

// A second list indexed by value, separate from the stored names: MODIFIED_STATE is 7 and reads
// "Photo state". Changing a text here leaves stored searches alone, but the order must follow the
// enumeration.
std::string search_condition_search_type_display_text(SearchConditionSearchType type) {
  static const char* const texts[] = {"Any text",  "Title",      "Tag",        "Event name",
                                      "File name", "Media type", "Flag state", "Photo state",
                                      "Rating",    "Comment",    "Date"};
  auto index = static_cast<size_t>(type);
  if (index >= std::size(texts)) HLOG_FATAL("unrecognized search type enumeration value");
  return texts[index];
}

// A position in this list is not an enumerator's value: index 3 holds COMMENT, whose value is 9. A
// type added to the enumeration appears here only if it is added by hand.
std::vector<SearchConditionSearchType> search_condition_search_type_as_array() {
  using T = SearchConditionSearchType;
  return {T::ANY_TEXT,   T::TITLE,          T::TAG,    T::COMMENT, T::EVENT_NAME, T::FILE_NAME, T::MEDIA_TYPE,
          T::FLAG_STATE, T::MODIFIED_STATE, T::RATING, T::DATE};
}

void search_condition_search_type_sort_array(std::vector<SearchConditionSearchType>& types) {
  // The stable sort leaves types whose texts collate as equal in the order they came in.
  std::stable_sort(types.begin(), types.end(), [](auto a, auto b) {
    return utf8_cs_compare(search_condition_search_type_display_text(a),
                           search_condition_search_type_display_text(b)) < 0;
  });
}

// Conditions that already exist use the new function from their next predicate call, because none
// of them keeps a copy.
void SearchCondition::set_tag_names(TagNames tag_names) { installed_tag_names() = std::move(tag_names); }

const SearchCondition::TagNames& SearchCondition::tag_names() { return installed_tag_names(); }

// Text.

SearchConditionText::SearchConditionText(SearchConditionSearchType search_type,
                                         const std::optional<std::string>& text,
                                         SearchConditionTextContext context)
    : SearchCondition(search_type), text_(Glib::ustring(text.value_or("")).lowercase()), context_(context) {}

bool SearchConditionText::string_match(const std::optional<std::string>& haystack) const {
  using C = SearchConditionTextContext;
  // This has to come before the next test, as it is the one context in which a missing or empty
  // text matches.
  if (context_ == C::IS_NOT_SET) return !haystack || haystack->empty();
  if (!haystack || haystack->empty()) return false;
  const std::string& h = *haystack;
  switch (context_) {
    case C::CONTAINS:
    // Gives the same answer as CONTAINS; predicate inverts it once all fields are combined.
    // Inverted here, an ANY_TEXT search for "trip" would accept a photo titled "trip to rome"
    // because its file name lacks the word.
    case C::DOES_NOT_CONTAIN:
      return h.find(text_) != std::string::npos;
    case C::IS_EXACTLY:
      return h == text_;
    case C::STARTS_WITH:
      // compare stops at the end of a shorter haystack, which then simply comes out unequal, so no
      // length test is needed.
      return h.compare(0, text_.size(), text_) == 0;
    case C::ENDS_WITH:
      // The length test must come first: for "jpg" and ".jpeg" the unsigned 3 - 5 would wrap, and
      // compare throws on a start beyond the end.
      return h.size() >= text_.size() && h.compare(h.size() - text_.size(), text_.size(), text_) == 0;
    case C::IS_NOT_SET:
      break;
  }
  HLOG_FATAL("unrecognized text search context enumeration value");
}

bool SearchConditionText::predicate(const MediaSource& source) const {
  using T = SearchConditionSearchType;
  T type = get_search_type();
  // ANY_TEXT selects every field below, and one matching field is enough to make the result true.
  auto selects = [type](T field) { return type == T::ANY_TEXT || type == field; };
  bool result = false;
  if (selects(T::TITLE)) {
    if (auto title = source.get_title()) result = result || string_match(plain(title));
  }
  if (selects(T::TAG)) {
    std::optional<std::vector<std::string>> tags;
    if (tag_names()) tags = tag_names()(source);
    // No installed function and no list for this source are treated alike, as one missing text,
    // which matches only under IS_NOT_SET.
    if (!tags) {
      result = string_match(std::nullopt) || result;
    } else {
      for (const auto& name : *tags)
        result = string_match(std::string(Glib::ustring(name).lowercase())) || result;
    }
  }
  if (selects(T::EVENT_NAME)) {
    auto event = source.get_event();
    result = string_match(event ? plain(event->get_name()) : std::nullopt) || result;
  }
  if (selects(T::COMMENT)) {
    if (auto comment = source.get_comment()) result = string_match(plain(comment)) || result;
  }
  if (selects(T::FILE_NAME)) result = string_match(plain(source.get_basename())) || result;
  // The inversion covers all the selected fields together, so DOES_NOT_CONTAIN holds only when
  // none of them contains the text.
  return context_ == SearchConditionTextContext::DOES_NOT_CONTAIN ? !result : result;
}

// Media type, flag, modification, rating.

bool SearchConditionMediaType::predicate(const MediaSource& source) const {
  using M = SearchConditionMediaTypeMediaType;
  auto* photo = dynamic_cast<const PhotoSource*>(&source);
  bool is_type = false;
  switch (media_type_) {
    case M::PHOTO_ALL:
      is_type = photo != nullptr;
      break;
    case M::PHOTO_RAW:
      // The null test guards the call, since the cast gives null for a source that is not a photo.
      is_type = photo && photo->get_master_file_format() == PhotoFileFormat::RAW;
      break;
    case M::VIDEO:
      is_type = dynamic_cast<const VideoSource*>(&source) != nullptr;
      break;
    default:
      HLOG_FATAL("unrecognized media search type enumeration value");
  }
  // The equality keeps is_type for IS and inverts it for IS_NOT. A video tested for IS_NOT
  // PHOTO_RAW gives false == false, so it matches.
  return is_type == (context_ == SearchConditionMediaTypeContext::IS);
}

bool SearchConditionFlagged::predicate(const MediaSource& source) const {
  auto* flaggable = dynamic_cast<const Flaggable*>(&source);
  // A source that is not Flaggable counts as unflagged, so it matches UNFLAGGED.
  bool flagged = flaggable && flaggable->is_flagged();
  switch (state_) {
    case SearchConditionFlaggedState::FLAGGED:
      return flagged;
    case SearchConditionFlaggedState::UNFLAGGED:
      return !flagged;
  }
  HLOG_FATAL("unrecognized flagged search state");
}

bool SearchConditionModified::predicate(const MediaSource& source) const {
  auto* photo = dynamic_cast<const PhotoSource*>(&source);
  // Returns before the context is looked at, so a video matches neither HAS nor HAS_NO, and the
  // two are opposites for photos only.
  if (!photo) return false;
  bool property = false;
  switch (state_) {
    case SearchConditionModifiedState::MODIFIED:
      property = photo->has_transformations() || photo->has_editable();
      break;
    case SearchConditionModifiedState::INTERNAL_CHANGES:
      property = photo->has_transformations();
      break;
    case SearchConditionModifiedState::EXTERNAL_CHANGES:
      property = photo->has_editable();
      break;
    default:
      HLOG_FATAL("unrecognized modified search state");
  }
  // A photo with an editable but no transformations, tested for HAS_NO with INTERNAL_CHANGES,
  // gives false == false and matches.
  return property == (context_ == SearchConditionModifiedContext::HAS);
}

bool SearchConditionRating::predicate(const MediaSource& source) const {
  // Both ratings are compared as the integers rating_serialize gives, so the meaning of higher and
  // lower rests on its numbering. AND_HIGHER and AND_LOWER both include the chosen rating itself.
  int r = rating_serialize(source.get_rating());
  int c = rating_serialize(rating_);
  switch (context_) {
    case SearchConditionRatingContext::AND_HIGHER:
      return r >= c;
    case SearchConditionRatingContext::ONLY:
      return r == c;
    case SearchConditionRatingContext::AND_LOWER:
      return r <= c;
  }
  HLOG_FATAL("unknown rating search context");
}

// Date.

SearchConditionDate::SearchConditionDate(SearchConditionSearchType search_type,
                                         SearchConditionDateContext context, Glib::DateTime date_one,
                                         Glib::DateTime date_two)
    : SearchCondition(search_type),
      date_one_(std::move(date_one)),
      date_two_(std::move(date_two)),
      context_(context) {
  // The BETWEEN test needs date one to be the earlier. With 9 May first and 1 May second, no time
  // could be both on or after the 9th and before the 2nd.
  if (context_ == SearchConditionDateContext::BETWEEN && date_two_.compare(date_one_) <= 0)
    std::swap(date_one_, date_two_);
}

bool SearchConditionDate::predicate(const MediaSource& source) const {
  using C = SearchConditionDateContext;
  int64_t exposure = source.get_exposure_time();
  // Zero means the source has no exposure time. It must be settled before the conversion, or it
  // would become a moment at the start of 1970 and match BEFORE a later date.
  if (exposure == 0) return context_ == C::IS_NOT_SET;
  // Given a number of seconds, this overload converts that Unix time to local time rather than
  // reading the clock.
  Glib::DateTime t = Glib::DateTime::create_now_local(exposure);
  switch (context_) {
    case C::EXACT:
      // The range is half open and one calendar day long: with date one at 5 May 00:00, 23:59:59
      // that day matches and 6 May 00:00 does not.
      return date_one_.compare(t) <= 0 && t.compare(date_one_.add_days(1)) < 0;
    case C::AFTER:
      // AFTER and BEFORE compare with the exact moment of date one, and both include it; no day is
      // added.
      return t.compare(date_one_) >= 0;
    case C::BEFORE:
      return t.compare(date_one_) <= 0;
    case C::BETWEEN:
      // Adding a day to date two makes the whole last day count when the date is held as midnight.
      return date_one_.compare(t) <= 0 && t.compare(date_two_.add_days(1)) < 0;
    case C::IS_NOT_SET:
      // Sources without a time have already returned above, so this one has a date.
      return false;
  }
  HLOG_FATAL("unrecognized date search context enumeration value");
}
