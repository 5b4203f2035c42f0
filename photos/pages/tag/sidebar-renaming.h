#pragma once
// Starting the in-place rename of a tag's or a saved search's sidebar entry, asked by their pages
// and by the commands that create tags. The library window installs these; unset, nothing happens.
#include <functional>

class SavedSearch;
class Tag;

struct SidebarRenaming {
  std::function<void(const Tag& tag)> rename_tag_in_sidebar;
  std::function<void(const SavedSearch& search)> rename_search_in_sidebar;

  static SidebarRenaming& get();
  void rename_tag(const Tag& tag) const {
    if (rename_tag_in_sidebar) rename_tag_in_sidebar(tag);
  }
  void rename_search(const SavedSearch& search) const {
    if (rename_search_in_sidebar) rename_search_in_sidebar(search);
  }
};
