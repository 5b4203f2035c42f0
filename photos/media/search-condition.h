#pragma once
// One condition of a saved search, and the operator that joins a search's conditions. Six kinds
// (text, media type, flag, modification, rating, date) decide whether one photo or video matches.
// Built once and never changed, so one condition may be shared by a search, its row and a dialog.
//
// Every enumeration has a stored text form, its bare value name ("DOES_NOT_CONTAIN"), which is what
// the saved-search tables hold; from_string answers none for a text it does not know.
#include <glibmm/datetime.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/media/media-source.h"
#include "photos/model/rating.h"

enum class SearchOperator { ANY = 0, ALL = 1, NONE = 2 };

enum class SearchConditionSearchType {
  ANY_TEXT = 0,
  TITLE = 1,
  TAG = 2,
  EVENT_NAME = 3,
  FILE_NAME = 4,
  MEDIA_TYPE = 5,
  FLAG_STATE = 6,
  MODIFIED_STATE = 7,
  RATING = 8,
  COMMENT = 9,
  DATE = 10,
};

enum class SearchConditionTextContext {
  CONTAINS,
  IS_EXACTLY,
  STARTS_WITH,
  ENDS_WITH,
  DOES_NOT_CONTAIN,
  IS_NOT_SET
};
enum class SearchConditionMediaTypeContext { IS, IS_NOT };
enum class SearchConditionMediaTypeMediaType { PHOTO_ALL, PHOTO_RAW, VIDEO };
enum class SearchConditionFlaggedState { FLAGGED, UNFLAGGED };
enum class SearchConditionModifiedContext { HAS, HAS_NO };
enum class SearchConditionModifiedState { MODIFIED, INTERNAL_CHANGES, EXTERNAL_CHANGES };
enum class SearchConditionRatingContext { AND_HIGHER, ONLY, AND_LOWER };
enum class SearchConditionDateContext { EXACT, AFTER, BEFORE, BETWEEN, IS_NOT_SET };

std::string to_string(SearchOperator value);
std::string to_string(SearchConditionSearchType value);
std::string to_string(SearchConditionTextContext value);
std::string to_string(SearchConditionMediaTypeContext value);
std::string to_string(SearchConditionMediaTypeMediaType value);
std::string to_string(SearchConditionFlaggedState value);
std::string to_string(SearchConditionModifiedContext value);
std::string to_string(SearchConditionModifiedState value);
std::string to_string(SearchConditionRatingContext value);
std::string to_string(SearchConditionDateContext value);

// Exact, case-sensitive: none for any other text.
template <class E>
std::optional<E> search_enum_from_string(const std::string& text);

// The display text of a search type ("Any text", "Photo state", ...).
std::string search_condition_search_type_display_text(SearchConditionSearchType type);
// The eleven types in the dialog's grouping (COMMENT fourth).
std::vector<SearchConditionSearchType> search_condition_search_type_as_array();
// By display text under the locale's collation.
void search_condition_search_type_sort_array(std::vector<SearchConditionSearchType>& types);

class SearchCondition {
 public:
  using Ptr = std::shared_ptr<const SearchCondition>;
  // The searchable names of the tags on a source; none when the tag collection holds no list for it.
  using TagNames = std::function<std::optional<std::vector<std::string>>(const MediaSource&)>;

  virtual ~SearchCondition() = default;
  SearchCondition(const SearchCondition&) = delete;
  SearchCondition& operator=(const SearchCondition&) = delete;

  SearchConditionSearchType get_search_type() const { return search_type_; }
  virtual bool predicate(const MediaSource& source) const = 0;

  // Where text conditions find tags; without one no source has a tag list.
  static void set_tag_names(TagNames tag_names);

 protected:
  explicit SearchCondition(SearchConditionSearchType search_type) : search_type_(search_type) {}

  static const TagNames& tag_names();

 private:
  SearchConditionSearchType search_type_;
};

class SearchConditionText : public SearchCondition {
 public:
  // The text is held in Unicode lower case; none is the empty text.
  SearchConditionText(SearchConditionSearchType search_type, const std::optional<std::string>& text,
                      SearchConditionTextContext context);
  static Ptr create(SearchConditionSearchType search_type, const std::optional<std::string>& text,
                    SearchConditionTextContext context) {
    return std::make_shared<SearchConditionText>(search_type, text, context);
  }

