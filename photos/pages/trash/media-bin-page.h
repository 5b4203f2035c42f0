#pragma once
// A page of the media in one bin of the photo and video collections (the trash, or the items whose
// files are missing): it follows the bin's changes, filters by text, flag, media type and rating, and
// takes down the window's welcome page once it has tiles.
#include <functional>
#include <memory>

#include "common/connections.h"
#include "photos/media/media-source-collection.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/media-view-tracker.h"
#include "photos/pages/checkerboard/thumbnail.h"

class MediaBinPageSearchViewFilter : public DefaultSearchViewFilter {
 public:
  int get_criteria() override {
    return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_FLAG | SEARCH_FILTER_CRITERIA_MEDIA |
           SEARCH_FILTER_CRITERIA_RATING;
  }
};

class MediaBinPage : public CheckerboardPage {
 public:
  ~MediaBinPage() override;

  void switched_to() override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }
  Core::ViewTracker* get_view_tracker() override { return &tracker_; }

 protected:
  using BinSignal = sigc::signal<void(const DataSourceList*, const DataSourceList*)>& (MediaSourceCollection::*)();
  using BinContents = MediaSourceList (MediaSourceCollection::*)();
  using MakeTile = std::function<std::shared_ptr<Thumbnail>(const std::shared_ptr<MediaSource>&)>;

  MediaBinPage(const std::string& name, MakeTile make_tile);
  // Follows the bin of the photo collection, then that of the videos, from what they hold now.
  void follow_bins(BinSignal altered, BinContents contents);
  MediaSourceList selected_media() const;

 private:
  void on_bin_altered(const DataSourceList* added, const DataSourceList* removed);
  // Another page may have left the window's welcome page up; a page with tiles takes it down.
  void hide_welcome_when_filled();

  MakeTile make_tile_;
  std::shared_ptr<MediaBinPageSearchViewFilter> search_filter_ = std::make_shared<MediaBinPageSearchViewFilter>();
  MediaViewTracker tracker_;
  Halcyra::Connections connections_;
};
