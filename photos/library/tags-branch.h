#pragma once
// The Tags section of the sidebar: the library's tags as a tree under a "Tags" header, each tag
// under its parent. From here the user creates top-level tags (the header's menu), renames and
// deletes tags, drags a tag onto another to make it that tag's child or onto the header to make it
// top-level, and drops photos and videos onto a tag to tag them. Each entry opens the tag's page.
#include <gtkmm/actiongroup.h>
#include <gtkmm/uimanager.h>

#include <unordered_map>

#include "common/connections.h"
#include "photos/sidebar/sidebar-branch.h"
#include "photos/tags/tag.h"

// What a dragged tag carries: the bytes of its path.
inline constexpr const char* TAG_PATH_MIME_TYPE = "lumbra/tag-path";

class TagsGrouping : public SidebarGrouping,
                     public SidebarInternalDropTargetEntry,
                     public SidebarInternalDragSourceEntry,
                     public SidebarContextable {
 public:
  TagsGrouping();

  // Media dropped on the header are taken and change nothing.
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>&) override { return true; }
  // A dragged tag below the top moves to the top.
  bool internal_drop_received_arbitrary(const Gtk::SelectionData& data) override;
  void prepare_selection_data(Gtk::SelectionData&) override {}
  Gtk::Menu* get_sidebar_context_menu(GdkEventButton* event) override;
  void on_new_tag();

 private:
  Glib::RefPtr<Gtk::UIManager> ui_;
  Gtk::Menu* menu_ = nullptr;
};

class TagsSidebarEntry : public SidebarSimplePageEntry,
                         public SidebarRenameableEntry,
                         public SidebarDestroyableEntry,
                         public SidebarInternalDropTargetEntry,
                         public SidebarExpandableEntry,
                         public SidebarInternalDragSourceEntry {
 public:
  explicit TagsSidebarEntry(std::shared_ptr<Tag> tag);

  const std::shared_ptr<Tag>& for_tag() const { return tag_; }

  std::string get_sidebar_name() override { return tag_->get_user_visible_name(); }
  SidebarIcon get_sidebar_icon() override { return icon(); }
  SidebarIcon get_sidebar_open_icon() override { return icon(); }
  SidebarIcon get_sidebar_closed_icon() override { return icon(); }
  bool expand_on_select() override { return false; }

  // The name typed, without any "/"; nothing for an empty or unchanged name.
  void rename(const std::string& new_name) override;
  // After confirmation when the tag holds photos.
  void destroy_source() override;
  // Tags the dropped media.
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override;
  // A dragged tag becomes this tag's child, unless it is this tag, one of its ancestors or already
  // its child.
  bool internal_drop_received_arbitrary(const Gtk::SelectionData& data) override;
  void prepare_selection_data(Gtk::SelectionData& data) override;

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  static SidebarIcon icon();

  std::shared_ptr<Tag> tag_;
};

class TagsBranch : public SidebarBranch {
 public:
  // Filled from the global tag collection, which it follows from then on.
  TagsBranch();
  ~TagsBranch() override;

  std::shared_ptr<TagsSidebarEntry> get_entry_for_tag(const Tag& tag) const;

 private:
  void on_tags_added_removed(const DataObjectList* added, const DataObjectList* removed);
  void on_tags_altered(const AlterationMap& altered);
  // The tag's entry, grafted under its parent's; missing ancestors get theirs first.
  void add_tag(const std::shared_ptr<Tag>& tag);

  std::unordered_map<const Tag*, std::shared_ptr<TagsSidebarEntry>> entry_map_;
  Halcyra::Connections connections_;
};

// A header's menu: the UI file loaded into the header's manager, whose failure ends the program.
Gtk::Menu* load_sidebar_context_menu(const Glib::RefPtr<Gtk::UIManager>& ui, const std::string& file,
                                     const std::string& path);

// The tag whose path the data of a dragged tag carries; null for other data or a path no tag has.
std::shared_ptr<Tag> dragged_tag(const Gtk::SelectionData& data);
