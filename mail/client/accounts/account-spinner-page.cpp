#include "mail/client/accounts/account-spinner-page.h"

#include <glib/gi18n-lib.h>

AccountSpinnerPage::AccountSpinnerPage() {
  set_orientation(Gtk::ORIENTATION_VERTICAL);
  set_row_spacing(12);
  property_margin() = 12;
  spinner_.set_size_request(48, 48);
  spinner_.set_hexpand(true);
  spinner_.set_vexpand(true);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_END);
  spinner_.start();
  label_.set_text(_("Please wait while Mail validates your account."));
  label_.set_hexpand(true);
  label_.set_vexpand(true);
  label_.set_halign(Gtk::ALIGN_CENTER);
  label_.set_valign(Gtk::ALIGN_START);
  add(spinner_);
  add(label_);
  show_all_children();
}

AccountSpinnerPage::~AccountSpinnerPage() = default;
