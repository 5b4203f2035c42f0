#pragma once
// The "Missing Files" page: the library's photos and videos whose files the monitors found missing.
// The user removes such items from the library here, which never touches a file.
#include <memory>
#include <vector>

#include "photos/pages/trash/media-bin-page.h"

// The tile of one offline item.
class OfflinePageOfflineView : public Thumbnail {
 public:
  explicit OfflinePageOfflineView(std::shared_ptr<MediaSource> source);
};

class OfflinePage : public MediaBinPage {
 public:
  OfflinePage();

  // Asks, then removes the selected items from the library, keeping their files.
  void on_remove_from_library();

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;
};
