#pragma once
// A thumbnail page of the media of some collections that pass a test: what the Library section's
// RAW photos, videos, flagged and last-import entries show until their own collection pages join.
#include <functional>

#include "photos/pages/checkerboard/checkerboard-page.h"

class MediaSource;
class MediaSourceCollection;

class LibraryMediaPage : public CheckerboardPage {
 public:
  using Predicate = std::function<bool(MediaSource&)>;

  // An empty predicate takes every medium; collections that are null are skipped.
  static std::unique_ptr<LibraryMediaPage> create(const std::string& name,
                                                  const std::vector<std::shared_ptr<MediaSourceCollection>>& collections,
                                                  Predicate predicate);
  LibraryMediaPage(const std::string& name, const std::vector<std::shared_ptr<MediaSourceCollection>>& collections,
                   Predicate predicate);

  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }

 private:
  class Filter : public DefaultSearchViewFilter {
   public:
    int get_criteria() override { return SEARCH_FILTER_CRITERIA_ALL; }
  };
  std::shared_ptr<Filter> search_filter_ = std::make_shared<Filter>();
  std::vector<std::shared_ptr<ViewCollectionMonitor>> monitors_;
};
