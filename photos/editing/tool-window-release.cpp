#include "photos/editing/tool-window-release.h"

#include <glibmm/main.h>

namespace EditingTools {

void release_tool_window_later(std::unique_ptr<EditingToolWindow> window) {
  if (!window) return;
  window->hide();
  EditingToolWindow* raw = window.release();
  Glib::signal_idle().connect_once([raw] { delete raw; });
}

}  // namespace EditingTools
