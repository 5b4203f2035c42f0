#pragma once
// Path arithmetic of hierarchical tags. Inside the program a path begins with "/" and uses "/"
// between levels; a name without a leading "/" is a flat tag. A name may still hold a "/" that is
// not a separator (a flat 'B/C' typed by a user) or consist of separators only ("/"): those are
// names like any other and never stop the program.
#include <optional>
#include <string>
#include <vector>

class HierarchicalTagIndex;

namespace HierarchicalTagUtilities {

inline constexpr const char* PATH_SEPARATOR_STRING = "/";

// "/" and the name, unless it already starts with "/".
std::string flat_to_hierarchical(const std::string& name);
// A name without a leading "/" unchanged; a one-component path without its "/". A deeper path has no
// flat form: it is answered unchanged.
std::string hierarchical_to_flat(const std::string& path);

// The components of the path form of `path`, in order, empty pieces dropped: "/A//B/" and "A/B"
// both give A, B. A name made of separators only has none.
std::vector<std::string> enumerate_path_components(const std::string& path);
// The ancestor paths of the path form, top first, each with single separators: '/A/B/C' gives '/A',
// '/A/B'; '/A/' gives '/A'.
std::vector<std::string> enumerate_parent_paths(const std::string& path);
// The last component; a name without components ("/") is its own base name.
std::string get_basename(const std::string& path);

// A keyword of another program as a path: every occurrence of the whole separator text becomes "/",
// and "/" is put in front when missing; none when only "/" characters are left.
std::optional<std::string> canonicalize(const std::string& tag, const std::string& foreign_separator);

// Every "/" replaced by "-", so a plain keyword can never be taken for a path.
std::string make_flat_tag_safe(const std::string& tag);

// An index of imported hierarchical keywords (paths): each parent path under its own last component,
// each keyword under its base name.
HierarchicalTagIndex process_hierarchical_import_keywords(const std::vector<std::string>& keywords);

}  // namespace HierarchicalTagUtilities
