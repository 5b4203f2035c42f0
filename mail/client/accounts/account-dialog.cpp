/*
 * Builds the panes of the account dialog and moves the user between them. The panes do not know
 * each other: they emit signals, which the dialog's constructor connects, and a pane that needs
 * data is filled before it is presented. Accounts travel as email addresses, looked up in the
 * engine's registry, or as shared settings objects. Validation, removal and password fetching run
 * as coroutines that hold a copy of alive_ and look at it after waiting, before they touch the
 * dialog again. The account list follows the registry's added and removed signals, and its row
 * order is written back as the accounts' ordinals.
 */
#include "mail/client/accounts/account-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>

#include <algorithm>
#include <vector>

#include "common/log.h"
#include "mail/client/accounts/account-controller.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/util/util-gtk.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/util/util-html.h"
#include "mail/engine/util/util-string.h"

namespace {

using Option = Mirel::Engine::ValidationOption;
using Result = Mirel::Engine::ValidationResult;

// Two absent credentials count as equal, and one absent against one present as different, so
// gaining or losing a login is seen as a change. Comparing the pointers first settles the case of
// both null without dereferencing either.
bool same_credentials(const std::shared_ptr<Mirel::Credentials>& a, const std::shared_ptr<Mirel::Credentials>& b) {
  return a == b || (a && b && *a == *b);
}

}  // namespace

AccountDialogPane::AccountDialogPane(Gtk::Stack& stack) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), stack_(stack) {
  stack_.add(*this);
}

void AccountDialogPane::present() { stack_.set_visible_child(*this); }

// The list of accounts.

AccountDialogAccountListPane::AccountDialogAccountListPane(Gtk::Stack& stack, Mirel::AccountController& controller)
    : AccountDialogPane(stack), controller_(controller), model_(Gtk::ListStore::create(columns_)) {
  view_.set_model(model_);
  view_.set_headers_visible(false);
  view_.set_enable_search(false);
  view_.set_reorderable(true);
  for (auto [title, column] : {std::pair{_("Nickname"), &columns_.nickname}, {_("Address"), &columns_.address}}) {
    const int n = view_.append_column(title, *column);
    view_.get_column(n - 1)->set_expand(true);
  }
  scrolled_.set_shadow_type(Gtk::SHADOW_IN);
  scrolled_.add(view_);
  scrolled_.get_style_context()->add_class("bottom");
  toolbar_.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  toolbar_.set_icon_size(Gtk::ICON_SIZE_SMALL_TOOLBAR);
  toolbar_.get_style_context()->add_class("inline-toolbar");
  toolbar_.get_style_context()->add_class("top");
  const std::tuple<Gtk::ToolButton*, const char*, const char*> buttons[] = {
      {&add_button_, "list-add-symbolic", N_("Add account")},
      {&edit_button_, "edit-symbolic", N_("Edit account")},
      {&delete_button_, "list-remove-symbolic", N_("Remove account")}};
  for (const auto& [button, icon, tip] : buttons) {
    button->set_icon_name(icon);
    button->set_tooltip_text(_(tip));
    button->set_label(_(tip));
    toolbar_.append(*button);
  }
  auto* container = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  container->pack_start(scrolled_, Gtk::PACK_EXPAND_WIDGET);
  container->pack_start(toolbar_, Gtk::PACK_SHRINK);
  pack_end(*container, Gtk::PACK_EXPAND_WIDGET);

  add_button_.signal_clicked().connect([this] { add_account_.emit(); });
  edit_button_.signal_clicked().connect([this] {
    if (auto email = get_selected_account()) edit_account_.emit(*email);
  });
  delete_button_.signal_clicked().connect([this] {
    if (auto email = get_selected_account()) delete_account_.emit(*email);
  });
  view_.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &AccountDialogAccountListPane::update_buttons));
  // Connected with false, so that this runs before the tree view's own handler. A single click
  // returns false and goes on to the view, which selects the row; the double click that follows
  // finds that row selected, opens it for editing and is not passed on.
  view_.signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        if (event->type != GDK_2BUTTON_PRESS) return false;
        if (auto email = get_selected_account()) edit_account_.emit(*email);
        return true;
      },
      false);
  // A drag to a new place ends by deleting the row at its old place.
  model_->signal_row_deleted().connect([this](const Gtk::TreeModel::Path&) { update_ordinals(); });

  std::vector<std::shared_ptr<Mirel::AccountInformation>> accounts;
  try {
    for (const auto& [email, info] : Mirel::Engine::get_instance()->get_accounts()) accounts.push_back(info);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error enumerating accounts: %s", e.what().c_str());
  }
  // Sorting has to come before the rows are added: add_account_to_list renumbers the accounts by
  // row position, so adding them in the registry's own order would overwrite the saved order.
  std::sort(accounts.begin(), accounts.end(),
            [](const auto& a, const auto& b) { return Mirel::AccountInformation::compare_ascending(*a, *b) < 0; });
  for (const auto& info : accounts) add_account_to_list(info);
  const auto& engine = Mirel::Engine::get_instance();
  connections_ += engine->signal_account_added().connect(
      sigc::mem_fun(*this, &AccountDialogAccountListPane::add_account_to_list));
  connections_ += engine->signal_account_removed().connect(
      sigc::mem_fun(*this, &AccountDialogAccountListPane::on_account_removed));
  update_buttons();
}

