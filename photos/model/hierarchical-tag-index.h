#pragma once
// Tag names (path components) and the paths they were recorded in. Built, read and dropped by one
// caller; never shared.
#include <map>
#include <set>
#include <string>
#include <vector>

class HierarchicalTagIndex {
 public:
  // Appends the path to the name's list (the same path may be listed twice) and to the set of paths.
  void add_path(const std::string& name, const std::string& path);

  // Every recorded path in ascending byte order, so a parent path comes before the paths below it.
  const std::set<std::string>& get_all_paths() const { return paths_; }
  // The recorded names; callers must not rely on their order.
  std::vector<std::string> get_all_tags() const;

 private:
  std::map<std::string, std::vector<std::string>> paths_by_name_;
  std::set<std::string> paths_;
};
