#pragma once
// The one global collection of tags. Attached to the library photos and the videos (backlink name
// "tag"), it finds tags by name (a top-level name in either of its forms) and by row id, and keeps,
// for every medium, the tags that carry it. A top-level tag whose last descendant goes returns to
// its flat form here.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "photos/core/container-source-collection.h"
#include "photos/db/row-id.h"
#include "photos/tags/tag.h"

class TagSourceCollection : public ContainerSourceCollection {
 public:
  // Attached to the registry's photos and then its videos.
  TagSourceCollection();
  static std::shared_ptr<TagSourceCollection> create();

  // With `either_form` a top-level name finds its tag in the flat or the path form.
  std::shared_ptr<Tag> fetch_by_name(const std::string& name, bool either_form) const;
  bool exists(const std::string& name, bool either_form) const { return fetch_by_name(name, either_form) != nullptr; }
  std::shared_ptr<Tag> fetch(TagID tag_id) const;
  std::vector<std::string> get_all_names() const;
  // In attachment order; none when no tag carries the medium.
  std::optional<Tag::TagList> fetch_for_source(const DataSource& source) const;
  // In name order.
  std::optional<Tag::TagList> fetch_sorted_for_source(const DataSource& source) const;
  // Whether any tag holds the source.
  bool has_tags(const DataSource& source) const { return source_map_.count(&source) > 0; }
  std::shared_ptr<Tag> restore_tag_from_holding_tank(const std::string& name);

  bool holds_type_of_source(const DataSource& source) const override;
  std::optional<DataSourceList> get_containers_holding_source(const DataSource& source) const override;
  std::shared_ptr<DataSource> convert_backlink_to_container(const SourceBacklink& backlink) const override;
  void notify_container_contents_added(ContainerSource& container, const DataSourceList& added,
                                       bool relinked) override;
  void notify_container_contents_removed(ContainerSource& container, const DataSourceList& removed,
                                         bool unlinked) override;

  static int64_t get_tag_key(const DataSource& source);

 protected:
  void notify_items_added(const DataObjectList& added) override;
  void notify_items_removed(const DataObjectList& removed) override;
  void notify_items_altered(const AlterationMap& items) override;
  // An empty tag is a tag like any other.
  bool keeps_held_without_links(const DataSource&) const override { return true; }

 private:
  std::unordered_map<std::string, std::shared_ptr<Tag>> name_map_;
  // Keyed by the medium's address: a medium has an entry only while a tag carries it, and a destroyed
  // medium is detached from every tag before it goes.
  std::unordered_map<const DataSource*, Tag::TagList> source_map_;
};