AccountDialogAccountListPane::~AccountDialogAccountListPane() = default;

// The address is the key of a row: add_account_to_list relies on this search to avoid a second
// row, and the notify handler uses it to find the row again after a reorder.
std::optional<Gtk::TreeModel::iterator> AccountDialogAccountListPane::list_contains(const std::string& address) const {
  for (auto it = model_->children().begin(); it != model_->children().end(); ++it)
    if ((*it)[columns_.address] == address) return it;
  return std::nullopt;
}

void AccountDialogAccountListPane::add_account_to_list(const std::shared_ptr<Mirel::AccountInformation>& info) {
  const std::string address = info->get_email().value_or("");
  if (!list_contains(address)) {
    auto row = *model_->append();
    row[columns_.nickname] = info->get_nickname().value_or("");
    row[columns_.address] = address;
    // The handler is stored in the account's own signal, so a shared pointer captured there would
    // keep the account alive through itself. It looks the row up by address on each notification
    // instead of holding an iterator, because the row may have been dragged or removed since.
    std::weak_ptr<Mirel::AccountInformation> weak = info;
    notify_[address] = info->signal_notify().connect([this, weak, address](const std::string&) {
      auto found = list_contains(address);
      auto info = weak.lock();
      if (found && info) (**found)[columns_.nickname] = info->get_nickname().value_or("");
    });
  }
  update_buttons();
  update_ordinals();
}

// Drops the stored connection along with the row. Erasing a row already renumbers the list through
// signal_row_deleted, so the explicit update_ordinals below then finds the numbers in place and
// stores nothing further.
void AccountDialogAccountListPane::on_account_removed(const std::shared_ptr<Mirel::AccountInformation>& info) {
  const std::string address = info->get_email().value_or("");
  notify_.erase(address);
  if (auto found = list_contains(address)) model_->erase(*found);
  update_buttons();
  update_ordinals();
}

std::optional<std::string> AccountDialogAccountListPane::get_selected_account() const {
  auto rows = view_.get_selection()->get_selected_rows();
  if (rows.size() != 1) return std::nullopt;
  auto it = model_->get_iter(rows.front());
  if (!it) return std::nullopt;
  return Glib::ustring((*it)[columns_.address]).raw();
}

// Has to run after accounts come or go as well as after a selection change: with the same row
// selected, going from one account to two is what enables removal.
void AccountDialogAccountListPane::update_buttons() {
  const bool one = get_selected_account().has_value();
  edit_button_.set_sensitive(one);
  // The last account cannot be removed.
  delete_button_.set_sensitive(one && controller_.get_num_accounts() > 1);
}

