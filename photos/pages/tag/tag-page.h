#pragma once
// The page of one tag: the photos and videos it carries, with actions to rename or delete the tag,
// to make a child tag and to take the tag off the selected media. It follows the tag's renames.
#include <memory>

#include "common/connections.h"
#include "photos/pages/collection/collection-page.h"

class Tag;

// A stored photo order as the page reads it: an unknown sort key becomes the nearest known one.
void read_photos_sort(bool stored_ascending, int stored_sort_by, bool& ascending, MediaPageSortBy& sort_by);

class TagPage : public CollectionPage {
 public:
  explicit TagPage(const std::shared_ptr<Tag>& tag);
  ~TagPage() override;

  const std::shared_ptr<Tag>& get_tag() const { return tag_; }
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override;
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override;

  // Each asks for confirmation first when the tag holds photos.
  void on_delete_tag();
  void on_new_child_tag();
  void on_remove_tag_from_photos();

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;

 private:
  std::shared_ptr<Tag> tag_;
  Halcyra::ScopedConnection altered_;
};
