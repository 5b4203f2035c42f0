#pragma once
// The user's trash: where its items came from, and a monitor that tells when it turns empty or full.
//
// The trash is the freedesktop one that GIO's g_file_trash() fills: a "files" folder with the
// items and an "info" folder with one ".trashinfo" per item naming its original path and the time
// of deletion. It is read directly, so it works without a virtual file system daemon.
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/icon.h>
#include <glib.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

namespace Vindle {

namespace Trash {

struct Entry {
  std::string files_path;     // the item inside the trash
  std::string info_path;      // its ".trashinfo"
  std::string original_path;  // where it was deleted from
  gint64 deletion_time = 0;   // seconds since the epoch, local time as written; 0 when unreadable
};

// $XDG_DATA_HOME/Trash.
std::string home_trash_dir();
// The trash folders that an item trashed from `original_path` can be in, as GIO picks them: the
// home trash, and at the top of the volume holding that path "<top>/.Trash/<uid>" and
// "<top>/.Trash-<uid>" (those that exist).
std::vector<std::string> dirs_for(const std::string& original_path);
// The entries of one trash folder whose info file names an original path.
std::vector<Entry> list(const std::string& trash_dir);
// The entry of a trashed item: a trash:/// location (home trash) or a path inside a "files" folder.
std::optional<Entry> entry_for(const Glib::RefPtr<Gio::File>& item);
// Parses a ".trashinfo" of a trash folder at `trash_dir`; nullopt when it is not one.
std::optional<Entry> parse_info(const std::string& trash_dir, const std::string& item_name,
                                const std::string& contents);

}  // namespace Trash

class TrashMonitor {
 public:
  static TrashMonitor& get();
  static void reset_for_tests();

  bool is_empty() const { return empty_; }
  // "user-trash" or "user-trash-full".
  Glib::RefPtr<Gio::Icon> get_icon() const;
  // (empty): the trash went from full to empty or back.
  sigc::signal<void(bool)>& signal_trash_state_changed() { return state_changed_; }

 private:
  TrashMonitor();
  void recheck();

  Glib::RefPtr<Gio::FileMonitor> monitor_;
  bool empty_ = true;
  sigc::signal<void(bool)> state_changed_;
};

}  // namespace Vindle
