/*
 * Keeps the account form and the busy page in one content area and shows one of them at a time.
 * Form changes and page switches both end in on_info_changed, which works out anew whether Add can
 * be pressed. A flag shared with the "destroy" handler tells the user's closing of the dialog from
 * its deletion by the program.
 */
#include "mail/client/accounts/login-dialog.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "mail/client/application/application.h"

LoginDialog::LoginDialog() {
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  set_deletable(false);
  set_size_request(450, -1);
  set_border_width(5);
  page_.property_margin() = 5;
  spinner_page_.property_margin() = 5;
  get_content_area()->pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
  get_content_area()->pack_start(spinner_page_, Gtk::PACK_EXPAND_WIDGET);
  // Without this, a show_all() on the dialog would reveal the busy page along with the form.
  spinner_page_.set_no_show_all(true);
  spinner_page_.hide();
  cancel_button_ = add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  ok_button_ = add_button(_("_Add"), Gtk::RESPONSE_OK);
  ok_button_->set_can_default(true);
  set_default_response(Gtk::RESPONSE_OK);
  get_action_area()->show();
  page_.signal_info_changed().connect(sigc::mem_fun(*this, &LoginDialog::on_info_changed));
  // The toolkit raises 1 by 1 to the smallest size the content needs, so the window shrinks when
  // the form does.
  page_.signal_size_changed().connect([this] { resize(1, 1); });
  // Not when the program itself lets go of the dialog.
  g_signal_connect_data(
      gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer owned) {
        // The handler has its own shared_ptr to the flag, so it can read it even after the
        // dialog's members are gone.
        if (!**static_cast<std::shared_ptr<bool>*>(owned)) return;
        HLOG_DEBUG("User closed login dialog, exiting...");
        if (auto* app = Mirel::Application::get_instance()) app->exit(1);
      }),
      new std::shared_ptr<bool>(owned_),
      +[](gpointer owned, GClosure*) { delete static_cast<std::shared_ptr<bool>*>(owned); }, GConnectFlags(0));
  on_info_changed();
}

LoginDialog::LoginDialog(const std::shared_ptr<Mirel::AccountInformation>& info) : LoginDialog() {
  page_.set_account_information(info, Mirel::Engine::ValidationResult::OK);
}

// This body runs before the base destructor destroys the widget, so the handler finds false and
// does not exit the program.
LoginDialog::~LoginDialog() { *owned_ = false; }

void LoginDialog::set_account_information(const std::shared_ptr<Mirel::AccountInformation>& info,
                                          Mirel::Engine::ValidationResult result) {
  page_.set_account_information(info, result);
  page_.update_ui();
}

void LoginDialog::show_spinner(bool shown) {
  spinner_page_.set_visible(shown);
  page_.set_visible(!shown);
  cancel_button_->set_sensitive(!shown);
  // Must follow the visibility change above, which on_info_changed reads.
  on_info_changed();
}

void LoginDialog::on_info_changed() {
  ok_button_->set_sensitive(!spinner_page_.get_visible() && page_.is_complete());
}

void LoginDialog::on_show() {
  page_.update_ui();
  Gtk::Dialog::on_show();
}
