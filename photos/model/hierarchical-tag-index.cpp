#include "hierarchical-tag-index.h"

void HierarchicalTagIndex::add_path(const std::string& name, const std::string& path) {
  paths_by_name_[name].push_back(path);
  paths_.insert(path);
}

std::vector<std::string> HierarchicalTagIndex::get_all_tags() const {
  std::vector<std::string> names;
  names.reserve(paths_by_name_.size());
  for (const auto& entry : paths_by_name_) names.push_back(entry.first);
  return names;
}
