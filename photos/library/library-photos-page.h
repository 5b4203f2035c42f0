#pragma once
// The Library's page of all photos, as far as it stands: the thumbnail grid of the library's photos,
// its toolbar and context menu from "collection.ui", with the fullscreen item put into the view menu.
#include "photos/pages/checkerboard/checkerboard-page.h"

class LibraryPhotosPage : public CheckerboardPage {
 public:
  LibraryPhotosPage();

  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_injection_groups(InjectionGroups& groups) override;

 private:
  class Filter : public DefaultSearchViewFilter {
   public:
    int get_criteria() override { return SEARCH_FILTER_CRITERIA_ALL; }
  };
  std::shared_ptr<Filter> search_filter_ = std::make_shared<Filter>();
  std::shared_ptr<ViewCollectionMonitor> monitor_;
};