// Numbers the accounts by row, from 0, and stores those whose number changed. Dragging the third
// of three accounts with ordinals 0, 1 and 2 to the top gives it 0 and the others 1 and 2, so all
// three are stored; swapping the last two stores just those two. If the registry cannot be read,
// nothing changes.
void AccountDialogAccountListPane::update_ordinals() {
  const Mirel::Engine::AccountMap* accounts = nullptr;
  try {
    accounts = &Mirel::Engine::get_instance()->get_accounts();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error enumerating accounts: %s", e.what().c_str());
    return;
  }
  int ordinal = 0;
  for (const auto& row : model_->children()) {
    auto found = accounts->find(Glib::ustring(row[columns_.address]).raw());
    if (found != accounts->end() && found->second->get_ordinal() != ordinal) {
      found->second->set_ordinal(ordinal);
      Halcyra::spawn(found->second->store_async(), "store account ordinal");
    }
    ++ordinal;
  }
}

// The account form with OK and Cancel.

AccountDialogAddEditPane::AccountDialogAddEditPane(Gtk::Stack& stack)
    : AccountDialogPane(stack), buttons_(Gtk::ORIENTATION_HORIZONTAL), cancel_button_(_("_Cancel"), true),
      ok_button_(_("_Add"), true) {
  pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.pack_start(cancel_button_);
  buttons_.pack_start(ok_button_);
  ok_button_.set_can_default(true);
  pack_start(buttons_, Gtk::PACK_SHRINK);
  page_.signal_info_changed().connect(sigc::mem_fun(*this, &AccountDialogAddEditPane::on_info_changed));
  // A button can become the default only once it belongs to a window, hence the wait until it is
  // realized.
  signal_realize().connect([this] { ok_button_.grab_default(); });
  ok_button_.signal_clicked().connect([this] { ok_.emit(page_.get_account_information()); });
  cancel_button_.signal_clicked().connect([this] { cancel_.emit(); });
  page_.signal_edit_alternate_emails().connect([this] { edit_alternate_emails_.emit(page_.get_email_address()); });
  page_.set_mode(AddEditPage::PageMode::WELCOME);
}

void AccountDialogAddEditPane::set_mode(AddEditPage::PageMode mode) {
  ok_button_.set_label(mode == AddEditPage::PageMode::EDIT ? _("_Save") : _("_Add"));
  page_.set_mode(mode);
}

// Completeness decides whether the button can be pressed. A complete form also takes the window's
// default back, since the pane for additional addresses may have given it to its own add button.
void AccountDialogAddEditPane::on_info_changed() {
  const bool complete = page_.is_complete();
  ok_button_.set_sensitive(complete);
  if (complete && ok_button_.get_realized()) ok_button_.grab_default();
}

// Switches first, then refreshes the page and the button, so that a mode, account or validation
// result set beforehand is taken into account.
void AccountDialogAddEditPane::present() {
  AccountDialogPane::present();
  page_.update_ui();
  on_info_changed();
}

// The additional addresses of one account.

