#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace Eel {
namespace {

Gtk::MessageDialog* show_message(GtkMessageType type, const std::string& primary, const std::string& secondary,
                                 Gtk::Window* parent) {
  // Made in C and destroyed by its own answer (a close by the window manager answers too), so that
  // nothing has to own it; a parent that goes first takes it along.
  GtkWidget* raw = gtk_message_dialog_new(parent ? parent->gobj() : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                          GTK_BUTTONS_CLOSE, "%s", primary.c_str());
  if (!secondary.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(raw), "%s", secondary.c_str());
  g_signal_connect(raw, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  Gtk::MessageDialog* dialog = Glib::wrap(GTK_MESSAGE_DIALOG(raw));
  signal_message_dialog_shown().emit(*dialog);
  dialog->show();
  return dialog;
}

}  // namespace

Gtk::MessageDialog* show_error_dialog(const std::string& primary, const std::string& secondary, Gtk::Window* parent) {
  return show_message(GTK_MESSAGE_ERROR, primary, secondary, parent);
}

Gtk::MessageDialog* show_warning_dialog(const std::string& primary, const std::string& secondary,
                                        Gtk::Window* parent) {
  return show_message(GTK_MESSAGE_WARNING, primary, secondary, parent);
}

sigc::signal<void(Gtk::MessageDialog&)>& signal_message_dialog_shown() {
  static sigc::signal<void(Gtk::MessageDialog&)> shown;
  return shown;
}

}  // namespace Eel
