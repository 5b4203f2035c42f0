#include "mail/client/accounts/add-edit-page.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/log.h"
#include "mail/client/components/stylish-web-view.h"
#include "mail/client/util/util-webkit.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "platform/webkit-dom/web-dom.h"

namespace {

constexpr const char* kUiFile = "/io/orvane/halcyra-mail/ui/login.ui";

using Result = Mirel::Engine::ValidationResult;

bool has(Result result, Result flag) { return Mirel::Engine::validation_result_is_all_set(result, flag); }

bool is_blank(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isspace(c)) return false;
  return true;
}

std::string strip(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  const auto begin = text.find_first_not_of(space);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

// Reads the whole text as an unsigned decimal number; none for anything else.
std::optional<unsigned long> read_unsigned(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text)
    if (!std::isdigit(c)) return std::nullopt;
  if (text.size() > 9) return 100000000ul;
  return std::strtoul(text.c_str(), nullptr, 10);
}

}  // namespace

AddEditPage::AddEditPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  builder_ = Gtk::Builder::create_from_resource(kUiFile);
  builder_->get_widget("container", container_);
  builder_->get_widget("application-icon", application_icon_);
  builder_->get_widget("label-welcome", label_welcome_);
  builder_->get_widget("label: error", label_error_);
  builder_->get_widget("combo: service", combo_service_);
  builder_->get_widget("entry: real_name", entry_real_name_);
  builder_->get_widget("label: nickname", label_nickname_);
  builder_->get_widget("entry: nickname", entry_nickname_);
  builder_->get_widget("entry: email", entry_email_);
  builder_->get_widget("label: password", label_password_);
  builder_->get_widget("entry: password", entry_password_);
  builder_->get_widget("check: remember_password", check_remember_password_);
  builder_->get_widget("check: save_sent_mail", check_save_sent_mail_);
  builder_->get_widget("button: edit_alternate_email", edit_alternate_email_button_);
  builder_->get_widget("container: other_info", other_info_);
  builder_->get_widget("entry: imap host", entry_imap_host_);
  builder_->get_widget("entry: imap port", entry_imap_port_);
  builder_->get_widget("entry: imap username", entry_imap_username_);
  builder_->get_widget("entry: imap password", entry_imap_password_);
  builder_->get_widget("combo: imap encryption", combo_imap_encryption_);
  builder_->get_widget("entry: smtp host", entry_smtp_host_);
  builder_->get_widget("entry: smtp port", entry_smtp_port_);
  builder_->get_widget("entry: smtp username", entry_smtp_username_);
  builder_->get_widget("entry: smtp password", entry_smtp_password_);
  builder_->get_widget("combo: smtp encryption", combo_smtp_encryption_);
  builder_->get_widget("check: use imap credentials", check_use_imap_credentials_);
  builder_->get_widget("check: smtp no authentication", check_smtp_noauth_);
  builder_->get_widget("storage container", storage_container_);
  builder_->get_widget("combo: storage", combo_storage_);
  builder_->get_widget("composer container", composer_container_);
  builder_->get_widget("check: save_drafts", check_save_drafts_);
  builder_->get_widget("check: use_email_signature", check_use_email_signature_);
  builder_->get_widget("signature box", signature_box_);
  pack_start(*container_, Gtk::PACK_EXPAND_WIDGET);

  label_welcome_->set_markup(Glib::ustring::compose("<span size=\"large\"><b>%1</b></span>\n%2",
                                                    Glib::Markup::escape_text(_("Welcome to Mail")),
                                                    Glib::Markup::escape_text(_("Enter your account information to get started."))));
  entry_real_name_->set_placeholder_text(_("First Last"));

  const std::pair<const char*, const char*> storage[] = {
      {"14", N_("2 weeks back")}, {"30", N_("1 month back")}, {"90", N_("3 months back")},
      {"180", N_("6 months back")}, {"365", N_("1 year back")}, {"730", N_("2 years back")},
      {"1461", N_("4 years back")}, {".", "."}, {"-1", N_("Everything")}};
  for (const auto& [id, text] : storage) combo_storage_->append(id, std::string(id) == "." ? "." : _(text));
  combo_storage_->set_row_separator_func([this](const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModel::iterator& it) {
    Glib::ustring id;
    it->get_value(combo_storage_->get_id_column(), id);
    (void)model;
    return id == ".";
  });
  for (auto provider : Mirel::get_providers()) combo_service_->append(Mirel::get_display_name(provider));

  // The signature editor: the text and, on demand, a preview of it as the composer would show it.
  signature_view_.set_hexpand(true);
  edit_window_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  edit_window_.set_shadow_type(Gtk::SHADOW_IN);
  edit_window_.add(signature_view_);
  preview_window_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  preview_window_.set_shadow_type(Gtk::SHADOW_IN);
  signature_stack_.add(edit_window_, "edit_window", _("Edit"));
  signature_stack_.child_property_icon_name(edit_window_) = "text-editor-symbolic";
  signature_stack_.add(preview_window_, "preview_window", _("Preview"));
  signature_stack_.child_property_icon_name(preview_window_) = "text-x-generic-symbolic";
  signature_stack_.set_hexpand(true);
  signature_stack_.set_vexpand(true);
  signature_switcher_.set_stack(signature_stack_);
  signature_switcher_.set_valign(Gtk::ALIGN_START);
  signature_switcher_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  signature_box_->pack_start(signature_stack_, Gtk::PACK_EXPAND_WIDGET);
  signature_box_->pack_start(signature_switcher_, Gtk::PACK_SHRINK);
  signature_box_->show_all();
  signature_stack_.property_visible_child_name().signal_changed().connect(
      sigc::mem_fun(*this, &AddEditPage::on_signature_stack_changed));
  check_use_email_signature_->property_active().signal_changed().connect(
      [this] { signature_box_->set_sensitive(check_use_email_signature_->get_active()); });

  combo_service_->signal_changed().connect([this] {
    update_ui();
    on_changed();
  });
  for (Gtk::Entry* entry : {entry_email_, entry_password_, entry_real_name_, entry_nickname_, entry_imap_host_,
                            entry_imap_port_, entry_imap_username_, entry_imap_password_, entry_smtp_host_,
                            entry_smtp_port_, entry_smtp_username_, entry_smtp_password_})
    entry->signal_changed().connect(sigc::mem_fun(*this, &AddEditPage::on_changed));
  for (Gtk::CheckButton* check : {check_remember_password_, check_save_sent_mail_, check_use_imap_credentials_,
                                  check_smtp_noauth_, check_save_drafts_})
    check->signal_toggled().connect(sigc::mem_fun(*this, &AddEditPage::on_changed));
  edit_alternate_email_button_->signal_clicked().connect([this] { edit_alternate_emails_.emit(); });
  entry_email_->signal_changed().connect(sigc::mem_fun(*this, &AddEditPage::on_email_changed));
  entry_password_->signal_changed().connect(sigc::mem_fun(*this, &AddEditPage::on_password_changed));
  signal_map().connect([this] { focus_pending_ = true; });

  combo_imap_encryption_->signal_changed().connect([this] {
    on_encryption_changed(*combo_imap_encryption_, *entry_imap_port_, edited_imap_port_, {143, 993, 143});
  });
  combo_smtp_encryption_->signal_changed().connect([this] {
    on_encryption_changed(*combo_smtp_encryption_, *entry_smtp_port_, edited_smtp_port_, {25, 465, 587});
  });
  entry_imap_port_->signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) {
        on_port_insert_text(*entry_imap_port_, edited_imap_port_, text, position);
      },
      false);
  entry_smtp_port_->signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) {
        on_port_insert_text(*entry_smtp_port_, edited_smtp_port_, text, position);
      },
      false);
  entry_nickname_->signal_insert_text().connect(sigc::mem_fun(*this, &AddEditPage::on_nickname_insert_text), false);
  check_use_imap_credentials_->signal_toggled().connect(
      [this] { on_smtp_auth_changed(*check_use_imap_credentials_); });
  check_smtp_noauth_->signal_toggled().connect([this] { on_smtp_auth_changed(*check_smtp_noauth_); });

  reset_all();
}

