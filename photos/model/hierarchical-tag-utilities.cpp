/*
 * Splits, joins and converts tag paths as plain text, without looking at the library. Most of the
 * work rests on enumerate_path_components: base names, ancestor paths and the test for a one-level
 * path are all derived from its list. The import function combines those pieces into an index.
 */
#include "hierarchical-tag-utilities.h"

#include <algorithm>

#include "hierarchical-tag-index.h"

namespace HierarchicalTagUtilities {

std::string flat_to_hierarchical(const std::string& name) {
  return name.rfind('/', 0) == 0 ? name : "/" + name;
}

std::string hierarchical_to_flat(const std::string& path) {
  if (path.rfind('/', 0) != 0) return path;
  // A deeper path has no flat form; callers check first, and a slip keeps the name as it is.
  if (enumerate_path_components(path).size() > 1) return path;
  return path.substr(1);
}

std::vector<std::string> enumerate_path_components(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  // The last piece ends at path.size(), which sets start one past it and ends the loop; empty
  // pieces fail end > start, so doubled or trailing slashes add nothing.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::vector<std::string> enumerate_parent_paths(const std::string& path) {
  const std::string full = flat_to_hierarchical(path);
  std::vector<std::string> parents;
  std::string built;
  for (const std::string& component : enumerate_path_components(full)) {
    built += "/" + component;
    // The full path is not its own parent. The comparison is by text, so '/A/' still yields '/A',
    // which differs from it by the slash.
    if (built != full) parents.push_back(built);
  }
  return parents;
}

std::string get_basename(const std::string& path) {
  std::vector<std::string> components = enumerate_path_components(path);
  return components.empty() ? path : components.back();
}

std::optional<std::string> canonicalize(const std::string& tag, const std::string& foreign_separator) {
  std::string result;
  if (foreign_separator.empty()) {
    result = tag;
  } else {
    size_t start = 0;
    // For 'A::B::C' with '::' the matches at 1 and 4 append 'A/' and 'B/'; the tail 'C' follows
    // after the loop.
    for (size_t found; (found = tag.find(foreign_separator, start)) != std::string::npos;
         start = found + foreign_separator.size())
      result.append(tag, start, found - start).append("/");
    result.append(tag, start, std::string::npos);
  }
  if (result.empty() || result[0] != '/') result.insert(0, "/");
  if (std::all_of(result.begin(), result.end(), [](char c) { return c == '/'; })) return std::nullopt;
  return result;
}

std::string make_flat_tag_safe(const std::string& tag) {
  std::string safe = tag;
  std::replace(safe.begin(), safe.end(), '/', '-');
  return safe;
}

HierarchicalTagIndex process_hierarchical_import_keywords(const std::vector<std::string>& keywords) {
  HierarchicalTagIndex index;
  for (const std::string& keyword : keywords) {
    std::vector<std::string> parents = enumerate_parent_paths(keyword);
    std::vector<std::string> components = enumerate_path_components(keyword);
    if (components.empty()) continue;
    // parents[i] ends in components[i], so '/A/B' records '/A' under 'A' here and then itself
    // under 'B' below.
    for (size_t i = 0; i < parents.size() && i < components.size(); ++i) index.add_path(components[i], parents[i]);
    index.add_path(components.back(), keyword);
  }
  return index;
}

}  // namespace HierarchicalTagUtilities
