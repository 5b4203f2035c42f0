#include "hierarchical-tag-utilities.h"

#include <algorithm>

namespace HierarchicalTagUtilities {

std::vector<std::string> enumerate_path_components(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::optional<std::string> canonicalize(const std::string& tag, const std::string& foreign_separator) {
  std::string result;
  if (foreign_separator.empty()) {
    result = tag;
  } else {
    size_t start = 0;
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

}  // namespace HierarchicalTagUtilities
