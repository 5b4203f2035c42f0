/*
 * Reads and writes the account data straight in the GTK widgets, so what an inline getter returns
 * is whatever the field holds at that moment. Beside the widgets the page keeps a mode, the last
 * validation result and a flag for each port. A change is announced through info_changed_, after
 * which the holder can ask is_complete() and take the settings from get_account_information(). A
 * validation's outcome goes in through set_validation_result() and shows once update_ui() runs, so
 * the two are called in that order.
 */
#pragma once
// The form that holds one mail account's settings: the provider, names, address and password, and
// for "Other" the IMAP and SMTP servers by hand. It builds account settings from its fields, fills its
// fields from them, says when it is complete enough to submit, and shows the problems a validation
// reported. It contacts no server itself.
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>
#include <gtkmm/textview.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/engine.h"
#include "mail/engine/api/service-provider.h"

namespace Mirel {
// A forward declaration is enough here because this header only passes the type around inside
// std::shared_ptr; code that looks into the settings needs the full header.
class AccountInformation;
}

// The inline accessors dereference their widget pointers without a check. Each of those pointers
// starts null, so it has to be set before the first accessor call.
class AddEditPage : public Gtk::Box {
 public:
  enum class PageMode { WELCOME = 0, ADD = 1, EDIT = 2 };
  using ValidationResult = Mirel::Engine::ValidationResult;

  AddEditPage();
  ~AddEditPage() override;

  PageMode get_mode() const { return mode_; }
  void set_mode(PageMode mode);

  Mirel::ServiceProvider get_service_provider() const;
  void set_service_provider(Mirel::ServiceProvider provider);

  // The entry's text as a port number; 0 when it does not read as one.
  uint16_t get_imap_port() const;
  // The type limits the value to 0 to 65535, and a wider integer wraps on the way in: 65536
  // arrives as 0, which is also what get_imap_port() gives for text that is not a port. Check the
  // range before calling.
  void set_imap_port(uint16_t port);
  uint16_t get_smtp_port() const;
  void set_smtp_port(uint16_t port);

