/*
 * Cleans and takes apart paths and URIs as text. scheme_end finds where a scheme stops and
 * normalize_segments tidies what follows; sanitizing and finding a parent are built on these two.
 * Since ".." is resolved in the text alone, symbolic links are not taken into account. The one
 * piece of state is the process-wide flag in first_activity_log_failure.
 */
#include "platform/files-core/core/file-utils.h"

#include <glib.h>

#include <array>
#include <atomic>
#include <vector>

namespace Zilm::FileUtils {
namespace {

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Position just past "scheme://", or 0 when `path` has no scheme.
size_t scheme_end(const std::string& path) {
  auto colon = path.find("://");
  if (colon == std::string::npos || colon == 0) return 0;
  // RFC 3986: a scheme is a letter followed by letters, digits, "+", "-" or ".".
  if (!g_ascii_isalpha(path[0])) return 0;
  for (size_t i = 1; i < colon; ++i) {
    char c = path[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return colon + 3;
}

// Collapses "//", resolves "." and "..", and drops a trailing "/" of a path part.
std::string normalize_segments(const std::string& rest, bool absolute) {
  std::vector<std::string> kept;
  size_t i = 0;
  // The "<=" admits a last, empty segment after a trailing "/" or in an empty string; it is
  // skipped like other empty ones.
  while (i <= rest.size()) {
    auto slash = rest.find('/', i);
    if (slash == std::string::npos) slash = rest.size();
    std::string seg = rest.substr(i, slash - i);
    // A relative path keeps the ".." it cannot resolve, an absolute one drops it: "a/../../b"
    // becomes "../b", while "/a/../../b" becomes "/b".
    if (seg == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(seg);
    } else if (!seg.empty() && seg != ".") {
      kept.push_back(seg);
    }
    i = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < kept.size(); ++k) {
    if (k) out += '/';
    out += kept[k];
  }
  return out;
}

}  // namespace

std::string sanitize_path(const std::string& input) {
  std::string path = trim(input);
  if (path.empty()) return {};
  // Only "~" and "~/..." mean the home folder; "~name" goes on as a relative path.
  if (path[0] == '~' && (path.size() == 1 || path[1] == '/'))
    path = std::string(g_get_home_dir()) + path.substr(1);
  size_t end = scheme_end(path);
  if (end) {
    std::string scheme = path.substr(0, end);
    std::string rest = path.substr(end);
    if (rest.empty()) return scheme;
    if (scheme == "file://") {
      if (rest[0] != '/') return {};  // "file://host/..." names no local file
      return scheme + normalize_segments(rest, true);
    }
    // After the scheme comes the host (absolute from there on); a leading "/" means none.
    bool leading = rest[0] == '/';
    std::string normalized = normalize_segments(rest, true);
    return scheme + (leading ? normalized : normalized.substr(1));
  }
  if (path[0] != '/') {
    // Relative paths are taken from the current folder, as a command line would.
    char* cwd = g_get_current_dir();
    path = std::string(cwd) + "/" + path;
    g_free(cwd);
  }
  return normalize_segments(path, true);
}

Glib::RefPtr<Gio::File> get_file_for_path(const std::string& path) {
  std::string clean = sanitize_path(path);
  if (clean.empty()) return {};
  // By now the text is an absolute path or a URI, and this call takes both.
  return Gio::File::create_for_commandline_arg(clean);
}

std::pair<std::string, std::string> split_protocol_from_path(const std::string& path) {
  size_t end = scheme_end(path);
  if (!end) return {"", path};
  return {path.substr(0, end), path.substr(end)};
}

std::string escape_uri(const std::string& path) {
  // A "%" is escaped too, so "a%20b" becomes "a%2520b". Pass text that is not escaped yet.
  char* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

std::string get_parent_path_from_path(const std::string& input) {
  auto [scheme, rest] = split_protocol_from_path(input);
  bool absolute = !rest.empty() && rest[0] == '/';
  // Normalized first so that "/a/b/" has the parent "/a", just like "/a/b". Otherwise the last "/"
  // would cut off nothing but an empty name.
  std::string clean = normalize_segments(rest, absolute);
  auto slash = clean.rfind('/');
  std::string parent;
  if (slash == std::string::npos)
    parent = "";
  else if (slash == 0)
    parent = "/";
  else
    parent = clean.substr(0, slash);
  if (scheme.empty() && parent.empty()) return absolute ? "/" : "";
  return scheme + parent;
}

std::string get_smb_share_from_uri(const std::string& uri) {
  auto [scheme, rest] = split_protocol_from_path(uri);
  if (scheme != "smb://") return uri;
  auto host_end = rest.find('/');
  if (host_end == std::string::npos) return uri;
  auto share_end = rest.find('/', host_end + 1);
  if (share_end == host_end + 1) return uri;  // "smb://host//": no share named
  // With no "/" after the share, the URI already ends at it and needs no cutting.
  if (share_end == std::string::npos) return uri;
  return scheme + rest.substr(0, share_end);
}

std::pair<int, int> get_rename_region(const std::string& name, bool is_folder) {
  const int length = static_cast<int>(g_utf8_strlen(name.c_str(), -1));
  if (is_folder) return {0, length};
  // Compound extensions that belong together, longest first.
  static constexpr std::array<const char*, 9> kCompound = {".tar.gz",  ".tar.bz2", ".tar.xz",
                                                           ".tar.zst", ".tar.lz",  ".tar.lzma",
                                                           ".tar.Z",   ".tar.sig", ".tar.gz.sig"};
  size_t cut = std::string::npos;
  for (const char* ext : kCompound) {
    std::string e(ext);
    // The strict ">" leaves at least one byte before the extension; a name that is no longer than
    // it falls through to the single-dot rule.
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      size_t at = name.size() - e.size();
      // The match that starts earliest wins, so the order of the array does not affect the result.
      if (cut == std::string::npos || at < cut) cut = at;
    }
  }
  if (cut == std::string::npos) {
    auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension; a trailing one ends no extension.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) cut = dot;
  }
  if (cut == std::string::npos || cut == 0) return {0, length};
  // cut is a byte offset, while the result counts characters: in "é.txt" the dot is at byte 2 and
  // the region ends at 1.
  return {0, static_cast<int>(g_utf8_strlen(name.c_str(), static_cast<gssize>(cut)))};
}

bool first_activity_log_failure() {
  // exchange sets the flag and returns its old value in one step, so of several threads calling at
  // once just one gets true.
  static std::atomic<bool> told{false};
  return !told.exchange(true);
}

}  // namespace Zilm::FileUtils
