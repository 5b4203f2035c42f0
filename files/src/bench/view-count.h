#pragma once
// Reading a file manager's folder view from outside through AT-SPI: the program's application node, the
// view in its window's tab (or its status bar), and how many items the view holds.
#include <atspi/atspi.h>
#include <sys/types.h>

#include <cstdlib>

namespace FilesBench {

// VIEW: the first table, tree table or grid inside a page tab; GRID: the first grid anywhere (a
// window without tabs); STATUS_BAR: the count the status bar leads with.
enum class CountFrom { VIEW, GRID, STATUS_BAR };

struct Found {
  AtspiAccessible* node = nullptr;
  bool table = false;
};

inline void unref(AtspiAccessible* a) {
  if (a) g_object_unref(a);
}

inline AtspiAccessible* app_of(pid_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  atspi_accessible_clear_cache(desktop);
  AtspiAccessible* found = nullptr;
  const int n = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < n && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app && pid_t(atspi_accessible_get_process_id(app, nullptr)) == pid)
      found = app;
    else
      unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// The folder's view in the window's tab: the first table, tree table or grid inside a page tab (the
// places sidebar is outside the tabs); or the status bar.
inline Found find(AtspiAccessible* node, CountFrom from, bool in_tab, int depth) {
  if (depth > 40) return {};
  const AtspiRole role = atspi_accessible_get_role(node, nullptr);
  if (from == CountFrom::STATUS_BAR && role == ATSPI_ROLE_STATUS_BAR) return {g_object_ref(node), false};
  const bool is_view = role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_LAYERED_PANE;
  if (is_view && from == CountFrom::VIEW && in_tab) return {g_object_ref(node), role != ATSPI_ROLE_LAYERED_PANE};
  if (from == CountFrom::GRID && role == ATSPI_ROLE_LAYERED_PANE) return {g_object_ref(node), false};
  // Their children are the items: nothing to find below.
  if (is_view || role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_TOOL_BAR) return {};
  in_tab = in_tab || role == ATSPI_ROLE_PAGE_TAB;
  const int n = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    Found f = find(child, from, in_tab, depth + 1);
    g_object_unref(child);
    if (f.node) return f;
  }
  return {};
}

constexpr int kUnreadable = -1;
// The status bar describes one selected item instead of the folder: its count will not be shown.
constexpr int kItemDescribed = -2;

// The count, kUnreadable when the node cannot be read (it left the tree), or kItemDescribed.
inline int count_of(const Found& f, CountFrom from) {
  atspi_accessible_clear_cache(f.node);
  GError* error = nullptr;
  int n = -1;
  if (from == CountFrom::STATUS_BAR) {
    // "10000 files: 0 bytes | Free space: …" once loaded.
    char* name = atspi_accessible_get_name(f.node, &error);
    if (name) n = name[0] == '"' ? kItemDescribed : std::atoi(name);
    g_free(name);
  } else if (f.table) {
    n = atspi_table_get_n_rows(ATSPI_TABLE(f.node), &error);
  } else {
    n = atspi_accessible_get_child_count(f.node, &error);
  }
  if (error) {
    g_error_free(error);
    return kUnreadable;
  }
  return n;
}

// The count of a running program's view, read again at each call. A program may replace the widget
// it showed first (a window's first view, a status bar made again): the node is looked up afresh when
// it cannot be read, and every so often.
class ViewCounter {
 public:
  ViewCounter(pid_t pid, CountFrom from) : pid_(pid), from_(from) {}
  ~ViewCounter() {
    unref(view_.node);
    unref(app_);
  }
  ViewCounter(const ViewCounter&) = delete;
  ViewCounter& operator=(const ViewCounter&) = delete;

  // The count, kUnreadable or kItemDescribed.
  int read() {
    if (!app_) app_ = app_of(pid_);
    if (app_ && (!view_.node || ++polls_ % 64 == 0)) {
      unref(view_.node);
      atspi_accessible_clear_cache(app_);
      view_ = find(app_, from_, false, 0);
    }
    const int n = view_.node ? count_of(view_, from_) : kUnreadable;
    if (n == kUnreadable && view_.node) {
      unref(view_.node);
      view_ = {};
    }
    return n;
  }

 private:
  pid_t pid_;
  CountFrom from_;
  AtspiAccessible* app_ = nullptr;
  Found view_;
  int polls_ = 0;
};

}  // namespace FilesBench
