#pragma once
// The filter of every thumbnail page: a rating threshold, the flagged state, the kinds of media shown
// and a free-text search, each tested only when the page's filter class declares it among its
// criteria. The search bar writes its choices into the installed filter and has it refresh.
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

#include "photos/core/view-filter.h"
#include "photos/model/rating.h"

enum SearchFilterCriteria : int {
  SEARCH_FILTER_CRITERIA_NONE = 0,
  SEARCH_FILTER_CRITERIA_RECURSIVE = 1,
  SEARCH_FILTER_CRITERIA_TEXT = 2,
  SEARCH_FILTER_CRITERIA_FLAG = 4,
  SEARCH_FILTER_CRITERIA_MEDIA = 8,
  SEARCH_FILTER_CRITERIA_RATING = 16,
  SEARCH_FILTER_CRITERIA_ALL = -1,
};

enum class RatingFilter {
  NO_FILTER = 0,
  REJECTED_OR_HIGHER = 1,
  UNRATED_OR_HIGHER = 2,
  ONE_OR_HIGHER = 3,
  TWO_OR_HIGHER = 4,
  THREE_OR_HIGHER = 5,
  FOUR_OR_HIGHER = 6,
  FIVE_OR_HIGHER = 7,
  REJECTED_ONLY = 8,
  UNRATED_ONLY = 9,
  ONE_ONLY = 10,
  TWO_ONLY = 11,
  THREE_ONLY = 12,
  FOUR_ONLY = 13,
  FIVE_ONLY = 14,
};

// The nicks ("no-filter", "rejected-or-higher", ...); "no-filter" outside the enumeration.
std::string to_string(RatingFilter filter);

class SearchViewFilter : public ViewFilter {
 public:
  // Which tests the filter makes; NONE, with a critical, for a class that does not say.
  virtual int get_criteria();

  // Sets the threshold and whether higher ratings pass; a value outside the table is NO_FILTER.
  void set_rating_filter(RatingFilter filter);
  RatingFilter get_rating_filter() const { return rating_filter_; }
  Rating get_rating() const { return rating_; }
  bool get_rating_allow_higher() const { return rating_allow_higher_; }

  // Lower-cased and split at every single space; empty or none clears it.
  void set_search_filter(const std::optional<std::string>& text);
  const std::optional<std::string>& get_search_filter() const { return search_filter_; }
  bool has_search_filter() const { return search_filter_ && !search_filter_->empty(); }
  const std::vector<std::string>& get_search_filter_words() const { return search_filter_words_; }
  void clear_search_filter() { set_search_filter(std::nullopt); }

  bool get_flagged() const { return flagged_; }
  void set_flagged(bool flagged) { flagged_ = flagged; }
  bool get_show_media_video() const { return show_media_video_; }
  bool get_show_media_photos() const { return show_media_photos_; }
  bool get_show_media_raw() const { return show_media_raw_; }
  void set_show_media_video(bool show) { show_media_video_ = show; }
  void set_show_media_photos(bool show) { show_media_photos_ = show; }
  void set_show_media_raw(bool show) { show_media_raw_ = show; }
  // False when all three kinds are shown or none is: no media restriction then.
  bool filter_by_media_type() const;

 protected:
  SearchViewFilter() = default;

 private:
  bool rating_allow_higher_ = true;
  Rating rating_ = Rating::UNRATED;
  RatingFilter rating_filter_ = RatingFilter::UNRATED_OR_HIGHER;
  bool flagged_ = false;
  bool show_media_video_ = true;
  bool show_media_photos_ = true;
  bool show_media_raw_ = true;
  std::optional<std::string> search_filter_;
  std::vector<std::string> search_filter_words_;
};

// The matching rules; subclasses only name their criteria.
class DefaultSearchViewFilter : public SearchViewFilter {
 public:
  bool predicate(DataView& view) override;
};

// Lets everything through, standing in while no page filter is installed.
class DisabledViewFilter : public SearchViewFilter {
 public:
  bool predicate(DataView&) override { return true; }
  int get_criteria() override { return SEARCH_FILTER_CRITERIA_RATING; }
};

// A small observable text with sensitivity and visibility, each signalled only on a change.
class TextAction {
 public:
  explicit TextAction(std::optional<std::string> text = std::nullopt) : text_(std::move(text)) {}

  const std::optional<std::string>& get_value() const { return text_; }
  void set_text(const std::optional<std::string>& text);
  void clear() { set_text(std::nullopt); }
  bool is_sensitive() const { return sensitive_; }
  void set_sensitive(bool sensitive);
  bool is_visible() const { return visible_; }
  void set_visible(bool visible);

  sigc::signal<void(const std::optional<std::string>&)>& signal_text_changed() { return text_changed_; }
  sigc::signal<void(bool)>& signal_sensitivity_changed() { return sensitivity_changed_; }
  sigc::signal<void(bool)>& signal_visibility_changed() { return visibility_changed_; }

 private:
  std::optional<std::string> text_;
  bool sensitive_ = true;
  bool visible_ = true;
  sigc::signal<void(const std::optional<std::string>&)> text_changed_;
  sigc::signal<void(bool)> sensitivity_changed_;
  sigc::signal<void(bool)> visibility_changed_;
};
