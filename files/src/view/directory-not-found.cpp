/*
 * Offers to create a missing folder and, once it exists, has the tab load it again. The
 * constructor builds the page with one button, whose signal leads to on_activated; that either
 * shows an error dialog or reloads the tab.
 */
#include "files/src/view/directory-not-found.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/messagedialog.h>

#include "files/src/view/view-container.h"

namespace Vindle::View {

namespace {
std::string base_name(const std::shared_ptr<GOF::DirectoryAsync>& directory) {
  return directory->get_location()->get_basename();
}
}  // namespace

DirectoryNotFound::DirectoryNotFound(std::shared_ptr<GOF::DirectoryAsync> directory, ViewContainer& tab)
    : Welcome(_("This Folder Does Not Exist"),
              Glib::ustring::compose(_("The folder \"%1\" can't be found."), base_name(directory))),
      directory_(std::move(directory)),
      tab_(tab) {
  // Reads directory_, because the parameter was moved from in the initialiser list.
  append("folder-new", _("Create"),
         Glib::ustring::compose(_("Create the folder \"%1\""), base_name(directory_)));
  signal_activated().connect(sigc::mem_fun(*this, &DirectoryNotFound::on_activated));
  show_all();
}

void DirectoryNotFound::on_activated(int) {
  try {
    // Missing parents are made too. EXISTS counts as success: the folder appeared in the meantime,
    // so the tab just reloads.
    directory_->get_location()->make_directory_with_parents();
  } catch (const Gio::Error& error) {
    if (error.code() != Gio::Error::EXISTS) {
      // Answered on the main loop like every other dialog, never run nested.
      auto* dialog =
          new Gtk::MessageDialog(Glib::ustring::compose(_("Failed to create the folder\n\n%1"), error.what()),
                                 false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_CLOSE, true);
      // Deleted from an idle callback, since the dialog is still emitting its response here.
      dialog->signal_response().connect(
          [dialog](int) { Glib::signal_idle().connect_once([dialog] { delete dialog; }); });
      dialog->show();
      return;
    }
  }
  tab_.reload();
}

}  // namespace Vindle::View
