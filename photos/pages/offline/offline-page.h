#pragma once
// The "Missing Files" page: the library's photos and videos whose files the monitors found missing.
// It follows the offline bins of the photo and video collections; the user removes such items from
// the library here, which never touches a file.
#include <memory>
#include <vector>

#include "common/connections.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/media-view-tracker.h"
#include "photos/pages/checkerboard/thumbnail.h"

// The tile of one offline item.
class OfflinePageOfflineView : public Thumbnail {
 public:
  explicit OfflinePageOfflineView(std::shared_ptr<MediaSource> source);
};

class OfflinePageOfflineSearchViewFilter : public DefaultSearchViewFilter {
 public:
  int get_criteria() override {
    return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_FLAG | SEARCH_FILTER_CRITERIA_MEDIA |
           SEARCH_FILTER_CRITERIA_RATING;
  }
};

class OfflinePage : public CheckerboardPage {
 public:
  OfflinePage();
  ~OfflinePage() override;

  void switched_to() override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }
  Core::ViewTracker* get_view_tracker() override { return &tracker_; }

  // Asks, then removes the selected items from the library, keeping their files.
  void on_remove_from_library();

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;

 private:
  // Another page may have left the window's welcome page up; a page with tiles takes it down.
  void hide_welcome_when_filled();
  void on_offline_contents_altered(const DataSourceList* added, const DataSourceList* removed);

  std::shared_ptr<OfflinePageOfflineSearchViewFilter> search_filter_ =
      std::make_shared<OfflinePageOfflineSearchViewFilter>();
  MediaViewTracker tracker_;
  Halcyra::Connections connections_;
};
