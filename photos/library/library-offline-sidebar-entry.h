#pragma once
// The Library section's "Missing Files": shown while any media collection has items whose files are
// missing; its page removes them from the library.
#include "photos/library/library-branch.h"

class LibraryOfflineSidebarEntry : public LibraryNamedPageEntry<LibraryHideablePageEntry> {
 public:
  LibraryOfflineSidebarEntry();
  ~LibraryOfflineSidebarEntry() override;

  // The items in the offline bins of all media collections.
  static int get_total_offline();

 protected:
  std::unique_ptr<Page> create_page() override;
  bool compute_visible() override { return get_total_offline() != 0; }
};
