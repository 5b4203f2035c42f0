/*
 * Declares the dialog and its panes, which share a base that puts them into the dialog's stack. A
 * pane owns its widgets and turns button presses into signals; AccountDialog owns the stack and
 * the panes and decides which pane follows. A pane that shows one account has to be given it
 * before present() is called. The dialog's member order matters, because the panes take the stack
 * by reference while they are built, and alive_ ties background tasks to the dialog's lifetime.
 */
#pragma once
// The modal dialog in which the user lists, adds, edits, reorders and removes mail accounts: one
// window with a stack of panes, one shown at a time. It validates, stores and removes nothing itself:
// the controller does, and the engine's registry is read for the list.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/treeview.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/accounts/account-spinner-page.h"
#include "mail/client/accounts/add-edit-page.h"

namespace Mirel {
class AccountController;
class AccountInformation;
namespace RFC822 {
class MailboxAddress;
}
}  // namespace Mirel

// Base of the panes. Construction adds the pane to the stack, which is held by reference and has
// to outlive it; present() is virtual so that a pane can refresh itself when shown.
class AccountDialogPane : public Gtk::Box {
 public:
  explicit AccountDialogPane(Gtk::Stack& stack);
  // Makes this pane the one shown.
  virtual void present();

 protected:
  Gtk::Stack& stack_;
};

// The list of accounts, one row per address. The row order is the accounts' order, so dragging a
// row renumbers them. The edit and delete signals carry the address, which the dialog turns back
// into an account.
class AccountDialogAccountListPane : public AccountDialogPane {
 public:
  // Model column numbers; they follow the order of the add() calls in Columns, so both have to
  // change together.
  enum Column { ACCOUNT_NICKNAME = 0, ACCOUNT_ADDRESS = 1 };

  AccountDialogAccountListPane(Gtk::Stack& stack, Mirel::AccountController& controller);
  ~AccountDialogAccountListPane() override;

  // The address of the one selected row, or none.
  std::optional<std::string> get_selected_account() const;
  Gtk::TreeView& get_view() { return view_; }
  const Glib::RefPtr<Gtk::ListStore>& get_model() const { return model_; }
  Gtk::ToolButton& get_add_button() { return add_button_; }
  Gtk::ToolButton& get_edit_button() { return edit_button_; }
  Gtk::ToolButton& get_delete_button() { return delete_button_; }

  sigc::signal<void()>& signal_add_account() { return add_account_; }
  sigc::signal<void(const std::string&)>& signal_edit_account() { return edit_account_; }
  sigc::signal<void(const std::string&)>& signal_delete_account() { return delete_account_; }

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(nickname);
      add(address);
    }
    Gtk::TreeModelColumn<Glib::ustring> nickname, address;
  };
  void add_account_to_list(const std::shared_ptr<Mirel::AccountInformation>& info);
  void on_account_removed(const std::shared_ptr<Mirel::AccountInformation>& info);
  std::optional<Gtk::TreeModel::iterator> list_contains(const std::string& address) const;
  void update_buttons();
  void update_ordinals();

  Mirel::AccountController& controller_;
  // Declared before model_, which is created from it in the initializer list.
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> model_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::TreeView view_;
  Gtk::Toolbar toolbar_;
  Gtk::ToolButton add_button_, edit_button_, delete_button_;
  // By address, the connection that keeps a row's nickname current; the entry goes when the
  // account is removed.
  std::map<std::string, Halcyra::ScopedConnection> notify_;
  // The subscriptions to the engine's signals. Their slots call this pane, so they must not
  // outlast it.
  Halcyra::Connections connections_;
  sigc::signal<void()> add_account_;
  sigc::signal<void(const std::string&)> edit_account_;
  sigc::signal<void(const std::string&)> delete_account_;
};

// One form for both adding and editing. The page holds the fields; the pane adds the buttons,
// enables OK while the page is complete and sends the page's settings with signal_ok.
class AccountDialogAddEditPane : public AccountDialogPane {
 public:
  explicit AccountDialogAddEditPane(Gtk::Stack& stack);

