#pragma once
// Error and warning messages: a dialog with a primary text, an optional secondary text and a close
// button. The dialog is shown at once without blocking and destroys itself when answered or closed.
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <string>

namespace Eel {

// Each returns the dialog shown, valid until it is answered.
Gtk::MessageDialog* show_error_dialog(const std::string& primary, const std::string& secondary,
                                      Gtk::Window* parent);
Gtk::MessageDialog* show_warning_dialog(const std::string& primary, const std::string& secondary,
                                        Gtk::Window* parent);

// Every message dialog these helpers show passes here first, so that a test can read and answer it.
sigc::signal<void(Gtk::MessageDialog&)>& signal_message_dialog_shown();

}  // namespace Eel