AccountDialogEditAlternateEmailsPane::AccountDialogEditAlternateEmailsPane(Gtk::Stack& stack)
    : AccountDialogPane(stack),
      note_label_(_("Some email services require additional addresses be configured on the server.  Contact your "
                    "email provider for more information.")),
      buttons_(Gtk::ORIENTATION_HORIZONTAL),
      cancel_button_(_("_Cancel"), true),
      update_button_(_("_Update"), true) {
  title_label_.set_margin_bottom(8);
  title_label_.set_xalign(0);
  email_entry_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_entry_.set_activates_default(true);
  email_entry_.set_hexpand(true);
  add_button_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_MENU);
  add_button_.set_tooltip_text(_("Add email address"));
  add_button_.set_can_default(true);
  auto* entry_row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  entry_row->get_style_context()->add_class("linked");
  entry_row->pack_start(email_entry_, Gtk::PACK_EXPAND_WIDGET);
  entry_row->pack_start(add_button_, Gtk::PACK_SHRINK);

  address_listbox_.set_activate_on_single_click(false);
  scrolled_.set_shadow_type(Gtk::SHADOW_IN);
  scrolled_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled_.set_min_content_height(120);
  scrolled_.add(address_listbox_);
  toolbar_.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  toolbar_.set_icon_size(Gtk::ICON_SIZE_SMALL_TOOLBAR);
  toolbar_.get_style_context()->add_class("inline-toolbar");
  delete_button_.set_icon_name("list-remove-symbolic");
  delete_button_.set_tooltip_text(_("Remove email address"));
  delete_button_.set_label(_("Remove email address"));
  delete_button_.set_sensitive(false);
  toolbar_.append(delete_button_);
  note_label_.set_line_wrap(true);
  note_label_.set_xalign(0);
  note_label_.set_max_width_chars(60);

  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.set_margin_top(8);
  buttons_.set_homogeneous(true);
  buttons_.pack_start(cancel_button_);
  buttons_.pack_start(update_button_);

  auto* container = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  container->pack_start(title_label_, Gtk::PACK_SHRINK);
  container->pack_start(*entry_row, Gtk::PACK_SHRINK);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  list->pack_start(scrolled_, Gtk::PACK_EXPAND_WIDGET);
  list->pack_start(toolbar_, Gtk::PACK_SHRINK);
  container->pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
  container->pack_start(note_label_, Gtk::PACK_SHRINK);
  container->pack_start(buttons_, Gtk::PACK_SHRINK);
  pack_start(*container, Gtk::PACK_EXPAND_WIDGET);

  email_entry_.signal_changed().connect([this] {
    const bool has_text = email_entry_.get_text_length() > 0;
    if (has_text) {
      email_entry_.set_icon_from_icon_name("edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
      email_entry_.set_icon_sensitive(Gtk::ENTRY_ICON_SECONDARY, true);
      email_entry_.set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
    } else {
      email_entry_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
    }
    update_add_button();
  });
  email_entry_.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) email_entry_.set_text("");
  });
  add_button_.signal_clicked().connect(sigc::mem_fun(*this, &AccountDialogEditAlternateEmailsPane::on_add_clicked));
  address_listbox_.signal_row_selected().connect(
      [this](Gtk::ListBoxRow* row) { delete_button_.set_sensitive(row != nullptr); });
  delete_button_.signal_clicked().connect(
      sigc::mem_fun(*this, &AccountDialogEditAlternateEmailsPane::on_delete_clicked));
  update_button_.signal_clicked().connect(
      sigc::mem_fun(*this, &AccountDialogEditAlternateEmailsPane::on_update_clicked));
  // Cancel and Update leave by the same signal. Cancel needs no undo, because edits stay in
  // mailboxes_ until Update, and set_account reloads the list next time.
  cancel_button_.signal_clicked().connect([this] { done_.emit(); });
  set_changed(false);
  update_add_button();
}

// Loads the account and throws away edits left from the previous visit. primary_ must be set and
// mailboxes_ cleared before the addresses are added: add_mailbox leaves out the primary address
// and whatever mailboxes_ already holds, so a stale list would keep addresses from getting rows.
void AccountDialogEditAlternateEmailsPane::set_account(const std::shared_ptr<Mirel::AccountInformation>& info) {
  account_ = info;
  email_ = info->get_email().value_or("");
  primary_ = info->get_primary_mailbox_address();
  mailboxes_.clear();
  set_changed(false);
  // The whole sentence is one translatable format, so a translation can place the address where
  // its grammar wants it. The label copies the text, after which the buffer is freed.
  gchar* title = g_strdup_printf(_("Additional addresses for %s"), email_.c_str());
  title_label_.set_text(title);
  g_free(title);
  email_entry_.set_text("");
  for (Gtk::Widget* row : address_listbox_.get_children()) remove_row(row);
  // Passing false keeps the loading from counting as an edit, so Update stays off until the user
  // changes something.
  for (const auto& mailbox : info->get_all_mailboxes()) add_mailbox(mailbox, false);
  update_add_button();
}

bool AccountDialogEditAlternateEmailsPane::holds(const Mirel::RFC822::MailboxAddress& mailbox) const {
  return std::any_of(mailboxes_.begin(), mailboxes_.end(), [&](const auto& m) { return m->equal_to(mailbox); });
}

