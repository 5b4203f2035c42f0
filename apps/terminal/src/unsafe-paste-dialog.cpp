/*
 * Builds the modal question about a risky paste. The caller gets the answer as the response id of
 * the pressed button; "Paste Anyway" also sets a flag on the parent window.
 */
#include "apps/terminal/src/unsafe-paste-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>

#include "apps/terminal/src/foreground-process-dialog.h"
#include "apps/terminal/src/halcyra-terminal-window.h"

namespace Halcyra::Terminal {

UnsafePasteDialog::UnsafePasteDialog(Gtk::Window& parent)
    : Gtk::MessageDialog(
          parent,
          question_markup(_("This command is asking for Administrative access to your computer"),
                          _("Copying commands into the Terminal can be dangerous."),
                          _("Be sure you understand what each part of this command does.")),
          true, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true) {
  set_transient_for(parent);
  // Drops the close button from the title bar, but Escape can still end the dialog with GTK's
  // delete-event response, which is neither of the two ids.
  set_deletable(false);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  set_image(*Gtk::make_managed<Gtk::Image>("dialog-warning", Gtk::ICON_SIZE_DIALOG));
  G_GNUC_END_IGNORE_DEPRECATIONS
  get_image()->show();
  get_message_area()->set_margin_start(0);
  get_message_area()->set_margin_end(0);
  add_button(_("Don't Paste"), DONT_PASTE);
  paste_anyway_ = add_button(_("Paste Anyway"), PASTE_ANYWAY);
  paste_anyway_->get_style_context()->add_class("destructive-action");
  paste_anyway_->signal_clicked().connect(sigc::mem_fun(*this, &UnsafePasteDialog::on_ignore), false);
}

void UnsafePasteDialog::on_ignore() {
  // A parent of another type, or none, fails the cast and nothing is recorded.
  if (auto* window = dynamic_cast<HalcyraTerminalWindow*>(get_transient_for())) window->unsafe_ignored = true;
}

}  // namespace Halcyra::Terminal