  // Entry text comes back exactly as typed, with no trimming, and as UTF-8 bytes: size() counts
  // bytes, so a name with one "é" is one longer than its letters. The same holds for the other
  // inline text getters.
  std::string get_real_name() const { return entry_real_name_->get_text(); }
  // GTK emits an entry's "changed" when set_text() alters the text, just as for typing, so
  // connected handlers run before this call returns. Filling several fields in a row can therefore
  // expose half-filled states to them.
  void set_real_name(const std::string& v) { entry_real_name_->set_text(v); }
  // The nickname entry's text, or in WELCOME mode (where that field is hidden) the address.
  std::string get_nickname() const;
  // Writes the entry in every mode, but in WELCOME mode get_nickname() answers with the address,
  // so a value set here does not read back until the mode changes.
  void set_nickname(const std::string& v) { entry_nickname_->set_text(v); }
  std::string get_email_address() const { return entry_email_->get_text(); }
  void set_email_address(const std::string& v) { entry_email_->set_text(v); }
  std::string get_password() const { return entry_password_->get_text(); }
  void set_password(const std::string& v) { entry_password_->set_text(v); }
  std::string get_imap_username() const { return entry_imap_username_->get_text(); }
  void set_imap_username(const std::string& v) { entry_imap_username_->set_text(v); }
  std::string get_imap_password() const { return entry_imap_password_->get_text(); }
  void set_imap_password(const std::string& v) { entry_imap_password_->set_text(v); }
  std::string get_smtp_username() const { return entry_smtp_username_->get_text(); }
  void set_smtp_username(const std::string& v) { entry_smtp_username_->set_text(v); }
  std::string get_smtp_password() const { return entry_smtp_password_->get_text(); }
  void set_smtp_password(const std::string& v) { entry_smtp_password_->set_text(v); }
  std::string get_imap_host() const { return entry_imap_host_->get_text(); }
  void set_imap_host(const std::string& v) { entry_imap_host_->set_text(v); }
  std::string get_smtp_host() const { return entry_smtp_host_->get_text(); }
  void set_smtp_host(const std::string& v) { entry_smtp_host_->set_text(v); }
  bool get_remember_password() const { return check_remember_password_->get_active(); }
  void set_remember_password(bool v) { check_remember_password_->set_active(v); }
  bool get_save_sent_mail() const { return check_save_sent_mail_->get_active(); }
  void set_save_sent_mail(bool v) { check_save_sent_mail_->set_active(v); }
  bool get_save_drafts() const { return check_save_drafts_->get_active(); }
  void set_save_drafts(bool v) { check_save_drafts_->set_active(v); }
  bool get_use_email_signature() const { return check_use_email_signature_->get_active(); }
  void set_use_email_signature(bool v) { check_use_email_signature_->set_active(v); }
  std::string get_email_signature() const;
  void set_email_signature(const std::optional<std::string>& v);
  // Reads this one box only. It says nothing about check_smtp_noauth_, so code that decides how to
  // log in to SMTP has to look at both getters.
  bool get_smtp_use_imap_credentials() const { return check_use_imap_credentials_->get_active(); }
  void set_smtp_use_imap_credentials(bool v) { check_use_imap_credentials_->set_active(v); }
  bool get_smtp_noauth() const { return check_smtp_noauth_->get_active(); }
  void set_smtp_noauth(bool v) { check_smtp_noauth_->set_active(v); }
  // True for the encryption index (1 TLS from the start, 2 STARTTLS); writing true selects it,
  // writing false changes nothing.
  bool get_imap_ssl() const { return combo_imap_encryption_->get_active_row_number() == 1; }
  // Of several calls, the last one given true wins: set_imap_ssl(true) and then
  // set_imap_starttls(true) ends on row 2. With row 1 selected, set_imap_ssl(false) leaves row 1
  // in place, so going back to no encryption means selecting the row through
  // get_imap_encryption_combo().
  void set_imap_ssl(bool v) { if (v) combo_imap_encryption_->set_active(1); }
  // GTK reports row -1 when nothing is selected, so both this getter and get_imap_ssl() are false
  // then, the same answer as for row 0.
  bool get_imap_starttls() const { return combo_imap_encryption_->get_active_row_number() == 2; }
  void set_imap_starttls(bool v) { if (v) combo_imap_encryption_->set_active(2); }
  bool get_smtp_ssl() const { return combo_smtp_encryption_->get_active_row_number() == 1; }
  void set_smtp_ssl(bool v) { if (v) combo_smtp_encryption_->set_active(1); }
  bool get_smtp_starttls() const { return combo_smtp_encryption_->get_active_row_number() == 2; }
  void set_smtp_starttls(bool v) { if (v) combo_smtp_encryption_->set_active(2); }
  // The download period in days; -1 is everything.
  int get_storage_length() const;
  void set_storage_length(int days);

  // Returns the stored result without checking the fields, so it describes the settings that were
  // validated, not necessarily what is typed now.
  ValidationResult get_validation_result() const { return validation_result_; }
  // Shown at the next update_ui().
  void set_validation_result(ValidationResult result) { validation_result_ = result; }
  void set_other_info_sensitive(bool sensitive);

  bool is_complete() const;
  // Visibility, sensitivity, the problems found and the first focus.
  void update_ui();

  // New settings built from the fields (a copy of a registered account's, or a new account's), or
  // none when the engine cannot give them.
  std::shared_ptr<Mirel::AccountInformation> get_account_information();
  void set_account_information(const std::shared_ptr<Mirel::AccountInformation>& info, ValidationResult result);
  // Every field from the defaults.
  void reset_all();