// Appends to mailboxes_ and to the list box together, because on_delete_clicked uses a row's index
// as an index into mailboxes_. A duplicate or the primary address is ignored without marking a
// change.
void AccountDialogEditAlternateEmailsPane::add_mailbox(const std::shared_ptr<Mirel::RFC822::MailboxAddress>& mailbox,
                                                       bool mark_changed) {
  if (holds(*mailbox) || (primary_ && primary_->equal_to(*mailbox))) return;
  mailboxes_.push_back(mailbox);
  auto* label = Gtk::make_managed<Gtk::Label>();
  // Escaped because a full address may contain angle brackets, which Pango would read as tags.
  label->set_markup("<b>" + Mirel::Html::escape_markup(mailbox->get_full_address()) + "</b>");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  GtkUtil::set_label_xalign(label->gobj(), 0);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->add(*label);
  row->show_all();
  address_listbox_.append(*row);
  if (mark_changed) set_changed(true);
}

// Accepts text that parses to exactly one valid mailbox with an address: two addresses separated
// by a comma give a size of 2 and are turned down. The account's own address is refused without
// regard to case; it comes from primary_ or, if that is null, from email_. An address already in
// the list passes here, and update_add_button and add_mailbox check for that.
std::shared_ptr<Mirel::RFC822::MailboxAddress> AccountDialogEditAlternateEmailsPane::validate_address_text(
    const std::string& text) const {
  auto parsed = Mirel::RFC822::MailboxAddresses::create_from_rfc822_string(text);
  if (!parsed || parsed->get_size() != 1) return nullptr;
  auto mailbox = parsed->get(0);
  if (!mailbox->is_valid() || mailbox->get_address().empty()) return nullptr;
  if (Mirel::String::stri_equal(mailbox->get_address(), primary_ ? primary_->get_address() : email_)) return nullptr;
  return mailbox;
}

// Keeps the flag and the Update button in step. The flag records that something was edited, not
// that the list differs: adding an address and deleting it again leaves Update enabled.
void AccountDialogEditAlternateEmailsPane::set_changed(bool changed) {
  changed_ = changed;
  update_button_.set_sensitive(changed);
}

// Depends on the list as well as on the entry, so it runs after a deletion too: the deleted
// address, if it is still typed in the entry, can then be added again.
void AccountDialogEditAlternateEmailsPane::update_add_button() {
  auto mailbox = validate_address_text(email_entry_.get_text());
  add_button_.set_sensitive(mailbox && !holds(*mailbox));
}

void AccountDialogEditAlternateEmailsPane::remove_row(Gtk::Widget* row) {
  // The bindings keep a removed child alive, managed or not, for its owner to delete.
  address_listbox_.remove(*row);
  delete row;
}

void AccountDialogEditAlternateEmailsPane::on_add_clicked() {
  auto mailbox = validate_address_text(email_entry_.get_text());
  if (!mailbox) return;
  add_mailbox(mailbox, true);
  email_entry_.set_text("");
  email_entry_.grab_focus();
  if (add_button_.get_realized()) add_button_.grab_default();
}

void AccountDialogEditAlternateEmailsPane::on_delete_clicked() {
  Gtk::ListBoxRow* row = address_listbox_.get_selected_row();
  if (!row) return;
  // The index must be read while the row is still in the list box. With rows a, b and c and b
  // selected it is 1, so mailboxes_ loses its second element and the rest stay aligned with the
  // rows.
  const int index = row->get_index();
  if (index < 0 || index >= static_cast<int>(mailboxes_.size())) return;
  mailboxes_.erase(mailboxes_.begin() + index);
  remove_row(row);
  delete_button_.set_sensitive(address_listbox_.get_selected_row() != nullptr);
  set_changed(true);
  update_add_button();
}

// Replaces the additional addresses as a whole, so deletions take effect as well as additions,
// then returns to the form without waiting for the store to finish.
void AccountDialogEditAlternateEmailsPane::on_update_clicked() {
  if (account_) {
    account_->replace_alternate_mailboxes(mailboxes_);
    // Stored now: an Update the user saw take effect must not wait for a later save of the form.
    Halcyra::spawn(account_->store_async(), "store additional addresses");
  }
  done_.emit();
}

// Removal: the confirmation and the refusal.