AddEditPage::~AddEditPage() {
  if (preview_web_view_) preview_window_.remove();
}

void AddEditPage::set_mode(PageMode mode) {
  mode_ = mode;
  update_ui();
}

Mirel::ServiceProvider AddEditPage::get_service_provider() const {
  const int index = combo_service_->get_active_row_number();
  return index < 0 ? Mirel::ServiceProvider::GMAIL : Mirel::ServiceProvider(index);
}

void AddEditPage::set_service_provider(Mirel::ServiceProvider provider) {
  combo_service_->set_active(int(provider));
  if (combo_service_->get_active_row_number() < 0) combo_service_->set_active(0);
}

uint16_t AddEditPage::get_imap_port() const {
  auto v = read_unsigned(strip(entry_imap_port_->get_text()));
  return v && *v <= 65535 ? uint16_t(*v) : 0;
}

void AddEditPage::set_imap_port(uint16_t port) { entry_imap_port_->set_text(std::to_string(port)); }

uint16_t AddEditPage::get_smtp_port() const {
  auto v = read_unsigned(strip(entry_smtp_port_->get_text()));
  return v && *v <= 65535 ? uint16_t(*v) : 0;
}

void AddEditPage::set_smtp_port(uint16_t port) { entry_smtp_port_->set_text(std::to_string(port)); }

