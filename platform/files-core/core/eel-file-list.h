#pragma once
// What a drop carries, read safely: URI lists, direct-save names and web links come from another
// program and may be broken or hostile.
#include <giomm/file.h>

#include <optional>
#include <string>
#include <vector>

namespace Eel {

// The locations of a "text/uri-list" (RFC 2483): one URI per line, CRLF or LF, "#" lines are
// comments; lines that are no URI are skipped.
std::vector<Glib::RefPtr<Gio::File>> g_file_list_new_from_string(const std::string& text);

}  // namespace Eel

namespace Vindle::DropData {

// The location a direct-save drop may write to: `name` inside `folder`. Null for a name that could
// reach anywhere else or is no file name: empty, with "/" or NUL, "." or "..", or longer than 255
// bytes.
Glib::RefPtr<Gio::File> resolve_direct_save_name(const Glib::RefPtr<Gio::File>& folder,
                                                 const std::string& name);

// A web link of "_NETSCAPE_URL" data ("URL\nTitle"): the URL (which must have a scheme) and a file
// name made from the title (or from the URL), without path separators. nullopt when it is no link.
struct WebLink {
  std::string url;
  std::string title;
  std::string file_name;  // "<title>.desktop"
  std::string contents;   // the desktop entry of type Link
};
std::optional<WebLink> parse_netscape_url(const std::string& data);

}  // namespace Vindle::DropData