  // Also chooses the OK button's label: Save for EDIT, Add otherwise.
  void set_mode(AddEditPage::PageMode mode);
  AddEditPage::PageMode get_mode() const { return page_.get_mode(); }
  void set_account_information(const std::shared_ptr<Mirel::AccountInformation>& info,
                               Mirel::Engine::ValidationResult result) {
    page_.set_account_information(info, result);
  }
  void set_validation_result(Mirel::Engine::ValidationResult result) { page_.set_validation_result(result); }
  void reset_all() { page_.reset_all(); }
  AddEditPage& get_add_edit_page() { return page_; }
  Gtk::Button& get_ok_button() { return ok_button_; }
  Gtk::Button& get_cancel_button() { return cancel_button_; }
  // Refreshes the page and the OK button as well, so set the mode, account and result before
  // calling it.
  void present() override;

  sigc::signal<void(const std::shared_ptr<Mirel::AccountInformation>&)>& signal_ok() { return ok_; }
  sigc::signal<void()>& signal_cancel() { return cancel_; }
  // The address the form shows.
  sigc::signal<void(const std::string&)>& signal_edit_alternate_emails() { return edit_alternate_emails_; }

 private:
  void on_info_changed();

  AddEditPage page_;
  Gtk::ButtonBox buttons_;
  Gtk::Button cancel_button_, ok_button_;
  sigc::signal<void(const std::shared_ptr<Mirel::AccountInformation>&)> ok_;
  sigc::signal<void()> cancel_;
  sigc::signal<void(const std::string&)> edit_alternate_emails_;
};

// The editor of an account's additional addresses. Update replaces them in the account's registered
// settings and stores them; Cancel leaves them as they were.
class AccountDialogEditAlternateEmailsPane : public AccountDialogPane {
 public:
  explicit AccountDialogEditAlternateEmailsPane(Gtk::Stack& stack);

  // Discards unsaved edits and loads the addresses of info. Update later changes that same object,
  // so pass the registered settings, not a copy.
  void set_account(const std::shared_ptr<Mirel::AccountInformation>& info);
  const std::string& get_email() const { return email_; }
  bool get_changed() const { return changed_; }
  // The additional addresses as the pane holds them, in the order they were listed.
  const std::vector<std::shared_ptr<Mirel::RFC822::MailboxAddress>>& get_mailboxes() const { return mailboxes_; }

  Gtk::Label& get_title_label() { return title_label_; }
  Gtk::Entry& get_email_entry() { return email_entry_; }
  Gtk::Button& get_add_button() { return add_button_; }
  Gtk::ListBox& get_address_listbox() { return address_listbox_; }
  Gtk::ToolButton& get_delete_button() { return delete_button_; }
  Gtk::Button& get_cancel_button() { return cancel_button_; }
  Gtk::Button& get_update_button() { return update_button_; }

  sigc::signal<void()>& signal_done() { return done_; }

 private:
  // mark_changed is false while an account is loaded and true for an address the user adds.
  void add_mailbox(const std::shared_ptr<Mirel::RFC822::MailboxAddress>& mailbox, bool mark_changed);
  bool holds(const Mirel::RFC822::MailboxAddress& mailbox) const;
  // Deletes the row too; the pointer is invalid afterwards.
  void remove_row(Gtk::Widget* row);
  // The entry's text as the one mailbox it may add, or none.
  std::shared_ptr<Mirel::RFC822::MailboxAddress> validate_address_text(const std::string& text) const;
  void set_changed(bool changed);
  void update_add_button();
  void on_add_clicked();
  void on_delete_clicked();
  void on_update_clicked();

  // Used for the title, and as the account's own address when primary_ is null.
  std::string email_;
  bool changed_ = false;
  std::shared_ptr<Mirel::AccountInformation> account_;
  std::shared_ptr<Mirel::RFC822::MailboxAddress> primary_;
  // Element i belongs to row i of address_listbox_, so the two have to be changed together.
  std::vector<std::shared_ptr<Mirel::RFC822::MailboxAddress>> mailboxes_;
  Gtk::Label title_label_, note_label_;
  Gtk::Entry email_entry_;
  Gtk::Button add_button_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::ListBox address_listbox_;
  Gtk::Toolbar toolbar_;
  Gtk::ToolButton delete_button_;
  Gtk::ButtonBox buttons_;
  Gtk::Button cancel_button_, update_button_;
  sigc::signal<void()> done_;
};

