/*
 * Keeps a hash map from row key to source beside the base classes' own records, for a collection
 * and for its holding tank. The key is computed again on removal, so the key function must give
 * the same answer for a source as long as it is in the map. Both classes update the map before
 * chaining up.
 */
#include "photos/core/database-source-collection.h"

#include "photos/core/detail/check.h"
#include "photos/core/detail/reserve.h"

DatabaseSourceCollection::DatabaseSourceCollection(std::string name, SourceKeyFunction key_function)
    : SourceCollection(std::move(name)), key_function_(std::move(key_function)) {
  CORE_ASSERT(key_function_ != nullptr);
}

std::shared_ptr<DataSource> DatabaseSourceCollection::fetch_by_key(int64_t key) const {
  auto it = map_.find(key);
  return it != map_.end() ? it->second : nullptr;
}

void DatabaseSourceCollection::notify_items_added(const DataObjectList& added) {
  PhotosCoreDetail::reserve_more(map_, added.size());
  for (const auto& object : added) {
    auto source = std::static_pointer_cast<DataSource>(object);
    int64_t key = key_function_(*source);
    // Keys are unique among members: adding a second source with key 7 while the first is present
    // ends the process.
    CORE_ASSERT(!map_.count(key));
    map_.emplace(key, std::move(source));
  }
  SourceCollection::notify_items_added(added);
}

void DatabaseSourceCollection::notify_items_removed(const DataObjectList& removed) {
  for (const auto& object : removed) {
    bool is_removed = map_.erase(key_function_(static_cast<const DataSource&>(*object))) > 0;
    // Fails when a member's key changed after it was added, since the old entry is then not found.
    CORE_ASSERT(is_removed);
  }
  SourceCollection::notify_items_removed(removed);
}

std::shared_ptr<DatabaseSourceHoldingTank> DatabaseSourceHoldingTank::create(SourceCollection& sources,
                                                                             KeepCheck check_to_keep,
                                                                             SourceKeyFunction key_function) {
  // The constructor is protected, so make_shared could not reach it.
  return std::shared_ptr<DatabaseSourceHoldingTank>(
      new DatabaseSourceHoldingTank(sources, std::move(check_to_keep), std::move(key_function)));
}

DatabaseSourceHoldingTank::DatabaseSourceHoldingTank(SourceCollection& sources, KeepCheck check_to_keep,
                                                     SourceKeyFunction key_function)
    : SourceHoldingTank(sources, std::move(check_to_keep)), key_function_(std::move(key_function)) {
  CORE_ASSERT(key_function_ != nullptr);
}

std::shared_ptr<DataSource> DatabaseSourceHoldingTank::get_by_id(int64_t key) const {
  auto it = map_.find(key);
  return it != map_.end() ? it->second : nullptr;
}

void DatabaseSourceHoldingTank::notify_contents_altered(const DataSourceList* added,
                                                        const DataSourceList* removed) {
  // Either list may be null. Additions come first, so a key in both lists ends up absent. Unlike
  // the collection, a repeated key replaces the entry and an unknown one is ignored on removal.
  if (added)
    for (const auto& source : *added) map_[key_function_(*source)] = source;
  if (removed)
    for (const auto& source : *removed) map_.erase(key_function_(*source));
  SourceHoldingTank::notify_contents_altered(added, removed);
}
