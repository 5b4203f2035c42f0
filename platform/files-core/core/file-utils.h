#pragma once
// Path and URI helpers for what users type and what locations look like: sanitizing, splitting off
// the scheme, escaping, parents, network shares, and the part of a name a rename replaces.
#include <giomm/file.h>

#include <string>
#include <utility>

namespace Zilm::FileUtils {

// A typed path made usable: blanks around it dropped, "~" expanded, runs of "/" collapsed, "." and
// ".." segments resolved (never above the root), a trailing "/" dropped except at the root; a URI
// keeps its scheme. Empty when nothing usable is left.
std::string sanitize_path(const std::string& path);

// The location of a typed path or URI, sanitized first; null when the path is unusable.
Glib::RefPtr<Gio::File> get_file_for_path(const std::string& path);

// "smb://host/share" → {"smb://", "host/share"}; "file:///a" → {"file://", "/a"}; "/a" → {"", "/a"}.
std::pair<std::string, std::string> split_protocol_from_path(const std::string& path);

// `path` escaped for use as the path of a URI: "/" kept, every other reserved character and every
// non-ASCII byte percent-encoded.
std::string escape_uri(const std::string& path);

// The parent of a path or URI: "/a/b" → "/a", "/a" → "/", "/" → "/", "smb://h/s/d" → "smb://h/s",
// "smb://h" → "smb://".
std::string get_parent_path_from_path(const std::string& path);

// The share a network URI lies on: "smb://host/share/dir/f" → "smb://host/share". A URI without a
// share (or of a scheme without shares) comes back unchanged.
std::string get_smb_share_from_uri(const std::string& uri);

// The characters [start, end) of `name` that a rename preselects: the name without its extension
// ("a.tar.gz" → the "a"), the whole name for folders, dot files (".bashrc") and names without one.
// Offsets count characters, not bytes.
std::pair<int, int> get_rename_region(const std::string& name, bool is_folder);

// True the first time in the process that the desktop's activity log could not be reached: worth one
// warning, not one for every folder and search while no such service runs. Any thread.
bool first_activity_log_failure();

}  // namespace Zilm::FileUtils
