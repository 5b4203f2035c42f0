#pragma once
// Path arithmetic of hierarchical tags. Inside the program a path begins with "/" and uses "/"
// between levels; a name without a leading "/" is a flat tag.
#include <optional>
#include <string>
#include <vector>

namespace HierarchicalTagUtilities {

// The components of the path form of `path`, in order, empty pieces dropped: "/A//B/" and "A/B"
// both give A, B. A name made of separators only has none.
std::vector<std::string> enumerate_path_components(const std::string& path);

// A keyword of another program as a path: every occurrence of the whole separator text becomes "/",
// and "/" is put in front when missing; none when only "/" characters are left.
std::optional<std::string> canonicalize(const std::string& tag, const std::string& foreign_separator);

// Every "/" replaced by "-", so a plain keyword can never be taken for a path.
std::string make_flat_tag_safe(const std::string& tag);

}  // namespace HierarchicalTagUtilities