std::string AddEditPage::get_nickname() const {
  return mode_ == PageMode::WELCOME ? get_email_address() : std::string(entry_nickname_->get_text());
}

std::string AddEditPage::get_email_signature() const { return signature_view_.get_buffer()->get_text(); }

void AddEditPage::set_email_signature(const std::optional<std::string>& v) {
  signature_view_.get_buffer()->set_text(v.value_or(""));
}

int AddEditPage::get_storage_length() const {
  const std::string id = combo_storage_->get_active_id();
  return id.empty() || id == "." ? 14 : std::atoi(id.c_str());
}

void AddEditPage::set_storage_length(int days) { combo_storage_->set_active_id(std::to_string(days)); }

void AddEditPage::set_other_info_sensitive(bool sensitive) {
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
           entry_imap_host_, entry_imap_port_, entry_imap_username_, entry_imap_password_, combo_imap_encryption_,
           entry_smtp_host_, entry_smtp_port_, check_use_imap_credentials_, entry_smtp_username_,
           entry_smtp_password_, combo_smtp_encryption_})
    w->set_sensitive(sensitive);
}

void AddEditPage::on_email_changed() {
  entry_imap_username_->set_text(entry_email_->get_text());
  if (entry_smtp_username_->get_sensitive()) entry_smtp_username_->set_text(entry_email_->get_text());
}

void AddEditPage::on_password_changed() {
  entry_imap_password_->set_text(entry_password_->get_text());
  if (entry_smtp_password_->get_sensitive()) entry_smtp_password_->set_text(entry_password_->get_text());
}

void AddEditPage::on_encryption_changed(Gtk::ComboBoxText& combo, Gtk::Entry& port, bool& edited,
                                        const std::array<uint16_t, 3>& defaults) {
  if (edited) return;
  const int index = combo.get_active_row_number();
  if (index < 0 || index > 2) return;
  port.set_text(std::to_string(defaults[index]));
  // Writing the entry counts as an edit; a default is none.
  edited = false;
}

void AddEditPage::on_port_insert_text(Gtk::Entry& entry, bool& edited, const Glib::ustring& text, int* position) {
  bool refuse = !read_unsigned(text.raw()).has_value();
  if (!refuse) {
    Glib::ustring after = entry.get_text();
    const int at = position ? std::clamp(*position, 0, int(after.size())) : int(after.size());
    after.insert(at, text);
    auto value = read_unsigned(after.raw());
    refuse = !value || *value > 65535;
  }
  if (refuse) {
    g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
    return;
  }
  edited = true;
}

void AddEditPage::on_nickname_insert_text(const Glib::ustring& text, int*) {
  for (gunichar c : text) {
    if (!g_unichar_isprint(c)) {
      g_signal_stop_emission_by_name(entry_nickname_->gobj(), "insert-text");
      return;
    }
  }
}

void AddEditPage::on_smtp_auth_changed(Gtk::CheckButton& toggled) {
  if (in_auth_change_) return;
  in_auth_change_ = true;
  if (toggled.get_active()) {
    Gtk::CheckButton& other = &toggled == check_use_imap_credentials_ ? *check_smtp_noauth_ : *check_use_imap_credentials_;
    other.set_active(false);
  }
  if (check_use_imap_credentials_->get_active() || check_smtp_noauth_->get_active()) {
    if (!is_blank(entry_smtp_username_->get_text())) smtp_username_stash_ = entry_smtp_username_->get_text();
    if (!is_blank(entry_smtp_password_->get_text())) smtp_password_stash_ = entry_smtp_password_->get_text();
    entry_smtp_username_->set_text("");
    entry_smtp_password_->set_text("");
    entry_smtp_username_->set_sensitive(false);
    entry_smtp_password_->set_sensitive(false);
  } else {
    if (!is_blank(smtp_username_stash_)) entry_smtp_username_->set_text(smtp_username_stash_);
    if (!is_blank(smtp_password_stash_)) entry_smtp_password_->set_text(smtp_password_stash_);
    smtp_username_stash_.clear();
    smtp_password_stash_.clear();
    entry_smtp_username_->set_sensitive(true);
    entry_smtp_password_->set_sensitive(true);
  }
  in_auth_change_ = false;
}

