/*
 * Wraps GTK's application chooser in an object that puts one question. create() builds and shows
 * the dialog and announces it through signal_shown(); get_app_info() then suspends until there is
 * a response, and hides the dialog. The object holds its own references to the dialog and the
 * check box, so both pointers stay valid until the destructor, even when the parent window takes
 * the dialog down with it.
 */
#include "files/libwidgets/dialogs/choose-app-dialog.h"

#include <glib/gi18n-lib.h>
#include <giomm/fileinfo.h>

#include "common/gtk/dialog-response.h"
#include "common/log.h"

namespace Zilm {

sigc::signal<void(ChooseAppDialog&)>& ChooseAppDialog::signal_shown() {
  static sigc::signal<void(ChooseAppDialog&)> shown;
  return shown;
}

std::shared_ptr<ChooseAppDialog> ChooseAppDialog::create(Gtk::Widget* parent, const Glib::RefPtr<Gio::File>& file) {
  if (!file) {
    HLOG_WARNING("zilm_choose_app_dialog_construct: assertion 'file != NULL' failed");
    return {};
  }
  // The constructor is private, so std::make_shared could not call it. The signal follows once the
  // object is complete, so a listener may use its getters.
  std::shared_ptr<ChooseAppDialog> self(new ChooseAppDialog(parent, file));
  signal_shown().emit(*self);
  return self;
}

ChooseAppDialog::ChooseAppDialog(Gtk::Widget* parent, const Glib::RefPtr<Gio::File>& file) : file_(file) {
  GtkWindow* parent_window = parent && GTK_IS_WINDOW(parent->gobj()) ? GTK_WINDOW(parent->gobj()) : nullptr;
  dialog_ = gtk_app_chooser_dialog_new(parent_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                       file->gobj());
  g_object_ref(dialog_);
  gtk_window_set_deletable(GTK_WINDOW(dialog_), FALSE);
  GtkWidget* chooser = gtk_app_chooser_dialog_get_widget(GTK_APP_CHOOSER_DIALOG(dialog_));
  gtk_app_chooser_widget_set_show_recommended(GTK_APP_CHOOSER_WIDGET(chooser), TRUE);
  check_box_ = gtk_check_button_new_with_label(_("Set as default"));
  // A new widget's reference is floating; sinking it makes it ours, and the container below takes
  // another.
  g_object_ref_sink(check_box_);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check_box_), TRUE);
  gtk_widget_show(check_box_);
  // The action area is the place beside the response buttons; a secondary child stands apart from them.
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog_));
  gtk_container_add(GTK_CONTAINER(area), check_box_);
  if (GTK_IS_BUTTON_BOX(area)) gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(area), check_box_, TRUE);
  gtk_widget_show(dialog_);
}

ChooseAppDialog::~ChooseAppDialog() {
  // The dialog is destroyed while our reference still keeps it valid; the references are given up
  // after that.
  gtk_widget_destroy(dialog_);
  g_object_unref(check_box_);
  g_object_unref(dialog_);
}

Halcyra::Task<Glib::RefPtr<Gio::AppInfo>> ChooseAppDialog::get_app_info() {
  Glib::RefPtr<Gio::AppInfo> app;
  // A second call gets null at once instead of waiting on a dialog that was already asked.
  if (asked_) co_return app;
  asked_ = true;
  auto* dialog = Glib::wrap(GTK_DIALOG(dialog_));
  const int response = co_await Halcyra::Gtk::dialog_response(*dialog, {});
  if (response == GTK_RESPONSE_OK) {
    // The chooser returns a new reference, which the wrapper takes over; it is null when nothing
    // is selected.
    app = Glib::wrap(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog_)));
    if (app && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check_box_))) {
      // A failure to read the type or to set the default is logged, and the chosen application is
      // still returned.
      try {
        auto info = file_->query_info(G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
        app->set_as_default_for_type(info->get_attribute_string(G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE));
      } catch (const Glib::Error& e) {
        HLOG_CRITICAL("Could not set as default: %s", e.what().c_str());
      }
    }
  }
  gtk_widget_hide(dialog_);
  co_return app;
}

}  // namespace Zilm
