#pragma once
// The dialog in which the user enters the first mail account, and in which the program asks again for
// an account's settings when they have to be corrected: the account form in welcome mode, "_Cancel"
// and "_Add", and a busy page in the form's place while the account is validated. Destroying it ends
// the program.
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>

#include <memory>

#include "mail/client/accounts/account-spinner-page.h"
#include "mail/client/accounts/add-edit-page.h"

class LoginDialog : public Gtk::Dialog {
 public:
  LoginDialog();
  explicit LoginDialog(const std::shared_ptr<Mirel::AccountInformation>& info);
  ~LoginDialog() override;

  // Fills the form and shows the problems of `result`.
  void set_account_information(const std::shared_ptr<Mirel::AccountInformation>& info,
                               Mirel::Engine::ValidationResult result);
  std::shared_ptr<Mirel::AccountInformation> get_account_information() { return page_.get_account_information(); }
  // The busy page in the form's place (Cancel and Add insensitive meanwhile), or the form again.
  void show_spinner(bool shown);

  AddEditPage& get_page() { return page_; }
  Gtk::Button* get_ok_button() const { return ok_button_; }
  Gtk::Button* get_cancel_button() const { return cancel_button_; }
  bool get_spinner_shown() const { return spinner_page_.get_visible(); }

 protected:
  void on_show() override;

 private:
  void on_info_changed();

  AddEditPage page_;
  AccountSpinnerPage spinner_page_;
  Gtk::Button* ok_button_ = nullptr;
  Gtk::Button* cancel_button_ = nullptr;
  std::shared_ptr<bool> owned_ = std::make_shared<bool>(true);
};
