/*
 * Shows an error dialog over the window that contains a given widget.
 */
#include "platform/files-core/gtk/vindle-dialogs.h"

#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace Vindle::Dialogs {

Gtk::MessageDialog* show_error(Gtk::Widget* parent, const Glib::Error* error, const std::string& primary) {
  Gtk::Window* window = nullptr;
  if (parent) window = dynamic_cast<Gtk::Window*>(parent->get_toplevel());
  // For a widget not yet placed in a window, get_toplevel returns its topmost ancestor, which need
  // not be a real toplevel.
  if (window && !window->get_is_toplevel()) window = nullptr;
  return Eel::show_error_dialog(primary, error ? error->what().raw() : std::string(), window);
}

}  // namespace Vindle::Dialogs