AccountDialogRemoveConfirmPane::AccountDialogRemoveConfirmPane(Gtk::Stack& stack)
    : AccountDialogPane(stack), cancel_button(_("Cancel")), remove_button_(_("Remove Account")) {
  grid_.property_margin() = 6;
  grid_.set_column_spacing(12);
  grid_.set_row_spacing(6);
  icon_.set_from_icon_name("dialog-warning", Gtk::ICON_SIZE_DIALOG);
  icon_.set_valign(Gtk::ALIGN_START);
  grid_.attach(icon_, 0, 0, 1, 4);
  primary_.set_text(_("Are you sure you want to remove this account?"));
  primary_.get_style_context()->add_class("primary");
  secondary_.set_text(_("All email associated with this account will be removed from your computer. This will not "
                        "affect email on the server."));
  for (Gtk::Label* label : {&primary_, &secondary_}) {
    label->set_max_width_chars(60);
    label->set_line_wrap(true);
    label->set_xalign(0);
  }
  grid_.attach(primary_, 1, 0, 2, 1);
  grid_.attach(secondary_, 1, 1, 2, 1);
  nickname_label_.set_text(_("Nickname:"));
  email_label_.set_text(_("Email Address:"));
  for (Gtk::Label* label : {&nickname_label_, &email_label_}) label->set_halign(Gtk::ALIGN_END);
  for (Gtk::Label* label : {&nickname_, &email_}) label->set_halign(Gtk::ALIGN_START);
  grid_.attach(nickname_label_, 1, 2);
  grid_.attach(nickname_, 2, 2);
  grid_.attach(email_label_, 1, 3);
  grid_.attach(email_, 2, 3);
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.set_margin_top(18);
  buttons_.set_valign(Gtk::ALIGN_END);
  buttons_.set_vexpand(true);
  remove_button_.get_style_context()->add_class("destructive-action");
  buttons_.pack_start(cancel_button);
  buttons_.pack_start(remove_button_);
  grid_.attach(buttons_, 1, 4, 2, 1);
  pack_start(grid_, Gtk::PACK_EXPAND_WIDGET);
  // Emits nothing until set_account has supplied an account. The pane stays up after the click;
  // the dialog returns to the list once the removal has finished.
  remove_button_.signal_clicked().connect([this] {
    if (account_) remove_account_.emit(account_);
  });
}

// The names are shown through markup to make them bold, so they are escaped: a nickname such as
// R&D would otherwise be invalid markup. The account is kept so that the Remove button acts on the
// one shown.
void AccountDialogRemoveConfirmPane::set_account(const std::shared_ptr<Mirel::AccountInformation>& info) {
  account_ = info;
  nickname_.set_markup("<b>" + Glib::Markup::escape_text(info->get_nickname().value_or("")) + "</b>");
  email_.set_markup("<b>" + Glib::Markup::escape_text(info->get_email().value_or("")) + "</b>");
}

