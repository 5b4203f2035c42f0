/*
 * Builds the two warning dialogs shown before something with a running process is closed. Both
 * factories pass their own translated texts to the private constructor, which joins them into one
 * markup string and adds a cancel and a confirm button; the caller reads the answer from the
 * response id.
 */
#include "apps/terminal/src/foreground-process-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>

namespace Halcyra::Terminal {

// Nothing is escaped here, so a `<` or `&` in the three texts must already be written as markup.
Glib::ustring question_markup(const Glib::ustring& title, const Glib::ustring& first,
                              const Glib::ustring& second) {
  return "<span weight='bold' size='larger'>" + title + "</span>\n\n" + first + "\n" + second;
}

// Made without stock buttons, so that the two added below carry this class's own response ids.
ForegroundProcessDialog::ForegroundProcessDialog(const Glib::ustring& title, const Glib::ustring& first,
                                                 const Glib::ustring& second, const Glib::ustring& confirm)
    : Gtk::MessageDialog(question_markup(title, first, second), true, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE,
                         true) {
  set_deletable(false);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  set_image(*Gtk::make_managed<Gtk::Image>("dialog-warning", Gtk::ICON_SIZE_DIALOG));
  G_GNUC_END_IGNORE_DEPRECATIONS
  get_image()->show();
  add_button(_("Cancel"), CANCEL);
  add_button(confirm, CONFIRM);
}

std::unique_ptr<ForegroundProcessDialog> ForegroundProcessDialog::create() {
  std::unique_ptr<ForegroundProcessDialog> d(new ForegroundProcessDialog(
      _("Are you sure you want to close this tab?"), _("There is an active process on this tab."),
      _("If you close it, the process will end."), _("Close Tab")));
  d->get_message_area()->set_margin_start(0);
  d->get_message_area()->set_margin_end(0);
  return d;
}

std::unique_ptr<ForegroundProcessDialog> ForegroundProcessDialog::create_before_close() {
  return std::unique_ptr<ForegroundProcessDialog>(new ForegroundProcessDialog(
      _("Are you sure you want to quit Terminal?"), _("There is an active process on this terminal."),
      _("If you quit Terminal, the process will end."), _("Quit Terminal")));
}

}  // namespace Halcyra::Terminal
