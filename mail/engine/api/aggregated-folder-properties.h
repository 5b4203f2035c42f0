#pragma once
// Folder properties that mirror one or more children: a folder with a local copy and a server view
// shows the user one object that follows both. Every child writes into the same values, so each
// shows what the child that changed last set. Whether the folder is local-only or virtual is the
// aggregate's own and never follows a child.
#include <map>
#include <memory>

#include "mail/engine/api/folder-properties.h"

namespace Mirel {

class AggregatedFolderProperties : public FolderProperties {
 public:
  // Totals 0, the three tri-states unknown, never-returns-id false.
  AggregatedFolderProperties(bool is_local_only, bool is_virtual);
  static std::shared_ptr<AggregatedFolderProperties> create(bool is_local_only, bool is_virtual);

  // Takes the child's values at once and follows every later change; adding a child again starts over.
  void add(const std::shared_ptr<FolderProperties>& child);
  // True when the child was being mirrored.
  bool remove(const std::shared_ptr<FolderProperties>& child);

 private:
  struct Child {
    std::weak_ptr<FolderProperties> child;
    // Dropped with the map entry; a child that dies first takes its signals, and so the bindings, along.
    ObjectUtils::BindingList bindings;
  };
  std::map<const FolderProperties*, Child> children_;
};

}  // namespace Mirel
