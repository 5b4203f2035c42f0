/*
 * Keeps two tables over the tags: one from a tag's full name to the tag, one from a medium's
 * address to the tags that carry it. The lookups read these tables, and the notify hooks keep them
 * current: tags added, removed or altered change the name table, and container contents added or
 * removed change the media table. Each hook updates its table before it calls the base class. Tags
 * in the holding tank are in neither lookup by name nor by id, so restoring a tag and resolving a
 * backlink search the tank separately.
 */
#include "photos/tags/tag-source-collection.h"

#include <algorithm>

#include "common/log.h"
#include "photos/core/detail/check.h"
#include "photos/media/media-collection-registry.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/model/hierarchical-tag-utilities.h"

namespace {

std::shared_ptr<Tag> as_tag(const std::shared_ptr<DataObject>& object) { return std::dynamic_pointer_cast<Tag>(object); }

// True for "/Trips", false for "/Trips/Rome" (two components) and for "Trips" (no leading slash).
bool is_top_level_path(const std::string& name) {
  return name.rfind('/', 0) == 0 && HierarchicalTagUtilities::enumerate_path_components(name).size() == 1;
}

}  // namespace

TagSourceCollection::TagSourceCollection() : ContainerSourceCollection("tag", "TagSourceCollection", get_tag_key) {
  if (auto registry = MediaCollectionRegistry::get_instance()) {
    size_t media = 0;
    for (const char* type_name : {"thumb", "video"})
      if (auto collection = registry->get_collection(type_name)) {
        attach_collection(collection);
        media += static_cast<size_t>(collection->get_count());
      }
    // Any loaded medium may carry tags: the table is sized for them once, not rehashed as each large
    // tag loads (most of whose media are in it already).
    source_map_.reserve(media);
  }
}

std::shared_ptr<TagSourceCollection> TagSourceCollection::create() { return std::make_shared<TagSourceCollection>(); }

// The cast is unchecked, so the source must be a Tag.
int64_t TagSourceCollection::get_tag_key(const DataSource& source) {
  return static_cast<const Tag&>(source).get_tag_id().id;
}

bool TagSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const Tag*>(&source) != nullptr;
}

std::shared_ptr<Tag> TagSourceCollection::fetch_by_name(const std::string& name, bool either_form) const {
  auto lookup = [this](const std::string& key) -> std::shared_ptr<Tag> {
    auto found = name_map_.find(key);
    return found == name_map_.end() ? nullptr : found->second;
  };
  // The other spelling is tried before the given one: "Trips" looks for "/Trips" first, and
  // "/Trips" for "Trips". A deeper path such as "/Trips/Rome" has no flat form and is looked up as
  // it stands.
  if (either_form) {
    if (name.rfind('/', 0) != 0) {
      if (auto tag = lookup("/" + name)) return tag;
    } else if (is_top_level_path(name)) {
      if (auto tag = lookup(name.substr(1))) return tag;
    }
  }
  return lookup(name);
}

std::shared_ptr<Tag> TagSourceCollection::fetch(TagID tag_id) const { return std::dynamic_pointer_cast<Tag>(fetch_by_key(tag_id.id)); }

std::vector<std::string> TagSourceCollection::get_all_names() const {
  std::vector<std::string> names;
  names.reserve(name_map_.size());
  for (const auto& entry : name_map_) names.push_back(entry.first);
  return names;
}

// Returns a copy, so a caller may reorder it without touching the table. An entry is dropped with
// its last tag, so a list that is returned is never empty.
std::optional<Tag::TagList> TagSourceCollection::fetch_for_source(const DataSource& source) const {
  auto found = source_map_.find(&source);
  if (found == source_map_.end()) return std::nullopt;
  return found->second;
}

std::optional<Tag::TagList> TagSourceCollection::fetch_sorted_for_source(const DataSource& source) const {
  auto tags = fetch_for_source(source);
  // Sorted on each call: a rename changes a tag's place, and renames do not reach this table.
  if (tags)
    std::sort(tags->begin(), tags->end(), [](const auto& a, const auto& b) { return Tag::compare_names(*a, *b) < 0; });
  return tags;
}

std::shared_ptr<Tag> TagSourceCollection::restore_tag_from_holding_tank(const std::string& name) {
  for (const auto& held : get_holding_tank()) {
    auto tag = std::dynamic_pointer_cast<Tag>(held);
    if (tag && tag->get_path() == name) {
      // Relinking takes the tag out of the tank being walked, so the loop must not go on after it;
      // the return sees to that.
      CORE_ASSERT(relink_from_holding_tank(tag));
      return tag;
    }
  }
  return nullptr;
}

std::optional<DataSourceList> TagSourceCollection::get_containers_holding_source(const DataSource& source) const {
  auto tags = fetch_for_source(source);
  if (!tags) return std::nullopt;
  return DataSourceList(tags->begin(), tags->end());
}

