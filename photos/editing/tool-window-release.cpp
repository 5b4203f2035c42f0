#include "photos/editing/tool-window-release.h"

#include <glibmm/main.h>

namespace EditingTools {

void release_tool_window_later(std::unique_ptr<EditingToolWindow> window) {
  if (!window) return;
  // The keyboard goes back to the main window now; keys already sent to the tool window (a quit
  // typed right after its Escape) still arrive there, and the toolkit drops keys for a hidden window:
  // it stays shown, passing them on, until the events already waiting have been handled.
  if (window->is_active())
    if (Gtk::Window* parent = window->get_transient_for(); parent && parent->get_visible()) parent->present();
  EditingToolWindow* raw = window.release();
  Glib::signal_idle().connect_once([raw] {
    raw->hide();
    delete raw;
  });
}

}  // namespace EditingTools
