/*
 * Keeps paths under the names they were recorded for, plus a set of the distinct paths, so a bare
 * tag name can be turned back into a full path that ends in it.
 */
#include "hierarchical-tag-index.h"

#include "hierarchical-tag-utilities.h"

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

std::string HierarchicalTagIndex::get_path_for_name(const std::string& name) const {
  auto found = paths_by_name_.find(name);
  if (found == paths_by_name_.end()) return name;
  // A name is also listed under paths that merely pass through it: from '/Animals/Dogs' alone,
  // 'Animals' finds that path, but its base name is 'Dogs', so the answer is the plain 'Animals'.
  for (const std::string& path : found->second)
    if (HierarchicalTagUtilities::get_basename(path) == name) return path;
  return name;
}

std::vector<std::string> HierarchicalTagIndex::get_paths_for_names_array(
    const std::vector<std::string>& names) const {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(get_path_for_name(name));
  return paths;
}

HierarchicalTagIndex HierarchicalTagIndex::from_paths(const std::vector<std::string>& paths) {
  HierarchicalTagIndex index;
  for (const std::string& path : paths) {
    if (path.rfind('/', 0) == 0) {
      // '/' has no components, so it leaves no entry.
      for (const std::string& component : HierarchicalTagUtilities::enumerate_path_components(path))
        index.add_path(component, path);
    } else {
      index.add_path(path, path);
    }
  }
  return index;
}