void AddEditPage::on_signature_stack_changed() {
  if (signature_stack_.get_visible_child_name() != "preview_window") return;
  if (!preview_web_view_) {
    // Made on first use: a web view costs a web process, and most people never look.
    StylishWebView* view = StylishWebView::create(nullptr);
    WebKitDom::apply_mail_settings(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
    WebKitDom::install(WEBKIT_WEB_VIEW(view));
    WebKitDom::set_allow_prefix(WEBKIT_WEB_VIEW(view), "");
    preview_web_view_ = Glib::wrap(GTK_WIDGET(view));
    preview_window_.add(*preview_web_view_);
    preview_web_view_->show();
  }
  const auto html = smart_escape(get_email_signature(), true).value_or("");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(preview_web_view_->gobj()), html.c_str(), "");
}

bool AddEditPage::is_complete() const {
  if (get_service_provider() != Mirel::ServiceProvider::OTHER)
    return !is_blank(get_nickname()) && !is_blank(get_email_address()) && !is_blank(get_password());
  for (const std::string& field :
       {get_nickname(), get_email_address(), get_imap_host(), std::string(entry_imap_port_->get_text()),
        get_imap_username(), get_imap_password(), get_smtp_host(), std::string(entry_smtp_port_->get_text())})
    if (is_blank(field)) return false;
  return (!is_blank(get_smtp_username()) && !is_blank(get_smtp_password())) || get_smtp_noauth() ||
         get_smtp_use_imap_credentials();
}

void AddEditPage::show_all_vfunc() {
  Gtk::Box::show_all_vfunc();
  update_ui();
}

std::string AddEditPage::error_text() const {
  std::string lines;
  auto line = [&](const char* text) {
    lines += "        &#8226; " + Glib::Markup::escape_text(text).raw() + "\n";
  };
  const auto r = validation_result_;
  if (has(r, Result::INVALID_NICKNAME)) line(_("Invalid account nickname."));
  if (has(r, Result::EMAIL_EXISTS)) line(_("Email address already added to Mail."));
  if (get_service_provider() == Mirel::ServiceProvider::OTHER) {
    if (has(r, Result::IMAP_CONNECTION_FAILED)) line(_("IMAP connection error."));
    if (has(r, Result::IMAP_CREDENTIALS_INVALID)) line(_("IMAP username or password incorrect."));
    if (has(r, Result::SMTP_CONNECTION_FAILED)) line(_("SMTP connection error."));
    if (has(r, Result::SMTP_CREDENTIALS_INVALID)) line(_("SMTP username or password incorrect."));
  } else {
    if (has(r, Result::IMAP_CONNECTION_FAILED) || has(r, Result::SMTP_CONNECTION_FAILED)) line(_("Connection error."));
    if (has(r, Result::IMAP_CREDENTIALS_INVALID) || has(r, Result::SMTP_CREDENTIALS_INVALID))
      line(_("Username or password incorrect."));
  }
  return "<span color=\"red\">" + Glib::Markup::escape_text(_("Unable to validate:")).raw() + "\n" + lines + "</span>";
}

