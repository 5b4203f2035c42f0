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
  bool is_tag_in_index(const std::string& name) const { return paths_by_name_.count(name) > 0; }
  bool is_path_known(const std::string& path) const { return paths_.count(path) > 0; }

  // The first recorded path whose last component is the name; the name itself when it is not in the
  // index or none of its paths ends in it (a flat 'B/C' ends in 'C', not in 'B/C').
  std::string get_path_for_name(const std::string& name) const;
  std::vector<std::string> get_paths_for_names_array(const std::vector<std::string>& names) const;

  // Every path under each of its components, a flat name under itself.
  static HierarchicalTagIndex from_paths(const std::vector<std::string>& paths);
  // The index of every tag name of the library; a new one on each call. Defined by the tag unit, so
  // only code that links the tags calls it.
  static HierarchicalTagIndex get_global_index();

 private:
  std::map<std::string, std::vector<std::string>> paths_by_name_;
  std::set<std::string> paths_;
};
