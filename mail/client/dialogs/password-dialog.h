#pragma once
// Asks for the password of one service of one account, with a switch to remember it.
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "mail/engine/api/service.h"

namespace Mirel {
class AccountInformation;
}

class PasswordDialog : public Gtk::Dialog {
 public:
  // Shown at once. `smtp` asks for the SMTP password (with its heading), else the IMAP one.
  PasswordDialog(Gtk::Window* parent, bool smtp, const std::shared_ptr<Mirel::AccountInformation>& account,
                 Mirel::ServiceFlag services);
  ~PasswordDialog() override;

  // Empty until OK is answered.
  const std::string& get_password() const { return password_; }
  // The switch's state when OK was answered.
  bool get_remember_password() const { return remember_password_; }

  Gtk::Entry& get_password_entry() { return entry_password_; }
  Gtk::CheckButton& get_remember_button() { return check_remember_; }
  Gtk::Button* get_ok_button() const { return ok_button_; }

 protected:
  void on_response(int response_id) override;

 private:
  void on_password_changed();

  Gtk::Grid grid_;
  Gtk::Image icon_;
  Gtk::Label primary_, smtp_label_, user_label_, user_, password_label_;
  Gtk::Entry entry_password_;
  Gtk::CheckButton check_remember_;
  Gtk::Button* ok_button_ = nullptr;
  std::string password_;
  bool remember_password_ = false;
};
