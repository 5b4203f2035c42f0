/*
 * Looks up trashed items on disk and reports whether the home trash is empty. A trash folder pairs
 * files/NAME with info/NAME.trashinfo; list() walks the info side, entry_for() starts from one
 * item, and both get their Entry from parse_info(). dirs_for() goes the other way, from an
 * original path to the trash folders that may hold it. TrashMonitor keeps one flag, refreshed
 * through a directory watch, and signals when it flips.
 */
#include "platform/files-core/core/vindle-trash-monitor.h"

#include <giomm/themedicon.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace Vindle {
namespace Trash {
namespace {

// An unreadable file gives an empty text, which parse_info() then turns down for lack of a Path.
std::string read_text(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string out(contents, length);
  g_free(contents);
  return out;
}

// "2026-12-26T23:52:11" in local time, as the trash writes it.
gint64 parse_date(const std::string& text) {
  struct tm tm {};
  if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) return 0;
  // -1 has mktime work out daylight saving for that date; the zeroed field could put summer dates
  // an hour off.
  tm.tm_isdst = -1;
  return static_cast<gint64>(mktime(&tm));
}

std::string dirname_of(const std::string& path) {
  gchar* d = g_path_get_dirname(path.c_str());
  std::string out(d);
  g_free(d);
  return out;
}

// The folder whose relative paths a trash folder's info files hold: the top of its volume.
std::string top_of(const std::string& trash_dir) {
  // /mnt/usb/.Trash-1000 gives /mnt/usb directly; /mnt/usb/.Trash/1000 has .Trash as its parent
  // and needs one more step up.
  std::string parent = dirname_of(trash_dir);
  gchar* base = g_path_get_basename(parent.c_str());
  bool shared = std::string(base) == ".Trash";  // "<top>/.Trash/<uid>"
  g_free(base);
  return shared ? dirname_of(parent) : parent;
}

}  // namespace

std::string home_trash_dir() { return std::string(g_get_user_data_dir()) + "/Trash"; }