// Asks before an account is removed. Call set_account first: it supplies the names shown and the
// account that signal_remove_account passes on.
class AccountDialogRemoveConfirmPane : public AccountDialogPane {
 public:
  explicit AccountDialogRemoveConfirmPane(Gtk::Stack& stack);
  void set_account(const std::shared_ptr<Mirel::AccountInformation>& info);
  // The dialog connects to this button directly; the pane has no signal for cancelling.
  Gtk::Button cancel_button;
  Gtk::Button& get_remove_button() { return remove_button_; }
  sigc::signal<void(const std::shared_ptr<Mirel::AccountInformation>&)>& signal_remove_account() {
    return remove_account_;
  }

 private:
  std::shared_ptr<Mirel::AccountInformation> account_;
  Gtk::Grid grid_;
  Gtk::Image icon_;
  Gtk::Label primary_, secondary_, nickname_label_, nickname_, email_label_, email_;
  Gtk::ButtonBox buttons_;
  Gtk::Button remove_button_;
  sigc::signal<void(const std::shared_ptr<Mirel::AccountInformation>&)> remove_account_;
};

// Tells the user that an open composer prevents the removal; OK leads back to the list.
class AccountDialogRemoveFailPane : public AccountDialogPane {
 public:
  explicit AccountDialogRemoveFailPane(Gtk::Stack& stack);
  Gtk::Button& get_ok_button() { return ok_button_; }
  sigc::signal<void()>& signal_ok() { return ok_; }

 private:
  Gtk::Image icon_;
  Gtk::Label title_, text_;
  Gtk::Button ok_button_;
  sigc::signal<void()> ok_;
};

// Shown from OK on the form until the validation has answered. It offers no signal, so the dialog
// itself has to move on from it.
class AccountDialogSpinnerPane : public AccountDialogPane {
 public:
  explicit AccountDialogSpinnerPane(Gtk::Stack& stack);

 private:
  AccountSpinnerPage page_;
};

class AccountDialog : public Gtk::Dialog {
 public:
  // parent may be null. controller is kept by reference and must outlive the dialog as well as a
  // removal the dialog has started.
  AccountDialog(Gtk::Window* parent, Mirel::AccountController& controller);
  ~AccountDialog() override;

  AccountDialogAccountListPane& get_account_list_pane() { return account_list_pane_; }
  AccountDialogAddEditPane& get_add_edit_pane() { return add_edit_pane_; }
  AccountDialogRemoveConfirmPane& get_remove_confirm_pane() { return remove_confirm_pane_; }
  AccountDialogRemoveFailPane& get_remove_fail_pane() { return remove_fail_pane_; }
  AccountDialogSpinnerPane& get_spinner_pane() { return spinner_pane_; }
  AccountDialogEditAlternateEmailsPane& get_edit_alternate_emails_pane() { return edit_alternate_emails_pane_; }
  Gtk::Widget* get_visible_pane() { return stack_.get_visible_child(); }

 private:
  void on_add_account();
  void on_edit_account(const std::string& email);
  void on_delete_account(const std::string& email);
  void on_save_add_or_edit(const std::shared_ptr<Mirel::AccountInformation>& info);
  std::shared_ptr<Mirel::AccountInformation> get_account_info_for_email(const std::string& email);
  Halcyra::Task<void> do_save_or_edit_async(std::shared_ptr<Mirel::AccountInformation> info,
                                            Mirel::Engine::ValidationOption options);

  Mirel::AccountController& controller_;
  // Declared before the panes, since members are built in declaration order and a pane adds itself
  // to the stack in its constructor. Destruction runs the other way, so the stack outlives the
  // panes.
  Gtk::Stack stack_;
  AccountDialogAccountListPane account_list_pane_;
  AccountDialogAddEditPane add_edit_pane_;
  AccountDialogSpinnerPane spinner_pane_;
  AccountDialogRemoveConfirmPane remove_confirm_pane_;
  AccountDialogRemoveFailPane remove_fail_pane_;
  AccountDialogEditAlternateEmailsPane edit_alternate_emails_pane_;
  // Cleared when the dialog goes, so that work it started does not come back to it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
