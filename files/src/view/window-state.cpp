// What the first window keeps between runs: its size and its tabs.
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>

#include <algorithm>
#include <tuple>

#include "common/log.h"
#include "files/src/application.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/file-utils.h"

namespace Vindle::View {

namespace {

using TabInfo = std::tuple<guint32, Glib::ustring, Glib::ustring>;

}  // namespace

void Window::save_state() {
  auto settings = application_.get_settings();
  const bool maximized =
      (get_window() && (get_window()->get_state() & Gdk::WINDOW_STATE_MAXIMIZED)) || is_maximized();
  // The size of a maximized window is not stored, so the last normal size stays in the settings.
  if (!maximized) {
    int width = 0, height = 0;
    get_size(width, height);
    settings->set_int("window-width", width);
    settings->set_int("window-height", height);
  }
  settings->set_boolean("maximized", maximized);
  // A hidden sidebar has its divider at 0; with a minimum of 120, 120 is stored instead.
  settings->set_int("sidebar-width",
                    std::max(lside_pane_.get_position(), settings->get_int("minimum-sidebar-width")));
  std::vector<TabInfo> list;
  int active = 0;
  const auto& tabs = tabs_.get_tabs();
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i] == tabs_.get_current()) active = int(i);
    auto* container = container_of(tabs[i]);
    if (!container || !container->folder_shown) continue;
    std::string root = container->get_root_uri();
    // The home folder is a plain path here and not a URI; restore_tabs reads both forms.
    if (root.empty()) root = Glib::get_home_dir();
    list.emplace_back(guint32(container->view_mode), root, container->get_tip_uri());
  }
  settings->set_value("tab-info-list", Glib::Variant<std::vector<TabInfo>>::create(list));
  settings->set_int("active-tab-position", active);
}

// Runs once. The state is saved before the pages close, because the folders are read from their
// views.
void Window::quit() {
  if (quitting_) return;
  quitting_ = true;
  if (is_first_window_) save_state();
  current_tab_ = nullptr;
  for (auto* c : containers_) c->close();
  hide();
}

int Window::restore_tabs() {
  if (tabs_restored_ || !is_first_window_) return 0;
  tabs_restored_ = true;
  // While this is set, change_tab, update_top_menu and file_path_change_request return at once, so
  // the added tabs do not each become the current one in turn.
  restoring_tabs_ = true;
  Glib::Variant<std::vector<TabInfo>> stored;
  application_.get_settings()->get_value("tab-info-list", stored);
  int restored = 0;
  // Each folder starts loading on its own as its tab is added: nothing waits between tabs.
  for (const auto& [mode, root_uri, tip_uri] : stored.get()) {
    // Modes 0 to 2 are views, and real_mode resolves 3 and 4; 5, a page with no view, is skipped
    // like larger values.
    if (mode > 4 || root_uri.empty()) continue;
    const std::string root = Zilm::FileUtils::sanitize_path(root_uri);
    if (root.empty()) {
      HLOG_WARNING("Invalid root location for tab");
      continue;
    }
    add_tab(Gio::File::create_for_commandline_arg(root), int(mode));
    // Only column mode can have a last column other than its root. add_tab puts the new tab at the
    // end, so it is found at the count less one.
    if (mode == 2 && tip_uri != root_uri)
      if (auto* container = container_of(tabs_.get_tab_by_index(tabs_.get_n_tabs() - 1)))
        restore_columns(*container, root, tip_uri);
    ++restored;
  }
  restoring_tabs_ = false;
  if (restored == 0) return 0;
  int active = application_.get_settings()->get_int("active-tab-position");
  // A position beyond the restored tabs falls back to the first: with 3 restored, 0 to 2 are kept
  // and 3 becomes 0.
  if (active < 0 || active >= restored) active = 0;
  tabs_.set_current(tabs_.get_tab_by_index(active));
  // Called directly in case the notebook already stands on this tab and reports no switch;
  // change_tab ignores a repeat.
  change_tab(active);
  if (current_tab_) {
    // The location bar gets the folder of the last column, or the root when there is none.
    std::string shown = current_tab_->get_tip_uri();
    if (shown.empty()) shown = current_tab_->get_root_uri();
    top_menu_->update_location_bar(Gio::File::create_for_uri(shown)->get_parse_name(), false);
  }
  return restored;
}

// Reopens the columns from the root down to the tip, hanging each new one on the column that is
// current at that moment.
void Window::restore_columns(ViewContainer& container, const std::string& root, const std::string& tip_uri) {
  auto* miller = container.get_miller();
  if (!miller) return;
  const std::string tip = Zilm::FileUtils::sanitize_path(tip_uri);
  if (tip.empty()) {
    HLOG_WARNING("Invalid tip uri for Miller View");
    return;
  }
  auto root_file = Gio::File::create_for_commandline_arg(root);
  auto tip_file = Zilm::FileUtils::get_file_for_path(tip);
  const std::string relative = tip_file ? root_file->get_relative_path(tip_file) : std::string();
  // Empty when the tip does not lie below the root, so there is no chain of columns to open.
  if (relative.empty()) {
    HLOG_WARNING("Invalid tip uri for Miller View %s", tip.c_str());
    return;
  }
  std::string uri = root_file->get_uri();
  while (uri.size() > 1 && uri.back() == '/') uri.pop_back();
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const std::string part =
        relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      uri += "/" + Zilm::FileUtils::escape_uri(part);
      miller->add_location(Zilm::FileUtils::get_file_for_path(uri), miller->current_column, false, true);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

}  // namespace Vindle::View