void AddEditPage::update_ui() {
  Gtk::Box::show_all_vfunc();
  const bool welcome = mode_ == PageMode::WELCOME;
  const bool edit = mode_ == PageMode::EDIT;
  application_icon_->set_visible(welcome);
  label_welcome_->set_visible(welcome);
  label_nickname_->set_visible(!welcome);
  entry_nickname_->set_visible(!welcome);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{storage_container_, check_save_sent_mail_,
                                                            check_save_drafts_, composer_container_,
                                                            edit_alternate_email_button_})
    w->set_visible(edit);

  if (get_service_provider() == Mirel::ServiceProvider::OTHER) {
    label_password_->hide();
    entry_password_->hide();
    other_info_->show();
    set_other_info_sensitive(true);
    check_remember_password_->set_label(_("Remem_ber passwords"));
  } else {
    label_password_->show();
    entry_password_->show();
    other_info_->hide();
    set_other_info_sensitive(welcome);
    check_remember_password_->set_label(_("Remem_ber password"));
  }

  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
           combo_service_, entry_email_, entry_imap_host_, entry_imap_port_, entry_imap_username_,
           combo_imap_encryption_, entry_smtp_host_, entry_smtp_port_, entry_smtp_username_,
           combo_smtp_encryption_, check_use_imap_credentials_, check_smtp_noauth_})
    w->set_sensitive(!edit);

  if (check_smtp_noauth_->get_active()) {
    check_use_imap_credentials_->set_sensitive(false);
    entry_smtp_username_->set_sensitive(false);
    entry_smtp_password_->set_sensitive(false);
  } else if (check_use_imap_credentials_->get_active()) {
    entry_smtp_username_->set_sensitive(false);
    entry_smtp_password_->set_sensitive(false);
  }

  label_error_->hide();
  if (validation_result_ != Result::OK) {
    label_error_->set_markup(error_text());
    label_error_->show();
  }

  size_changed_.emit();

  auto* parent = get_parent();
  if (focus_pending_ && parent && parent->get_visible()) {
    if (edit)
      (get_service_provider() == Mirel::ServiceProvider::OTHER ? entry_imap_password_ : entry_password_)->grab_focus();
    else if (entry_real_name_->get_text().empty())
      entry_real_name_->grab_focus();
    else if (mode_ == PageMode::ADD)
      entry_nickname_->grab_focus();
    else
      entry_email_->grab_focus();
    focus_pending_ = false;
  }
}

void AddEditPage::fix_credentials_for_supported_provider() {
  entry_imap_username_->set_text(entry_email_->get_text());
  entry_smtp_username_->set_text(entry_email_->get_text());
  entry_imap_password_->set_text(entry_password_->get_text());
  entry_smtp_password_->set_text(entry_password_->get_text());
}

std::shared_ptr<Mirel::AccountInformation> AddEditPage::get_account_information() {
  if (get_service_provider() != Mirel::ServiceProvider::OTHER) fix_credentials_for_supported_provider();
  // User names lose surrounding white space; passwords are kept exactly, spaces and all.
  auto imap = Mirel::Credentials::create(strip(get_imap_username()), get_imap_password());
  auto smtp = get_smtp_use_imap_credentials()
                  ? Mirel::Credentials::create(strip(get_imap_username()), get_imap_password())
                  : Mirel::Credentials::create(strip(get_smtp_username()), get_smtp_password());

  const std::string email = get_email_address();
  std::shared_ptr<Mirel::AccountInformation> info;
  try {
    const auto& accounts = Mirel::Engine::get_instance()->get_accounts();
    auto found = accounts.find(email);
    info = found != accounts.end() ? Mirel::AccountInformation::create_temp_copy(*found->second)
                                   : Mirel::Engine::get_instance()->create_orphan_account(email);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to open account information for %s: %s", email.c_str(), e.what().c_str());
    return nullptr;
  }
  info->set_real_name(strip(get_real_name()));
  info->set_nickname(strip(get_nickname()));
  info->set_imap_credentials(imap);
  info->set_smtp_credentials(smtp);
  info->set_imap_remember_password(get_remember_password());
  info->set_smtp_remember_password(get_remember_password());
  info->set_service_provider(get_service_provider());
  info->set_save_sent_mail(get_save_sent_mail());
  info->set_default_imap_server_host(strip(get_imap_host()));
  info->set_default_imap_server_port(get_imap_port());
  info->set_default_imap_server_ssl(get_imap_ssl());
  info->set_default_imap_server_starttls(get_imap_starttls());
  info->set_default_smtp_server_host(strip(get_smtp_host()));
  info->set_default_smtp_server_port(get_smtp_port());
  info->set_default_smtp_server_ssl(get_smtp_ssl());
  info->set_default_smtp_server_starttls(get_smtp_starttls());
  info->set_default_smtp_use_imap_credentials(get_smtp_use_imap_credentials());
  info->set_default_smtp_server_noauth(get_smtp_noauth());
  info->set_prefetch_period_days(get_storage_length());
  info->set_save_drafts(get_save_drafts());
  info->set_use_email_signature(get_use_email_signature());
  info->set_email_signature(get_email_signature());
  if (get_smtp_noauth()) info->set_smtp_credentials(nullptr);

  info_changed_.emit();
  return info;
}

