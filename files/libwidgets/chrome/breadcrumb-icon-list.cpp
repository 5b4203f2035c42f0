/*
 * Builds the ordered rules that give path elements an icon and a label. The constructor lays down
 * the fixed rules; add_mounted_volumes appends one for each local mount behind them, and
 * truncate_to_length takes those off again when given the length noted before. Every rule goes
 * through add_icon, which loads its picture before storing it.
 */
#include "files/libwidgets/chrome/breadcrumb-icon-list.h"

#include <giomm/file.h>
#include <giomm/volumemonitor.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtkmm/icontheme.h>

#include "common/gio-volumes.h"

namespace Vindle::View::Chrome {

namespace {

constexpr int ICON_SIZE = 16;

// "/home/me" gives "/", "home", "me". The loop adds at least one part, even for an empty path, so
// parts[0] exists.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Replaces the empty part before the leading slash. The path has to be absolute: the first part
  // of a relative one would be lost.
  parts[0] = "/";
  // The root's split gives "/" and an empty part: the rule for it has the single part "/".
  if (path == "/") parts.resize(1);
  return parts;
}

}  // namespace

BreadcrumbIconInfo BreadcrumbIconInfo::for_protocol(const std::string& prefix, const std::string& icon_name,
                                                    const std::string& label) {
  // path_parts stays empty: a protocol rule has just its prefix to be matched by.
  BreadcrumbIconInfo info;
  info.path = prefix;
  info.icon_name = icon_name;
  info.protocol = true;
  info.stop_after_match = true;
  info.label = label;
  return info;
}

// Without an icon name the caller can set gicon before add_icon, as the mounted volumes do.
BreadcrumbIconInfo BreadcrumbIconInfo::for_path(const std::string& path,
                                                const std::optional<std::string>& icon_name,
                                                const std::optional<std::string>& label,
                                                bool stop_after_match) {
  BreadcrumbIconInfo info;
  info.path = path;
  info.icon_name = icon_name;
  info.path_parts = split_path(path);
  info.stop_after_match = stop_after_match;
  info.label = label;
  return info;
}

BreadcrumbIconList::BreadcrumbIconList(const Glib::RefPtr<Gtk::StyleContext>& style_context)
    : style_context_(style_context) {
  const struct {
    const char* prefix;
    const char* icon;
    const char* label;
  } protocols[] = {
      {"afp://", "folder-remote-symbolic", N_("AFP")},
      {"dav://", "folder-remote-symbolic", N_("DAV")},
      {"davs://", "folder-remote-symbolic", N_("DAVS")},
      {"ftp://", "folder-remote-symbolic", N_("FTP")},
      {"network://", "network-workgroup-symbolic", N_("Network")},
      {"sftp://", "folder-remote-symbolic", N_("SFTP")},
      {"smb://", "network-server-symbolic", N_("SMB")},
      {"trash://", "user-trash-symbolic", N_("Trash")},
      {"recent://", "document-open-recent-symbolic", N_("Recent")},
      {"mtp://[", "folder-remote-symbolic", N_("MTP")},
  };
  // N_ only marks the labels in the table for translation; the lookup in the user's language
  // happens here.
  for (const auto& p : protocols) add_icon(BreadcrumbIconInfo::for_protocol(p.prefix, p.icon, _(p.label)));

  const struct {
    Glib::UserDirectory dir;
    const char* icon;
  } special[] = {
      {Glib::USER_DIRECTORY_MUSIC, "folder-music-symbolic"},
      {Glib::USER_DIRECTORY_PICTURES, "folder-pictures-symbolic"},
      {Glib::USER_DIRECTORY_VIDEOS, "folder-videos-symbolic"},
      {Glib::USER_DIRECTORY_DOWNLOAD, "folder-download-symbolic"},
      {Glib::USER_DIRECTORY_DOCUMENTS, "folder-documents-symbolic"},
      {Glib::USER_DIRECTORY_TEMPLATES, "folder-templates-symbolic"},
  };
  for (const auto& s : special) {
    const char* dir = g_get_user_special_dir(static_cast<GUserDirectory>(s.dir));
    // GLib returns null for a special folder that is not configured; it gets no rule.
    if (!dir) continue;
    const std::string path(dir);
    if (path.find('/') == std::string::npos) continue;
    // The label is the folder's last component made displayable, "Music" for "/home/me/Music".
    add_icon(BreadcrumbIconInfo::for_path(path, std::string(s.icon),
                                          Glib::filename_display_basename(path), false));
  }
  const std::string home = Glib::get_home_dir();
  if (home.find('/') != std::string::npos)
    add_icon(BreadcrumbIconInfo::for_path(home, std::string("go-home-symbolic"), std::nullopt, true));
  add_icon(BreadcrumbIconInfo::for_path("/media", std::string("drive-harddisk-symbolic"), std::nullopt, true));
  add_icon(BreadcrumbIconInfo::for_path("/", std::string("drive-harddisk-symbolic"), std::nullopt, false));
}

// gicon wins over icon_name. With neither, or with a name the theme lacks, the rule is stored
// without a picture. The colours are those the style context has at this moment, as they are baked
// into the pixbuf.
void BreadcrumbIconList::add_icon(BreadcrumbIconInfo info) {
  auto theme = Gtk::IconTheme::get_default();
  Gtk::IconInfo found;
  if (info.gicon)
    found = theme->lookup_icon(info.gicon, ICON_SIZE, Gtk::ICON_LOOKUP_FORCE_SIZE);
  else if (info.icon_name)
    found = theme->lookup_icon(*info.icon_name, ICON_SIZE, Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (found) {
    try {
      bool symbolic = false;
      info.icon = found.load_symbolic(style_context_, symbolic);
    } catch (const Glib::Error&) {
      // A rule without its icon still applies its label and hides what it hides.
    }
  }
  icons_.push_back(std::move(info));
}

// Calling this twice without a truncation between would add the same volumes again. With 19 fixed
// rules and two local mounts the list grows to 21, and truncate_to_length(19) drops the two.
void BreadcrumbIconList::add_mounted_volumes() {
  for (const auto& mount : Gio::VolumeMonitor::get()->get_mounts()) {
    auto root = Halcyra::GioVolumes::root(mount);
    const std::string path = root ? root->get_path() : std::string();
    // Skips mounts without a root or without a local path, which path rules could not be built
    // from.
    if (path.empty()) continue;
    auto info = BreadcrumbIconInfo::for_path(path, std::nullopt, std::string(mount->get_name()), true);
    // Has to be set before add_icon, which loads the picture.
    info.gicon = Halcyra::GioVolumes::icon(mount);
    add_icon(std::move(info));
  }
}

void BreadcrumbIconList::truncate_to_length(size_t length) {
  // The test matters because resize would fill up a shorter list with blank rules.
  if (icons_.size() > length) icons_.resize(length);
}

}  // namespace Vindle::View::Chrome