  // The error text as shown (markup), for the dialogs that hold the form.
  std::string get_error_markup() const { return label_error_->get_label(); }
  // GTK's get_visible() is the label's own flag and ignores its parents, so this can be true while
  // the page itself is not on screen.
  bool get_error_visible() const { return label_error_->get_visible(); }
  // The fields, for the dialogs that hold the form and for tests that fill it as a user would.
  Gtk::ComboBoxText& get_service_combo() { return *combo_service_; }
  // The references handed out here point at the page's own widgets and must not be kept longer
  // than the page.
  Gtk::ComboBoxText& get_imap_encryption_combo() { return *combo_imap_encryption_; }
  Gtk::ComboBoxText& get_smtp_encryption_combo() { return *combo_smtp_encryption_; }
  Gtk::ComboBoxText& get_storage_combo() { return *combo_storage_; }
  Gtk::Entry& get_imap_port_entry() { return *entry_imap_port_; }
  Gtk::Entry& get_smtp_port_entry() { return *entry_smtp_port_; }
  Gtk::Entry& get_nickname_entry() { return *entry_nickname_; }
  Gtk::Entry& get_email_entry() { return *entry_email_; }
  Gtk::Button& get_edit_alternate_email_button() { return *edit_alternate_email_button_; }
  Gtk::Entry& get_password_entry() { return *entry_password_; }
  Gtk::Entry& get_smtp_username_entry() { return *entry_smtp_username_; }
  Gtk::Entry& get_smtp_password_entry() { return *entry_smtp_password_; }
  Gtk::Widget& get_other_info() { return *other_info_; }
  Gtk::CheckButton& get_use_imap_credentials_check() { return *check_use_imap_credentials_; }
  Gtk::CheckButton& get_smtp_noauth_check() { return *check_smtp_noauth_; }
  Gtk::CheckButton& get_remember_password_check() { return *check_remember_password_; }

  // Any field changed.
  sigc::signal<void()>& signal_info_changed() { return info_changed_; }
  // The visible layout was recomputed.
  sigc::signal<void()>& signal_size_changed() { return size_changed_; }
  // The signals are returned by reference so that holders can connect. A plain lambda slot is not
  // tracked by sigc, so disconnect it if something it captures can die before the page.
  sigc::signal<void()>& signal_edit_alternate_emails() { return edit_alternate_emails_; }

  // GTK's stock show_all() also shows children that were hidden on purpose, such as the nickname
  // field in WELCOME mode. A change to this override has to leave those hidden.
  void show_all_vfunc() override;

 private:
  // The arguments are positional, and neighbours convert into each other silently. Swapping
  // imap_port and imap_ssl, say 993 and true, still compiles and gives port 1 with TLS on. Check
  // the order at each call when adding or moving a parameter.
  void set_all_info(const std::optional<std::string>& real_name, const std::optional<std::string>& nickname,
                    const std::optional<std::string>& email, const std::optional<std::string>& imap_username,
                    const std::optional<std::string>& imap_password, bool remember_password,
                    const std::optional<std::string>& smtp_username, const std::optional<std::string>& smtp_password,
                    Mirel::ServiceProvider provider, bool save_sent_mail, bool allow_save_sent_mail,
                    const std::optional<std::string>& imap_host, uint16_t imap_port, bool imap_ssl,
                    bool imap_starttls, const std::optional<std::string>& smtp_host, uint16_t smtp_port,
                    bool smtp_ssl, bool smtp_starttls, bool smtp_use_imap_credentials, bool smtp_noauth,
                    int prefetch_days, bool save_drafts, bool use_signature,
                    const std::optional<std::string>& signature, ValidationResult result);
  void on_changed() { info_changed_.emit(); }
  void on_email_changed();
  void on_password_changed();
  // An untouched port follows the security chosen: none, TLS from the start, STARTTLS.
  void on_encryption_changed(Gtk::ComboBoxText& combo, Gtk::Entry& port, bool& edited,
                             const std::array<uint16_t, 3>& defaults);
  // Takes the arguments of GTK's "insert-text", which is emitted before the text goes in, so a
  // handler can still refuse or alter it. `position` is both input and output: a handler that
  // inserts text itself must leave it just after what it inserted.
  void on_port_insert_text(Gtk::Entry& entry, bool& edited, const Glib::ustring& text, int* position);
  void on_nickname_insert_text(const Glib::ustring& text, int* position);
  void on_smtp_auth_changed(Gtk::CheckButton& toggled);
  void on_signature_stack_changed();
  void fix_credentials_for_supported_provider();
  std::string error_text() const;

