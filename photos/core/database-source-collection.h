#pragma once
// Source collections whose items are rows of the library database, with a lookup from the row's key
// to the member. The map is updated inside the notify operations, so a listener of "items-added" or
// "items-removed" already sees the new state. The holding-tank kind does the same for held sources
// (a trashed or offline photo stays findable by its key).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "photos/core/source-collection.h"
#include "photos/core/source-holding-tank.h"

using SourceKeyFunction = std::function<int64_t(const DataSource&)>;

class DatabaseSourceCollection : public SourceCollection {
 public:
  std::shared_ptr<DataSource> fetch_by_key(int64_t key) const;

 protected:
  DatabaseSourceCollection(std::string name, SourceKeyFunction key_function);

  void notify_items_added(const DataObjectList& added) override;
  void notify_items_removed(const DataObjectList& removed) override;

 private:
  SourceKeyFunction key_function_;
  std::unordered_map<int64_t, std::shared_ptr<DataSource>> map_;
};

class DatabaseSourceHoldingTank : public SourceHoldingTank {
 public:
  static std::shared_ptr<DatabaseSourceHoldingTank> create(SourceCollection& sources, KeepCheck check_to_keep,
                                                           SourceKeyFunction key_function);

  std::shared_ptr<DataSource> get_by_id(int64_t key) const;

 protected:
  DatabaseSourceHoldingTank(SourceCollection& sources, KeepCheck check_to_keep,
                            SourceKeyFunction key_function);

  void notify_contents_altered(const DataSourceList* added, const DataSourceList* removed) override;

 private:
  SourceKeyFunction key_function_;
  std::unordered_map<int64_t, std::shared_ptr<DataSource>> map_;
};
