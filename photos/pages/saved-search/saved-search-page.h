#pragma once
// The page of one saved search: every photo and video of the library that matches it, kept up to date
// as the media collections change, with actions to rename, edit and delete the search.
#include <memory>

#include "photos/pages/collection/collection-page.h"

class SavedSearch;

// Accepts exactly the media the search matches.
class SavedSearchManager : public CollectionViewManager {
 public:
  SavedSearchManager(CollectionPage& owner, std::shared_ptr<SavedSearch> search)
      : CollectionViewManager(owner), search_(std::move(search)) {}
  bool include_in_view(DataSource& source) override;

 private:
  std::shared_ptr<SavedSearch> search_;
};

class SavedSearchPage : public CollectionPage {
 public:
  explicit SavedSearchPage(const std::shared_ptr<SavedSearch>& search);

  const std::shared_ptr<SavedSearch>& get_saved_search() const { return search_; }
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override;
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override;

  void on_edit_search();
  void on_delete_search();

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;

 private:
  std::shared_ptr<SavedSearch> search_;
};
