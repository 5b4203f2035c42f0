#pragma once
// The busy page shown in place of the account form while an account is validated.
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

class AccountSpinnerPage : public Gtk::Grid {
 public:
  AccountSpinnerPage();
  ~AccountSpinnerPage() override;

 private:
  Gtk::Spinner spinner_;
  Gtk::Label label_;
};