void AddEditPage::set_account_information(const std::shared_ptr<Mirel::AccountInformation>& info,
                                          ValidationResult result) {
  const auto& imap = info->get_imap_credentials();
  const auto& smtp = info->get_smtp_credentials();
  set_all_info(info->get_real_name(), info->get_nickname(), info->get_email(),
               imap ? imap->get_user() : std::nullopt, imap ? imap->get_pass() : std::nullopt,
               info->get_imap_remember_password() && info->get_smtp_remember_password(),
               smtp ? smtp->get_user() : std::nullopt, smtp ? smtp->get_pass() : std::nullopt,
               info->get_service_provider(), info->get_save_sent_mail(), info->allow_save_sent_mail(),
               info->get_default_imap_server_host(), info->get_default_imap_server_port(),
               info->get_default_imap_server_ssl(), info->get_default_imap_server_starttls(),
               info->get_default_smtp_server_host(), info->get_default_smtp_server_port(),
               info->get_default_smtp_server_ssl(), info->get_default_smtp_server_starttls(),
               info->get_default_smtp_use_imap_credentials(), info->get_default_smtp_server_noauth(),
               info->get_prefetch_period_days(), info->get_save_drafts(), info->get_use_email_signature(),
               info->get_email_signature(), result);
}

void AddEditPage::set_all_info(const std::optional<std::string>& real_name, const std::optional<std::string>& nickname,
                               const std::optional<std::string>& email, const std::optional<std::string>& imap_username,
                               const std::optional<std::string>& imap_password, bool remember_password,
                               const std::optional<std::string>& smtp_username,
                               const std::optional<std::string>& smtp_password, Mirel::ServiceProvider provider,
                               bool save_sent_mail, bool allow_save_sent_mail,
                               const std::optional<std::string>& imap_host, uint16_t imap_port, bool imap_ssl,
                               bool imap_starttls, const std::optional<std::string>& smtp_host, uint16_t smtp_port,
                               bool smtp_ssl, bool smtp_starttls, bool smtp_use_imap_credentials, bool smtp_noauth,
                               int prefetch_days, bool save_drafts, bool use_signature,
                               const std::optional<std::string>& signature, ValidationResult result) {
  set_real_name(real_name.value_or(""));
  set_nickname(nickname.value_or(""));
  set_email_address(email.value_or(""));
  set_password(imap_password.value_or(""));
  set_remember_password(remember_password);
  set_save_sent_mail(save_sent_mail);
  check_save_sent_mail_->set_sensitive(allow_save_sent_mail);
  set_service_provider(provider);
  combo_imap_encryption_->set_active(0);
  combo_smtp_encryption_->set_active(0);
  set_use_email_signature(use_signature);
  set_email_signature(signature);
  signature_stack_.set_visible_child("edit_window");
  set_imap_host(imap_host.value_or(""));
  set_imap_port(imap_port);
  set_imap_username(imap_username.value_or(""));
  set_imap_password(imap_password.value_or(""));
  set_imap_ssl(imap_ssl);
  set_imap_starttls(imap_starttls);
  set_smtp_host(smtp_host.value_or(""));
  set_smtp_port(smtp_port);
  set_smtp_username(smtp_username.value_or(""));
  set_smtp_password(smtp_password.value_or(""));
  set_smtp_ssl(smtp_ssl);
  set_smtp_starttls(smtp_starttls);
  set_smtp_use_imap_credentials(smtp_use_imap_credentials);
  set_smtp_noauth(smtp_noauth);
  set_save_drafts(save_drafts);
  set_validation_result(result);
  set_storage_length(prefetch_days);
}

void AddEditPage::reset_all() {
  const std::string name = Glib::get_real_name();
  set_real_name(name == "Unknown" ? "" : name);
  for (Gtk::Entry* entry : {entry_nickname_, entry_email_, entry_password_, entry_imap_username_,
                            entry_imap_password_, entry_smtp_username_, entry_smtp_password_, entry_imap_host_,
                            entry_smtp_host_})
    entry->set_text("");
  set_remember_password(true);
  set_service_provider(Mirel::ServiceProvider::GMAIL);
  set_save_sent_mail(true);
  check_save_sent_mail_->set_sensitive(true);
  combo_imap_encryption_->set_active(1);
  set_imap_port(993);
  combo_smtp_encryption_->set_active(2);
  set_smtp_port(587);
  set_smtp_use_imap_credentials(false);
  set_smtp_noauth(false);
  set_storage_length(14);
  set_save_drafts(true);
  set_use_email_signature(false);
  set_email_signature(std::string());
  validation_result_ = Result::OK;
  edited_imap_port_ = false;
  edited_smtp_port_ = false;
}
