#pragma once
// The path arithmetic that needs the library's tags: which form a top-level name exists in, and the
// return of a childless root to its flat form after a tag moved.
#include <optional>
#include <string>

namespace HierarchicalTagUtilities {

// A path below the top unchanged; a top-level name in the form a tag has it (its own, else the other
// form); none when no tag has either.
std::optional<std::string> get_root_path_form(const std::optional<std::string>& path);
// Flattens the tag of a top-level name when it has no descendants; deeper paths are left alone.
void cleanup_root_path(const std::string& path);

}  // namespace HierarchicalTagUtilities
