/*
 * Settles which spelling of a top-level tag name is in use by asking the global tag collection,
 * and builds on that to flatten a root left without descendants. Without a global collection no
 * top-level name resolves and nothing is flattened.
 */
#include "photos/tags/tag-paths.h"

#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"

namespace HierarchicalTagUtilities {

std::optional<std::string> get_root_path_form(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  if (!enumerate_parent_paths(*path).empty()) return path;
  auto tags = Tag::global();
  if (!tags) return std::nullopt;
  if (tags->exists(*path, false)) return path;
  // Reached when the exact spelling is missing: with just "/Trips" stored, "Trips" yields
  // "/Trips".
  const std::string other = path->rfind('/', 0) == 0 ? hierarchical_to_flat(*path) : flat_to_hierarchical(*path);
  if (tags->exists(other, false)) return other;
  return std::nullopt;
}

void cleanup_root_path(const std::string& path) {
  if (!enumerate_parent_paths(path).empty()) return;
  auto root = get_root_path_form(path);
  auto tags = Tag::global();
  if (!root || !tags) return;
  auto tag = tags->fetch_by_name(*root, false);
  if (tag && tag->get_hierarchical_children().empty()) tag->flatten();
}

}  // namespace HierarchicalTagUtilities
