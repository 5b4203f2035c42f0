/*
 * Extends GTK's about dialog with three link buttons for help, translations and problem reports.
 * Each pairs with a stored address: setting it shows or hides the button, and a click opens it in
 * the desktop's handler.
 */
#include "platform/obsidra/widgets/about-dialog.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/buttonbox.h>

#include "common/log.h"

namespace Obsidra::Widgets {

AboutDialog::AboutDialog()
    : help_button_(_("Help")), translate_button_(_("Suggest Translations")), bug_button_(_("Report a Problem")) {
  // The standard dialog's own buttons stand in its action area; ours go first, on the left.
  auto* area = get_action_area();
  for (auto* button : {&help_button_, &translate_button_, &bug_button_}) {
    area->pack_start(*button, false, false);
    if (auto* box = dynamic_cast<Gtk::ButtonBox*>(area)) box->set_child_secondary(*button, true);
    // Keeps show_all() on the dialog from revealing a button that has no link yet; set_link shows
    // it explicitly.
    button->set_no_show_all(true);
    button->hide();
  }
  // The address is read at the click, not now, so one set later is the one opened.
  help_button_.signal_clicked().connect([this] { open(help_); });
  translate_button_.signal_clicked().connect([this] { open(translate_); });
  bug_button_.signal_clicked().connect([this] { open(bug_); });
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::set_help(const Glib::ustring& uri) { set_link(help_, help_button_, uri); }
void AboutDialog::set_translate(const Glib::ustring& uri) { set_link(translate_, translate_button_, uri); }
void AboutDialog::set_bug(const Glib::ustring& uri) { set_link(bug_, bug_button_, uri); }

void AboutDialog::set_link(Glib::ustring& field, Gtk::Button& button, const Glib::ustring& uri) {
  field = uri;
  // An empty address hides the button again, so open is not reached from it without a link.
  button.set_visible(!uri.empty());
}

void AboutDialog::open(const Glib::ustring& uri) {
  GError* error = nullptr;
  // On failure GTK fills in error, which has to be freed here after logging.
  if (!gtk_show_uri_on_window(GTK_WINDOW(gobj()), uri.c_str(), GDK_CURRENT_TIME, &error)) {
    HLOG_WARNING("Unable to open %s: %s", uri.c_str(), error->message);
    g_error_free(error);
  }
}

}  // namespace Obsidra::Widgets
