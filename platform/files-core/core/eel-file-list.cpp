/*
 * Turns raw drop data into checked values: a URI list into locations, a proposed name into a child
 * of one folder, and a URL with its title into a desktop entry. The three functions share no state
 * and do not call each other. Input they cannot use shows in the result, as a skipped line, a null
 * pointer or nullopt.
 */
#include "platform/files-core/core/eel-file-list.h"

#include <glib.h>

#include <memory>

namespace Eel {

std::vector<Glib::RefPtr<Gio::File>> g_file_list_new_from_string(const std::string& text) {
  std::vector<Glib::RefPtr<Gio::File>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Without a final newline pos becomes size() + 1, which ends the loop.
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
      line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The scheme check reads a C string and would see only the part before a NUL.
    if (line.find('\0') != std::string::npos) continue;
    gchar* scheme = g_uri_parse_scheme(line.c_str());
    if (!scheme) continue;
    g_free(scheme);
    out.push_back(Gio::File::create_for_uri(line));
  }
  return out;
}

}  // namespace Eel

namespace Vindle::DropData {

Glib::RefPtr<Gio::File> resolve_direct_save_name(const Glib::RefPtr<Gio::File>& folder,
                                                 const std::string& name) {
  if (!folder || name.empty() || name.size() > 255) return {};
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
  if (name == "." || name == "..") return {};
  auto child = folder->get_child(name);
  // Whatever the name, the result must be a direct child of the folder.
  auto parent = child->get_parent();
  if (!parent || !parent->equal(folder)) return {};
  return child;
}

std::optional<WebLink> parse_netscape_url(const std::string& data) {
  // A single NUL is accepted as the last byte only: "u\0" passes, "u\0x" does not.
  if (data.find('\0') != std::string::npos && data.find('\0') + 1 != data.size()) return std::nullopt;
  std::string text = data.substr(0, data.find('\0'));
  auto nl = text.find('\n');
  WebLink link;
  link.url = text.substr(0, nl);
  if (nl != std::string::npos) link.title = text.substr(nl + 1);
  for (std::string* s : {&link.url, &link.title}) {
    while (!s->empty() && (s->back() == '\r' || s->back() == '\n' || s->back() == ' ')) s->pop_back();
    // What follows a line break inside either part is cut off, so a title "T\nmore" becomes "T".
    auto extra = s->find_first_of("\r\n");
    if (extra != std::string::npos) s->erase(extra);
  }
  gchar* scheme = g_uri_parse_scheme(link.url.c_str());
  if (!scheme || link.url.find_first_of(" \t") != std::string::npos) {
    g_free(scheme);
    return std::nullopt;
  }
  g_free(scheme);
  if (!g_utf8_validate(link.title.c_str(), -1, nullptr)) link.title.clear();
  std::string base = link.title;
  if (base.empty()) {
    // The URL's last non-empty segment, or its host.
    std::string u = link.url;
    while (!u.empty() && u.back() == '/') u.pop_back();
    auto slash = u.rfind('/');
    base = slash == std::string::npos ? u : u.substr(slash + 1);
  }
  for (char& c : base)
    if (c == '/') c = '-';
  if (base.empty() || base == "." || base == "..") base = "Link";
  // The cut counts bytes and may split a character. If one fills bytes 200 and 201, the loop below
  // drops its first half and leaves 199 bytes.
  if (base.size() > 200) base.resize(200);
  while (!g_utf8_validate(base.c_str(), -1, nullptr)) base.pop_back();
  if (link.title.empty()) link.title = base;
  link.file_name = base + ".desktop";

  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> key(g_key_file_new(), &g_key_file_free);
  g_key_file_set_string(key.get(), "Desktop Entry", "Type", "Link");
  g_key_file_set_string(key.get(), "Desktop Entry", "Name", link.title.c_str());
  g_key_file_set_string(key.get(), "Desktop Entry", "URL", link.url.c_str());
  g_key_file_set_string(key.get(), "Desktop Entry", "Icon", "text-html");
  gchar* contents = g_key_file_to_data(key.get(), nullptr, nullptr);
  link.contents = contents;
  g_free(contents);
  return link;
}

}  // namespace Vindle::DropData