  const std::string& get_text() const { return text_; }
  SearchConditionTextContext get_context() const { return context_; }
  bool predicate(const MediaSource& source) const override;

 private:
  bool string_match(const std::optional<std::string>& haystack) const;

  std::string text_;
  SearchConditionTextContext context_;
};

class SearchConditionMediaType : public SearchCondition {
 public:
  SearchConditionMediaType(SearchConditionSearchType search_type, SearchConditionMediaTypeContext context,
                           SearchConditionMediaTypeMediaType media_type)
      : SearchCondition(search_type), media_type_(media_type), context_(context) {}
  static Ptr create(SearchConditionSearchType search_type, SearchConditionMediaTypeContext context,
                    SearchConditionMediaTypeMediaType media_type) {
    return std::make_shared<SearchConditionMediaType>(search_type, context, media_type);
  }

  SearchConditionMediaTypeMediaType get_media_type() const { return media_type_; }
  SearchConditionMediaTypeContext get_context() const { return context_; }
  bool predicate(const MediaSource& source) const override;

 private:
  SearchConditionMediaTypeMediaType media_type_;
  SearchConditionMediaTypeContext context_;
};

class SearchConditionFlagged : public SearchCondition {
 public:
  SearchConditionFlagged(SearchConditionSearchType search_type, SearchConditionFlaggedState state)
      : SearchCondition(search_type), state_(state) {}
  static Ptr create(SearchConditionSearchType search_type, SearchConditionFlaggedState state) {
    return std::make_shared<SearchConditionFlagged>(search_type, state);
  }

  SearchConditionFlaggedState get_state() const { return state_; }
  bool predicate(const MediaSource& source) const override;

 private:
  SearchConditionFlaggedState state_;
};

class SearchConditionModified : public SearchCondition {
 public:
  SearchConditionModified(SearchConditionSearchType search_type, SearchConditionModifiedContext context,
                          SearchConditionModifiedState state)
      : SearchCondition(search_type), state_(state), context_(context) {}
  static Ptr create(SearchConditionSearchType search_type, SearchConditionModifiedContext context,
                    SearchConditionModifiedState state) {
    return std::make_shared<SearchConditionModified>(search_type, context, state);
  }

  SearchConditionModifiedState get_state() const { return state_; }
  SearchConditionModifiedContext get_context() const { return context_; }
  bool predicate(const MediaSource& source) const override;

 private:
  SearchConditionModifiedState state_;
  SearchConditionModifiedContext context_;
};

class SearchConditionRating : public SearchCondition {
 public:
  SearchConditionRating(SearchConditionSearchType search_type, Rating rating,
                        SearchConditionRatingContext context)
      : SearchCondition(search_type), rating_(rating), context_(context) {}
  static Ptr create(SearchConditionSearchType search_type, Rating rating,
                    SearchConditionRatingContext context) {
    return std::make_shared<SearchConditionRating>(search_type, rating, context);
  }

  Rating get_rating() const { return rating_; }
  SearchConditionRatingContext get_context() const { return context_; }
  bool predicate(const MediaSource& source) const override;

 private:
  Rating rating_;
  SearchConditionRatingContext context_;
};

class SearchConditionDate : public SearchCondition {
 public:
  // For BETWEEN the earlier date becomes date one.
  SearchConditionDate(SearchConditionSearchType search_type, SearchConditionDateContext context,
                      Glib::DateTime date_one, Glib::DateTime date_two);
  static Ptr create(SearchConditionSearchType search_type, SearchConditionDateContext context,
                    const Glib::DateTime& date_one, const Glib::DateTime& date_two) {
    return std::make_shared<SearchConditionDate>(search_type, context, date_one, date_two);
  }

  const Glib::DateTime& get_date_one() const { return date_one_; }
  const Glib::DateTime& get_date_two() const { return date_two_; }
  SearchConditionDateContext get_context() const { return context_; }
  bool predicate(const MediaSource& source) const override;

 private:
  Glib::DateTime date_one_;
  Glib::DateTime date_two_;
  SearchConditionDateContext context_;
};
