/*
 * Decides whether a tile passes the page's filter, by rating, flag, media kind and search text.
 * The setters turn each choice into a form that is quick to test: a rating filter becomes a
 * threshold with a direction, a search text becomes lower-case words. The predicate then runs the
 * tests named by the criteria bits and rejects at the first that fails. Setting a choice does not
 * re-run the predicate; the filter has to be refreshed for that.
 */
#include "photos/pages/checkerboard/search-view-filter.h"

#include <glib.h>

#include <algorithm>
#include <typeinfo>

#include "common/log.h"
#include "photos/core/data-view.h"
#include "photos/media/event.h"
#include "photos/media/media-interfaces.h"
#include "photos/photo/photo.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/core/detail/cast.h"

namespace {

struct RatingFilterEntry {
  const char* nick;
  Rating rating;
  bool allow_higher;
};

// Indexed by the value of RatingFilter, so the order must match the enumeration: value 9,
// UNRATED_ONLY, is "unrated-only". The first entry has the same threshold as "unrated-or-higher"
// and so still hides rejected media.
constexpr RatingFilterEntry rating_filters[] = {
    {"no-filter", Rating::UNRATED, true},       {"rejected-or-higher", Rating::REJECTED, true},
    {"unrated-or-higher", Rating::UNRATED, true}, {"one-or-higher", Rating::ONE, true},
    {"two-or-higher", Rating::TWO, true},       {"three-or-higher", Rating::THREE, true},
    {"four-or-higher", Rating::FOUR, true},     {"five-or-higher", Rating::FIVE, true},
    {"rejected-only", Rating::REJECTED, false}, {"unrated-only", Rating::UNRATED, false},
    {"one-only", Rating::ONE, false},           {"two-only", Rating::TWO, false},
    {"three-only", Rating::THREE, false},       {"four-only", Rating::FOUR, false},
    {"five-only", Rating::FIVE, false},
};

const RatingFilterEntry& entry_of(RatingFilter filter) {
  int index = static_cast<int>(filter);
  if (index < 0 || index >= static_cast<int>(std::size(rating_filters))) index = 0;
  return rating_filters[index];
}

// Missing keywords match nothing, not even an empty word. The comparison is case-sensitive, and
// the words arrive in lower case.
bool contains(const std::optional<std::string>& keywords, const std::string& word) {
  return keywords && keywords->find(word) != std::string::npos;
}

}  // namespace

std::string to_string(RatingFilter filter) { return entry_of(filter).nick; }

int SearchViewFilter::get_criteria() {
  HLOG_CRITICAL("Type `%s' does not implement abstract method `search_view_filter_get_criteria'",
                typeid(*this).name());
  return SEARCH_FILTER_CRITERIA_NONE;
}

void SearchViewFilter::set_rating_filter(RatingFilter filter) {
  rating_filter_ = filter;
  const RatingFilterEntry& entry = entry_of(filter);
  rating_ = entry.rating;
  rating_allow_higher_ = entry.allow_higher;
}

void SearchViewFilter::set_search_filter(const std::optional<std::string>& text) {
  search_filter_words_.clear();
  if (!text || text->empty()) {
    search_filter_.reset();
    return;
  }
  // Returns a new string that must be released with g_free, hence the copy.
  char* lowered = g_utf8_strdown(text->c_str(), -1);
  search_filter_ = std::string(lowered);
  g_free(lowered);
  // Runs of spaces give empty words, which match any keyword text.
  size_t start = 0;
  for (;;) {
    size_t space = search_filter_->find(' ', start);
    // At the last word space is npos, and substr cuts the oversized length at the end of the text.
    // "photo 1" gives "photo" from 0 to 5, then "1" from 6.
    search_filter_words_.push_back(search_filter_->substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
}

bool SearchViewFilter::filter_by_media_type() const {
  bool all = show_media_video_ && show_media_photos_ && show_media_raw_;
  bool none = !show_media_video_ && !show_media_photos_ && !show_media_raw_;
  return !all && !none;
}

bool DefaultSearchViewFilter::predicate(DataView& view) {
  auto* source = PhotosCoreDetail::cast<MediaSource>(view.get_source().get());
  // A view of anything but media passes whatever the criteria.
  if (!source) return true;
  const int criteria = get_criteria();

  if (criteria & SEARCH_FILTER_CRITERIA_RATING) {
    int rating = rating_serialize(source->get_rating()), threshold = rating_serialize(get_rating());
    // FOUR_OR_HIGHER drops three stars and keeps five; FOUR_ONLY drops both.
    if (get_rating_allow_higher() ? rating < threshold : rating != threshold) return false;
  }

  // With the flagged choice off, flagged and unflagged items both pass; a source that cannot be
  // flagged passes either way.
  if ((criteria & SEARCH_FILTER_CRITERIA_FLAG) && get_flagged())
    if (auto* flaggable = PhotosCoreDetail::cast<Flaggable>(source); flaggable && !flaggable->is_flagged()) return false;

  if ((criteria & SEARCH_FILTER_CRITERIA_MEDIA) && filter_by_media_type()) {
    if (PhotosCoreDetail::cast<VideoSource>(source)) {
      if (!get_show_media_video()) return false;
    } else if (auto* photo = PhotosCoreDetail::cast<Photo>(source)) {
      if (photo->get_master_file_format() == PhotoFileFormat::RAW) {
        bool developed_by_camera = photo->is_raw_developer_available(RawDeveloper::CAMERA);
        // A RAW photo developed by the camera counts as both kinds, so either switch shows it;
        // without that development only the RAW switch does.
        if (developed_by_camera ? !(get_show_media_photos() || get_show_media_raw()) : !get_show_media_raw())
          return false;
      } else if (!get_show_media_photos()) {
        return false;
      }
    }
  }

  if ((criteria & SEARCH_FILTER_CRITERIA_TEXT) && has_search_filter()) {
    // Keywords are fetched once, before the loop over the words, since they do not depend on the
    // word.
    const std::optional<std::string> keywords = source->get_indexable_keywords();
    std::optional<std::string> event_keywords;
    if (auto event = source->get_event()) event_keywords = event->get_indexable_keywords();
    std::vector<std::optional<std::string>> tag_keywords;
    if (const auto& tags = Tag::global())
      if (auto found = tags->fetch_for_source(*source))
        for (const auto& tag : *found) tag_keywords.push_back(tag->get_indexable_keywords());
    // Every word must be found, but each may be found in a different place: for "beach sunset" the
    // event may supply "beach" and a tag "sunset".
    for (const std::string& word : get_search_filter_words()) {
      if (contains(keywords, word) || contains(event_keywords, word)) continue;
      if (std::none_of(tag_keywords.begin(), tag_keywords.end(),
                       [&](const std::optional<std::string>& tag) { return contains(tag, word); }))
        return false;
    }
  }
  return true;
}

void TextAction::set_text(const std::optional<std::string>& text) {
  // No text and an empty text differ here, so clearing an empty text still emits. The new value is
  // stored before the signal, so a handler that reads it back sees the new one.
  if (text_ == text) return;
  text_ = text;
  text_changed_.emit(text_);
}

void TextAction::set_sensitive(bool sensitive) {
  if (sensitive_ == sensitive) return;
  sensitive_ = sensitive;
  sensitivity_changed_.emit(sensitive);
}

// Independent of sensitivity: hiding leaves that state as it was.
void TextAction::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  visibility_changed_.emit(visible);
}
