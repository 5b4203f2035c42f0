#include "mail/client/dialogs/password-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/stylecontext.h>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/util/util-string.h"

PasswordDialog::PasswordDialog(Gtk::Window* parent, bool smtp,
                               const std::shared_ptr<Mirel::AccountInformation>& account, Mirel::ServiceFlag)
    : primary_(_("Mail requires your email password to continue")),
      smtp_label_(_("SMTP Credentials:")),
      user_label_(_("Username:")),
      password_label_(_("Password:")),
      check_remember_(_("Remember password")) {
  set_border_width(6);
  set_deletable(false);
  set_resizable(false);
  if (parent) set_transient_for(*parent);

  const auto& credentials = smtp ? account->get_smtp_credentials() : account->get_imap_credentials();
  const bool remember = smtp ? account->get_smtp_remember_password() : account->get_imap_remember_password();

  grid_.set_margin_start(6);
  grid_.set_margin_end(6);
  grid_.set_margin_bottom(6);
  grid_.set_margin_top(0);
  grid_.set_column_spacing(12);
  grid_.set_row_spacing(6);

  icon_.set_from_icon_name("dialog-password", Gtk::ICON_SIZE_DIALOG);
  icon_.set_valign(Gtk::ALIGN_START);
  grid_.attach(icon_, 0, 0, 1, 4);

  primary_.get_style_context()->add_class("primary");
  primary_.set_line_wrap(true);
  primary_.set_max_width_chars(60);
  primary_.set_xalign(0);
  grid_.attach(primary_, 1, 0, 2, 1);

  grid_.attach(smtp_label_, 1, 1, 2, 1);
  smtp_label_.set_no_show_all(!smtp);

  user_label_.set_xalign(1);
  grid_.attach(user_label_, 1, 2, 1, 1);
  if (credentials && credentials->get_user()) user_.set_text(*credentials->get_user());
  user_.set_hexpand(true);
  user_.set_xalign(0);
  grid_.attach(user_, 2, 2, 1, 1);

  password_label_.set_xalign(1);
  grid_.attach(password_label_, 1, 3, 1, 1);
  entry_password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  entry_password_.set_visibility(false);
  if (credentials && credentials->get_pass()) entry_password_.set_text(*credentials->get_pass());
  grid_.attach(entry_password_, 2, 3, 1, 1);
  // A screen reader names the field by its label.
  password_label_.set_mnemonic_widget(entry_password_);

  check_remember_.set_margin_top(6);
  check_remember_.set_active(remember);
  grid_.attach(check_remember_, 2, 4, 1, 1);

  get_content_area()->pack_start(grid_, true, true);

  add_button(_("Cancel"), Gtk::RESPONSE_CLOSE);
  ok_button_ = add_button(_("Authenticate"), Gtk::RESPONSE_OK);
  ok_button_->get_style_context()->add_class("suggested-action");
  ok_button_->set_sensitive(false);

  show_all();

  entry_password_.signal_changed().connect(sigc::mem_fun(*this, &PasswordDialog::on_password_changed));
  entry_password_.signal_activate().connect([this] {
    if (ok_button_->get_sensitive()) ok_button_->clicked();
  });
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::on_password_changed() {
  ok_button_->set_sensitive(!Mirel::String::is_empty_or_whitespace(std::string(entry_password_.get_text())));
}

void PasswordDialog::on_response(int response_id) {
  if (response_id == Gtk::RESPONSE_CLOSE) {
    // The owner destroys it; hidden now, as a destroyed dialog would be.
    hide();
  } else if (response_id == Gtk::RESPONSE_OK) {
    password_ = entry_password_.get_text();
    remember_password_ = check_remember_.get_active();
  }
}