std::vector<std::string> dirs_for(const std::string& original_path) {
  std::vector<std::string> out{home_trash_dir()};
  if (original_path.empty() || original_path[0] != '/') return out;
  // The item itself is gone: its nearest folder that is still there tells the volume.
  std::string dir = dirname_of(original_path);
  struct stat st {};
  // Ends with st describing the folder found, whose device the climb below compares against.
  while (stat(dir.c_str(), &st) != 0) {
    if (dir == "/") return out;
    dir = dirname_of(dir);
  }
  // Links are resolved first because the climb goes by path text, and a link's textual parent may
  // lie on another volume.
  if (char* real = realpath(dir.c_str(), nullptr)) {
    dir = real;
    free(real);
  }
  std::string top = dir;
  while (top != "/") {
    std::string up = dirname_of(top);
    struct stat ust {};
    // A parent on another device means top is the mount point: from /mnt/usb/a, with /mnt on
    // another disk, the climb stops at /mnt/usb.
    if (stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
    top = up;
  }
  const std::string uid = std::to_string(getuid());
  const std::string prefix = top == "/" ? "" : top;
  for (const std::string& candidate : {prefix + "/.Trash/" + uid, prefix + "/.Trash-" + uid})
    if (candidate != out[0] && g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) out.push_back(candidate);
  return out;
}

std::optional<Entry> parse_info(const std::string& trash_dir, const std::string& item_name,
                                const std::string& contents) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> key(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_data(key.get(), contents.data(), contents.size(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  gchar* path = g_key_file_get_string(key.get(), "Trash Info", "Path", nullptr);
  if (!path) return std::nullopt;
  // The path is stored percent-encoded: My%20File becomes My File. A broken escape gives null and
  // the entry is rejected.
  gchar* unescaped = g_uri_unescape_string(path, nullptr);
  g_free(path);
  if (!unescaped) return std::nullopt;
  Entry entry;
  entry.original_path = unescaped;
  g_free(unescaped);
  if (entry.original_path.empty()) return std::nullopt;
  // A trash folder at the top of a volume names paths relative to that top.
  if (entry.original_path[0] != '/') {
    std::string top = top_of(trash_dir);
    // docs/a.txt in /mnt/usb/.Trash-1000 becomes /mnt/usb/docs/a.txt.
    entry.original_path = (top == "/" ? "" : top) + "/" + entry.original_path;
  }
  if (gchar* date = g_key_file_get_string(key.get(), "Trash Info", "DeletionDate", nullptr)) {
    entry.deletion_time = parse_date(date);
    g_free(date);
  }
  // Both paths are built from names alone; the item under files may be gone.
  entry.files_path = trash_dir + "/files/" + item_name;
  entry.info_path = trash_dir + "/info/" + item_name + ".trashinfo";
  return entry;
}

std::vector<Entry> list(const std::string& trash_dir) {
  std::vector<Entry> out;
  GDir* dir = g_dir_open((trash_dir + "/info").c_str(), 0, nullptr);
  if (!dir) return out;
  static const std::string kSuffix = ".trashinfo";
  while (const char* name = g_dir_read_name(dir)) {
    std::string n(name);
    // The size test also drops a file named just .trashinfo, which would leave an empty item name.
    if (n.size() <= kSuffix.size() || n.compare(n.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    std::string item = n.substr(0, n.size() - kSuffix.size());
    if (auto e = parse_info(trash_dir, item, read_text(trash_dir + "/info/" + n))) out.push_back(*e);
  }
  g_dir_close(dir);
  return out;
}

std::optional<Entry> entry_for(const Glib::RefPtr<Gio::File>& item) {
  if (!item) return std::nullopt;
  std::string trash_dir, name;
  if (item->has_uri_scheme("trash")) {
    // trash:///name is an item of the home trash; deeper paths are inside a trashed folder.
    gchar* uri_path =
        g_uri_unescape_string(item->get_uri().c_str() + std::string("trash://").size(), nullptr);
    std::string p = uri_path ? uri_path : "";
    g_free(uri_path);
    while (!p.empty() && p[0] == '/') p.erase(0, 1);
    if (p.empty() || p.find('/') != std::string::npos) return std::nullopt;
    trash_dir = home_trash_dir();
    name = p;
  } else {
    std::string path = item->get_path();
    if (path.empty()) return std::nullopt;
    gchar* files = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    std::string files_dir = files;
    name = base;
    g_free(files);
    g_free(base);
    static const std::string kFiles = "/files";
    if (files_dir.size() <= kFiles.size() ||
        files_dir.compare(files_dir.size() - kFiles.size(), kFiles.size(), kFiles) != 0)
      return std::nullopt;
    // /mnt/usb/.Trash-1000/files/a.txt yields /mnt/usb/.Trash-1000 and the name a.txt.
    trash_dir = files_dir.substr(0, files_dir.size() - kFiles.size());
  }
  if (name == "." || name == "..") return std::nullopt;
  std::string info = trash_dir + "/info/" + name + ".trashinfo";
  // A folder called files can exist anywhere; the matching info file is what marks the item as
  // trashed.
  if (!g_file_test(info.c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  return parse_info(trash_dir, name, read_text(info));
}

}  // namespace Trash

namespace {
TrashMonitor*& monitor_slot() {
  static TrashMonitor* m = nullptr;
  return m;
}
}  // namespace

TrashMonitor& TrashMonitor::get() {
  auto& m = monitor_slot();
  if (!m) m = new TrashMonitor();
  return *m;
}

void TrashMonitor::reset_for_tests() {
  delete monitor_slot();
  monitor_slot() = nullptr;
}

TrashMonitor::TrashMonitor() {
  std::string files = Trash::home_trash_dir() + "/files";
  // The folder may not exist before the first trashing; watching it then still sees it appear.
  g_mkdir_with_parents(files.c_str(), 0700);
  monitor_ = Gio::File::create_for_path(files)->monitor_directory(Gio::FILE_MONITOR_WATCH_MOVES);
  // The event's details are ignored since recheck() reads the folder afresh. Watching starts
  // before the first look below, so a change in between still leads to a recheck.
  monitor_->signal_changed().connect([this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&,
                                            Gio::FileMonitorEvent) { recheck(); });
  GDir* dir = g_dir_open(files.c_str(), 0, nullptr);
  // g_dir_read_name leaves out . and .., so a single name is enough to mean an item; a folder that
  // cannot be opened counts as empty.
  empty_ = !dir || !g_dir_read_name(dir);
  if (dir) g_dir_close(dir);
}

void TrashMonitor::recheck() {
  std::string files = Trash::home_trash_dir() + "/files";
  GDir* dir = g_dir_open(files.c_str(), 0, nullptr);
  bool empty = !dir || !g_dir_read_name(dir);
  if (dir) g_dir_close(dir);
  // Trashing a hundred files into an empty trash changes the flag once, so listeners hear of it
  // once.
  if (empty == empty_) return;
  // Stored before the signal so that a listener calling get_icon() sees the new state.
  empty_ = empty;
  state_changed_.emit(empty_);
}

Glib::RefPtr<Gio::Icon> TrashMonitor::get_icon() const {
  return Gio::ThemedIcon::create(empty_ ? "user-trash" : "user-trash-full");
}

}  // namespace Vindle
