#pragma once
// The program's entry in the dock: its quicklist lists the user's bookmarks (choosing one opens a new
// window on it) and, while file operations run, the progress items; the progress shows on its icon.
#include <memory>
#include <vector>

#include <sigc++/connection.h>

typedef struct _UnityLauncherEntry UnityLauncherEntry;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace Vindle {

// One dock entry and the items this program put into its quicklist.
struct LauncherEntry {
  LauncherEntry() = default;
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  UnityLauncherEntry* entry = nullptr;
  std::vector<DbusmenuMenuitem*> bookmark_quicklists;
  std::vector<DbusmenuMenuitem*> progress_quicklists;
};

class QuicklistHandler {
 public:
  static constexpr const char* DESKTOP_ID = "org.halcyra.files.desktop";

  // The one handler of the process, made on the first call.
  static QuicklistHandler& get_singleton();
  ~QuicklistHandler();

  // In practice one; none when the dock library gave no entry.
  std::vector<std::unique_ptr<LauncherEntry>> launcher_entries;

 private:
  QuicklistHandler();
  void refresh();

  sigc::connection bookmarks_connection_;
};

}  // namespace Vindle