std::shared_ptr<DataSource> TagSourceCollection::convert_backlink_to_container(const SourceBacklink& backlink) const {
  const int64_t id = backlink.get_instance_id();
  std::shared_ptr<Tag> tag = fetch(TagID(id));
  // A backlink can name a tag that is not live at the moment; its row id is then matched against
  // the held tags.
  if (!tag) {
    for (const auto& held : get_holding_tank()) {
      auto candidate = std::dynamic_pointer_cast<Tag>(held);
      if (candidate && candidate->get_tag_id().id == id) {
        tag = candidate;
        break;
      }
    }
  }
  // For "/Trips/Rome" the tank is searched for a root held as "Trips", which is promoted to
  // "/Trips". A flat root would not be found as the parent of the path.
  if (tag && !tag->is_flat()) {
    std::vector<std::string> parents = HierarchicalTagUtilities::enumerate_parent_paths(tag->get_path());
    if (!parents.empty()) {
      // The root must take the path form its descendant needs.
      const std::string root = HierarchicalTagUtilities::hierarchical_to_flat(parents.front());
      for (const auto& held : get_holding_tank()) {
        auto candidate = std::dynamic_pointer_cast<Tag>(held);
        if (candidate && candidate->get_path() == root) candidate->promote();
      }
    }
  }
  return tag;
}

void TagSourceCollection::notify_items_added(const DataObjectList& added) {
  // Names are keyed exactly as stored and must be unique: a second tag with the same path fails
  // the assertion.
  for (const auto& object : added) {
    auto tag = as_tag(object);
    CORE_ASSERT(tag != nullptr);
    CORE_ASSERT_MSG(name_map_.emplace(tag->get_path(), tag).second, "assertion failed: (!name_map.has_key (tag.get_path ()))");
  }
  ContainerSourceCollection::notify_items_added(added);
}

void TagSourceCollection::notify_items_removed(const DataObjectList& removed) {
  for (const auto& object : removed) {
    auto tag = as_tag(object);
    CORE_ASSERT(tag != nullptr);
    auto found = std::find_if(name_map_.begin(), name_map_.end(), [&](const auto& entry) { return entry.second == tag; });
    CORE_ASSERT(found != name_map_.end());
    name_map_.erase(found);
  }
  // A second pass, because a parent's descendants are read from the name table: all removed names
  // must be gone before it is asked. When "/Trips/Rome" was the last one below "/Trips", the root
  // becomes "Trips". A parent that has a parent itself keeps its path, and one removed in the same
  // batch is no longer found.
  for (const auto& object : removed) {
    auto tag = as_tag(object);
    auto parent = tag->get_hierarchical_parent();
    if (parent && !parent->get_hierarchical_parent() && parent->get_hierarchical_children().empty()) parent->flatten();
  }
  ContainerSourceCollection::notify_items_removed(removed);
}

void TagSourceCollection::notify_items_altered(const AlterationMap& items) {
  for (const auto& [object, alteration] : items) {
    auto tag = as_tag(object);
    if (!tag) continue;
    // The tag already bears its new path here, so its old entry can be found only by the pointer,
    // at the cost of a scan. An alteration that left the name alone changes nothing.
    auto found = std::find_if(name_map_.begin(), name_map_.end(), [&](const auto& entry) { return entry.second == tag; });
    CORE_ASSERT(found != name_map_.end());
    if (found->first == tag->get_path()) continue;
    name_map_.erase(found);
    name_map_[tag->get_path()] = tag;
  }
  ContainerSourceCollection::notify_items_altered(items);
}

void TagSourceCollection::notify_container_contents_added(ContainerSource& container, const DataSourceList& added,
                                                          bool relinked) {
  auto tag = std::static_pointer_cast<Tag>(dynamic_cast<Tag&>(container).shared_from_this());
  // Duplicates are not looked for: the caller passes only media that are new to the tag.
  // Tag::create reports its members before the tag joins the collection, so a tag can be listed
  // here before it has a name entry.
  for (const auto& media : added) {
    auto& tags = source_map_[media.get()];
    // Media mostly carry a few tags: one allocation for them instead of one for each of the first.
    if (tags.empty()) tags.reserve(4);
    tags.push_back(tag);
  }
  ContainerSourceCollection::notify_container_contents_added(container, added, relinked);
}

void TagSourceCollection::notify_container_contents_removed(ContainerSource& container, const DataSourceList& removed,
                                                            bool unlinked) {
  auto* tag = &dynamic_cast<Tag&>(container);
  for (const auto& media : removed) {
    auto found = source_map_.find(media.get());
    CORE_ASSERT(found != source_map_.end());
    auto& list = found->second;
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == tag; });
    CORE_ASSERT(at != list.end());
    list.erase(at);
    // has_tags tests only for the presence of an entry, so an emptied list must not stay behind.
    if (list.empty()) source_map_.erase(found);
  }
  ContainerSourceCollection::notify_container_contents_removed(container, removed, unlinked);
}

// The library's tag names, each under every one of its components.
HierarchicalTagIndex HierarchicalTagIndex::get_global_index() {
  auto tags = Tag::global();
  if (!tags) return {};
  std::vector<std::string> names = tags->get_all_names();
  // The names come out of a hash table in no fixed order; sorting makes the index the same for the
  // same names.
  std::sort(names.begin(), names.end());
  return from_paths(names);
}
