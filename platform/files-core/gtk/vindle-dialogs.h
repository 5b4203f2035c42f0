#pragma once
// The file manager's error message over the window of the widget that failed.
#include <glibmm/error.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/widget.h>

#include <string>

namespace Vindle::Dialogs {

// An error dialog with `primary` as its text and the error's message, when there is one, below it,
// transient for `parent`'s window. Returns the dialog, valid until it is answered.
Gtk::MessageDialog* show_error(Gtk::Widget* parent, const Glib::Error* error, const std::string& primary);

}  // namespace Vindle::Dialogs
