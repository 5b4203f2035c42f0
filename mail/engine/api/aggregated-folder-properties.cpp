#include "mail/engine/api/aggregated-folder-properties.h"

#include "common/log.h"

namespace Mirel {

AggregatedFolderProperties::AggregatedFolderProperties(bool is_local_only, bool is_virtual) {
  apply(0, 0, Trillian::UNKNOWN, Trillian::UNKNOWN, Trillian::UNKNOWN, is_local_only, is_virtual, false);
}

std::shared_ptr<AggregatedFolderProperties> AggregatedFolderProperties::create(bool is_local_only,
                                                                               bool is_virtual) {
  return std::make_shared<AggregatedFolderProperties>(is_local_only, is_virtual);
}

void AggregatedFolderProperties::add(const std::shared_ptr<FolderProperties>& child) {
  if (!child) return;
  // The properties every kind of folder properties declares, so never none.
  auto bindings = ObjectUtils::mirror_properties(*child, *this, ObjectUtils::BindingFlags::SYNC_CREATE);
  if (!bindings) HLOG_FATAL("assertion failed: (bindings != null)");
  children_[child.get()] = Child{child, std::move(*bindings)};
}

bool AggregatedFolderProperties::remove(const std::shared_ptr<FolderProperties>& child) {
  if (!child) return false;
  auto it = children_.find(child.get());
  // An entry left by a child that died at this address is not this child's.
  if (it == children_.end() || it->second.child.lock() != child) return false;
  ObjectUtils::unmirror_properties(it->second.bindings);
  children_.erase(it);
  return true;
}

}  // namespace Mirel