AccountDialogRemoveFailPane::AccountDialogRemoveFailPane(Gtk::Stack& stack)
    : AccountDialogPane(stack), ok_button_(_("_OK"), true) {
  icon_.set_from_icon_name("dialog-error", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(60);
  title_.set_markup("<span weight=\"bold\" size=\"larger\">" +
                    Glib::Markup::escape_text(_("Cannot remove account")) + "</span>");
  title_.set_margin_bottom(20);
  text_.set_text(_("A composer window associated with this account is currently open. Send or discard the message "
                   "and try again."));
  text_.set_line_wrap(true);
  ok_button_.set_halign(Gtk::ALIGN_END);
  auto* container = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  container->pack_start(icon_, Gtk::PACK_SHRINK);
  container->pack_start(title_, Gtk::PACK_SHRINK);
  container->pack_start(text_, Gtk::PACK_SHRINK);
  container->pack_start(ok_button_, Gtk::PACK_SHRINK);
  pack_end(*container, Gtk::PACK_EXPAND_WIDGET);
  ok_button_.signal_clicked().connect([this] { ok_.emit(); });
}

// Shown while a validation runs; do_save_or_edit_async replaces it with the list or the form.
AccountDialogSpinnerPane::AccountDialogSpinnerPane(Gtk::Stack& stack) : AccountDialogPane(stack) {
  pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
}

// The dialog.

AccountDialog::AccountDialog(Gtk::Window* parent, Mirel::AccountController& controller)
    : controller_(controller),
      account_list_pane_(stack_, controller),
      add_edit_pane_(stack_),
      spinner_pane_(stack_),
      remove_confirm_pane_(stack_),
      remove_fail_pane_(stack_),
      edit_alternate_emails_pane_(stack_) {
  set_size_request(450, -1);
  if (parent) set_transient_for(*parent);
  set_modal(true);
  get_content_area()->property_margin() = 12;
  set_default_response(Gtk::RESPONSE_OK);
  get_content_area()->pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // GtkStack switches only to a child that is visible, so the panes are shown before the
  // constructor presents the list at its end.
  stack_.show_all();

  account_list_pane_.signal_add_account().connect(sigc::mem_fun(*this, &AccountDialog::on_add_account));
  account_list_pane_.signal_edit_account().connect(sigc::mem_fun(*this, &AccountDialog::on_edit_account));
  account_list_pane_.signal_delete_account().connect(sigc::mem_fun(*this, &AccountDialog::on_delete_account));
  remove_confirm_pane_.signal_remove_account().connect([this](const std::shared_ptr<Mirel::AccountInformation>& info) {
    // The coroutine takes what it needs as parameters, which live in its frame; captures would
    // vanish with the temporary lambda while the task is still waiting. The list is a reference
    // into the dialog and is used only if the flag is still true.
    Halcyra::spawn(
        [](Mirel::AccountController& controller, AccountDialogAccountListPane& list, std::shared_ptr<bool> alive,
           std::shared_ptr<Mirel::AccountInformation> info) -> Halcyra::Task<void> {
          co_await controller.remove_account_async(info, {});
          if (*alive) list.present();
        }(controller_, account_list_pane_, alive_, info),
        "remove account");
  });
  auto back_to_list = [this] { account_list_pane_.present(); };
  remove_confirm_pane_.cancel_button.signal_clicked().connect(back_to_list);
  remove_fail_pane_.signal_ok().connect(back_to_list);
  add_edit_pane_.signal_cancel().connect(back_to_list);
  add_edit_pane_.signal_ok().connect(sigc::mem_fun(*this, &AccountDialog::on_save_add_or_edit));
  // Asking for 1 by 1 makes GTK fall back to the smallest size the content allows, so the dialog
  // shrinks along with the form.
  add_edit_pane_.get_add_edit_page().signal_size_changed().connect([this] { resize(1, 1); });
  // Looks up the registered account, because Update must change that one and not a copy the form
  // may hold. An address that is not in the registry, such as that of an account still being
  // added, leaves the form as it is.
  add_edit_pane_.signal_edit_alternate_emails().connect([this](const std::string& email) {
    if (auto info = get_account_info_for_email(email)) {
      edit_alternate_emails_pane_.set_account(info);
      edit_alternate_emails_pane_.present();
    }
  });
  edit_alternate_emails_pane_.signal_done().connect([this] { add_edit_pane_.present(); });
  account_list_pane_.present();
}

// Runs before the members are destroyed. Tasks still waiting share ownership of the flag, so they
// can read it after the dialog is gone.
AccountDialog::~AccountDialog() { *alive_ = false; }

// Null stands for both an unknown address and a registry that cannot be read; the callers then do
// nothing.
std::shared_ptr<Mirel::AccountInformation> AccountDialog::get_account_info_for_email(const std::string& email) {
  try {
    const auto& accounts = Mirel::Engine::get_instance()->get_accounts();
    auto found = accounts.find(email);
    if (found != accounts.end()) return found->second;
    HLOG_DEBUG("Unable to get account info for: %s", email.c_str());
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error getting account info: %s", e.what().c_str());
  }
  return nullptr;
}

// Resets the form first, as the same pane serves for editing and may still hold another account.
void AccountDialog::on_add_account() {
  add_edit_pane_.reset_all();
  add_edit_pane_.set_mode(AddEditPage::PageMode::ADD);
  add_edit_pane_.present();
}

// Fetches the passwords before filling the form, with the list still visible during the wait. A
// failed fetch is logged and the form opens regardless.
void AccountDialog::on_edit_account(const std::string& email) {
  auto info = get_account_info_for_email(email);
  if (!info) return;
  Halcyra::spawn(
      [](AccountDialog* self, std::shared_ptr<bool> alive, std::shared_ptr<Mirel::AccountInformation> info)
          -> Halcyra::Task<void> {
        try {
          co_await info->get_passwords_async(Mirel::ServiceFlag::IMAP | Mirel::ServiceFlag::SMTP);
        } catch (const Glib::Error& e) {
          HLOG_DEBUG("Unable to fetch password(s) for account: %s", e.what().c_str());
        }
        // The dialog may have been destroyed during the wait, so self must not be used before this
        // check.
        if (!*alive) co_return;
        self->add_edit_pane_.set_mode(AddEditPage::PageMode::EDIT);
        self->add_edit_pane_.set_account_information(info, Result::OK);
        self->add_edit_pane_.present();
      }(this, alive_, info),
      "edit account");
}

// Refuses the removal while a composer other than a new message is open for this account, and
// otherwise asks for confirmation. When the controller gives no list of composers, the
// confirmation is shown.
void AccountDialog::on_delete_account(const std::string& email) {
  auto info = get_account_info_for_email(email);
  if (!info) return;
  bool refused = false;
  if (auto composers = controller_.get_composer_widgets_for_account(info)) {
    for (const ComposerWidget* composer : *composers) {
      // A new message may go from another account; a reply or forward belongs to this one.
      if (composer->get_account() && composer->get_account()->get_information() == info &&
          composer->get_compose_type() != ComposerWidget::ComposeType::NEW_MESSAGE)
        refused = true;
    }
  }
  if (refused) {
    remove_fail_pane_.present();
    return;
  }
  remove_confirm_pane_.set_account(info);
  remove_confirm_pane_.present();
}

// Adding an account checks the connections. An edit adds UPDATING_EXISTING and keeps the check,
// except when the form worked on a copy whose credentials equal those of the real account:
// changing just the nickname then ends with UPDATING_EXISTING alone, while changed IMAP
// credentials end with both flags.
void AccountDialog::on_save_add_or_edit(const std::shared_ptr<Mirel::AccountInformation>& info) {
  if (!info) return;
  spinner_pane_.present();
  Option options = Option::CHECK_CONNECTIONS;
  if (add_edit_pane_.get_mode() == AddEditPage::PageMode::EDIT) {
    options = options | Option::UPDATING_EXISTING;
    if (info->is_copy()) {
      auto real = controller_.get_real_account_information(info);
      if (real && same_credentials(real->get_imap_credentials(), info->get_imap_credentials()) &&
          (!info->get_smtp_credentials() || same_credentials(real->get_smtp_credentials(), info->get_smtp_credentials())))
        options = Option::UPDATING_EXISTING;
    }
  }
  Halcyra::spawn(do_save_or_edit_async(info, options), "save account");
}

// Validates until the settings are accepted or no retry is called for. info is taken by value so
// that the frame keeps the settings alive across the waits.
Halcyra::Task<void> AccountDialog::do_save_or_edit_async(std::shared_ptr<Mirel::AccountInformation> info,
                                                         Option options) {
  // A local copy, since after a wait alive_ itself may be gone together with the dialog.
  auto alive = alive_;
  for (;;) {
    const Result result = co_await controller_.validate_async(info, options, {});
    if (!*alive) co_return;
    if (result == Result::OK) {
      account_list_pane_.present();
      co_return;
    }
    // Trusting a certificate can make another attempt worthwhile: the same settings are then
    // validated again with the same options. Otherwise the form comes back with the failures that
    // remain.
    auto [reduced, retry] = co_await controller_.validation_check_for_tls_warnings_async(info, result);
    if (!*alive) co_return;
    if (retry) continue;
    // Set before present, which refreshes the page, so that the form opens with this result.
    add_edit_pane_.set_validation_result(reduced);
    add_edit_pane_.present();
    co_return;
  }
}