  // Declared first and so destroyed last among the members: the signals go before it, then the
  // signature widgets. The raw widget pointers below own nothing.
  Glib::RefPtr<Gtk::Builder> builder_;
  PageMode mode_ = PageMode::WELCOME;
  // False means the port is untouched. The handlers take the flag by reference, so the same code
  // serves IMAP and SMTP, each call pairing an entry with its own flag.
  bool edited_imap_port_ = false;
  bool edited_smtp_port_ = false;
  // The values combine as bit flags, so one result can carry several problems at once, such as a
  // failed IMAP and a failed SMTP connection. OK means none was reported.
  ValidationResult validation_result_ = ValidationResult::OK;
  bool focus_pending_ = true;
  std::string smtp_username_stash_;
  std::string smtp_password_stash_;
  bool in_auth_change_ = false;

  Gtk::Box* container_ = nullptr;
  Gtk::Image* application_icon_ = nullptr;
  Gtk::Label* label_welcome_ = nullptr;
  Gtk::Label* label_error_ = nullptr;
  Gtk::ComboBoxText* combo_service_ = nullptr;
  Gtk::Entry* entry_real_name_ = nullptr;
  Gtk::Label* label_nickname_ = nullptr;
  Gtk::Entry* entry_nickname_ = nullptr;
  Gtk::Entry* entry_email_ = nullptr;
  Gtk::Label* label_password_ = nullptr;
  Gtk::Entry* entry_password_ = nullptr;
  Gtk::CheckButton* check_remember_password_ = nullptr;
  Gtk::CheckButton* check_save_sent_mail_ = nullptr;
  Gtk::Button* edit_alternate_email_button_ = nullptr;
  Gtk::Widget* other_info_ = nullptr;
  Gtk::Entry* entry_imap_host_ = nullptr;
  Gtk::Entry* entry_imap_port_ = nullptr;
  Gtk::Entry* entry_imap_username_ = nullptr;
  Gtk::Entry* entry_imap_password_ = nullptr;
  Gtk::ComboBoxText* combo_imap_encryption_ = nullptr;
  Gtk::Entry* entry_smtp_host_ = nullptr;
  Gtk::Entry* entry_smtp_port_ = nullptr;
  Gtk::Entry* entry_smtp_username_ = nullptr;
  Gtk::Entry* entry_smtp_password_ = nullptr;
  Gtk::ComboBoxText* combo_smtp_encryption_ = nullptr;
  Gtk::CheckButton* check_use_imap_credentials_ = nullptr;
  Gtk::CheckButton* check_smtp_noauth_ = nullptr;
  Gtk::Widget* storage_container_ = nullptr;
  Gtk::ComboBoxText* combo_storage_ = nullptr;
  Gtk::Widget* composer_container_ = nullptr;
  Gtk::CheckButton* check_save_drafts_ = nullptr;
  Gtk::CheckButton* check_use_email_signature_ = nullptr;
  Gtk::Box* signature_box_ = nullptr;

  // These widgets are members by value, unlike the pointers above, and are destroyed in reverse
  // order: the text view before the scrolled windows, the switcher before the stack.
  Gtk::Stack signature_stack_;
  Gtk::StackSwitcher signature_switcher_;
  Gtk::ScrolledWindow edit_window_, preview_window_;
  Gtk::TextView signature_view_;
  // Typed as a plain Gtk::Widget, so including this header does not pull in a web view's header.
  // It is null until one is assigned.
  Gtk::Widget* preview_web_view_ = nullptr;

  sigc::signal<void()> info_changed_;
  sigc::signal<void()> size_changed_;
  sigc::signal<void()> edit_alternate_emails_;
};
