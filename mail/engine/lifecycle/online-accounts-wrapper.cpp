#include "mail/engine/lifecycle/online-accounts-wrapper.h"

#include <glib.h>

#include <utility>

#include "common/log.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/engine.h"
#include "platform/online-accounts/credentials-service.h"

namespace Mirel {

namespace OA = Halcyra::OnlineAccounts;

namespace {

std::shared_ptr<OnlineAccountsWrapper>& instance_slot() {
  static std::shared_ptr<OnlineAccountsWrapper> instance;
  return instance;
}

constexpr uint16_t kImapPort = 993;
constexpr uint16_t kSmtpPort = 587;

struct Security {
  bool ssl;
  bool starttls;
};

// A text naming neither kind of TLS asks for none. Without a text the account gets TLS all the same,
// from the start on the ports that speak it from the first byte and by STARTTLS on the others, so
// credentials never go in clear for want of a setting.
Security security_from(const std::optional<std::string>& text, uint16_t port) {
  if (!text) {
    bool implicit = port == 993 || port == 465;
    return {implicit, !implicit};
  }
  return {text->find("SSL/TLS") != std::string::npos, text->find("STARTTLS") != std::string::npos};
}

std::optional<std::string> setting_string(const OA::AccountService& service, const std::string& key) {
  auto value = service.get_value(key);
  return value ? OA::string_value(*value) : std::nullopt;
}
std::optional<uint16_t> setting_uint16(const OA::AccountService& service, const std::string& key) {
  auto value = service.get_value(key);
  return value ? OA::uint16_value(*value) : std::nullopt;
}
std::optional<bool> setting_bool(const OA::AccountService& service, const std::string& key) {
  auto value = service.get_value(key);
  return value ? OA::bool_value(*value) : std::nullopt;
}

// The server settings both sources share once their values are read.
struct Servers {
  std::string imap_host;
  uint16_t imap_port = 0;
  Security imap_security{};
  std::optional<std::string> smtp_host;
  uint16_t smtp_port = 0;
  Security smtp_security{};
};

void apply_imap_security(AccountInformation& account, Security security) {
  account.set_default_imap_server_ssl(security.ssl);
  account.set_default_imap_server_starttls(security.starttls);
}

void apply_smtp(AccountInformation& account, const Servers& servers) {
  account.set_default_smtp_server_ssl(servers.smtp_security.ssl);
  account.set_default_smtp_server_starttls(servers.smtp_security.starttls);
}

void apply_hosts(AccountInformation& account, const Servers& servers) {
  account.set_default_imap_server_host(servers.imap_host);
  account.set_default_imap_server_port(servers.imap_port);
  account.set_default_smtp_server_host(servers.smtp_host);
  account.set_default_smtp_server_port(servers.smtp_port);
}

void set_noauth(AccountInformation& account, bool noauth) {
  account.set_default_smtp_server_noauth(noauth);
  // As when read from its key file: a server that needs no login gets no credentials.
  if (noauth) account.set_smtp_credentials(nullptr);
}

}  // namespace

void OnlineAccountsWrapper::start(const std::shared_ptr<Engine>& engine) {
  // Another engine comes only after a test reset of the engine; the wrapper follows the one it was
  // made for.
  if (instance_slot() && instance_slot()->engine_.lock() == engine) return;
  // The manager reads (the first time, makes) the accounts database: that waits for the engine's
  // "opened", by when the accounts' stores are opening on their own threads, instead of holding up
  // the open before them.
  auto wrapper = std::make_shared<OnlineAccountsWrapper>(engine, nullptr);
  wrapper->manager_pending_ = true;
  instance_slot() = std::move(wrapper);
}

const std::shared_ptr<OnlineAccountsWrapper>& OnlineAccountsWrapper::get_instance() {
  return instance_slot();
}

OnlineAccountsWrapper::OnlineAccountsWrapper(const std::shared_ptr<Engine>& engine,
                                             std::shared_ptr<OA::Manager> manager)
    : engine_(engine), manager_(std::move(manager)) {
  // The services are taken up when the engine is open and has read its accounts, so that a service
  // switched off while the program was not running still finds its account to remove.
  engine_connections_ += engine->signal_opened().connect([this] {
    engine_open_ = true;
    follow_services();
  });
  engine_connections_ += engine->signal_closed().connect([this] {
    engine_open_ = false;
    forget_services();
  });
}

void OnlineAccountsWrapper::forget_services() {
  service_connections_.clear();
  services_.clear();
}

void OnlineAccountsWrapper::follow_services() {
  forget_services();
  if (std::exchange(manager_pending_, false)) {
    Halcyra::spawn(open_manager(shared_from_this()), "online accounts");
    return;
  }
  take_up_services();
}

Halcyra::Task<void> OnlineAccountsWrapper::open_manager(std::shared_ptr<OnlineAccountsWrapper> self) {
  auto making = OA::Manager::create_for_service_type_async("mail");
  self->manager_ = co_await std::move(making);
  // Kept without a manager, so later opens do not try again: the session's accounts stay out of reach.
  if (!self->manager_) HLOG_DEBUG("No online accounts to import: the accounts database is not available");
  if (self->engine_open_) self->take_up_services();
}

void OnlineAccountsWrapper::take_up_services() {
  forget_services();
  if (!manager_) return;
  services_ = manager_->get_account_services();
  for (const auto& service : services_) {
    std::weak_ptr<AccountService> weak = service;
    service_connections_ += service->signal_enabled().connect([this, weak](bool enabled) {
      if (auto s = weak.lock()) start_import_or_removal(s, enabled);
    });
  }
  for (const auto& service : services_) start_import_or_removal(service, service->get_enabled());
}

void OnlineAccountsWrapper::start_import_or_removal(const std::shared_ptr<AccountService>& service,
                                                    bool enabled) {
  if (enabled)
    Halcyra::spawn(add_accountservice(shared_from_this(), service), "online account import");
  else
    Halcyra::spawn(remove_accountservice(shared_from_this(), service), "online account removal");
}

Halcyra::Task<void> OnlineAccountsWrapper::add_accountservice(std::shared_ptr<OnlineAccountsWrapper> self,
                                                              std::shared_ptr<AccountService> service) {
  auto auth = service->get_auth_data();
  const std::string email = service->get_account()->get_display_name().value_or("");
  OA::Dictionary reply;
  try {
    auto credentials = OA::CredentialsService::get_default();
    reply = co_await credentials->authenticate_async(auth.credentials_id, auth.method, auth.mechanism,
                                                     auth.login_parameters);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to open account information for %s: %s", email.c_str(), e.what().c_str());
    co_return;
  }
  // Switched off while the sign-on service answered: the removal that followed has the last word.
  if (!service->get_enabled()) co_return;
  const auto secret = OA::lookup_string(reply, "Secret");

  auto engine = self->engine_.lock();
  std::shared_ptr<AccountInformation> account;
  bool is_new = false;
  try {
    if (!engine) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_CLOSED, "No engine");
    const auto& registered = engine->get_accounts();
    auto it = registered.find(email);
    if (it != registered.end()) {
      account = it->second;
    } else {
      account = engine->create_orphan_account(email);
      is_new = !account->get_settings_file()->query_exists();
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to open account information for %s: %s", email.c_str(), e.what().c_str());
    co_return;
  }

  if (auth.method == "mail") {
    add_mail_account(reply, *account);
  } else {
    account->set_imap_credentials(Credentials::create(email, secret));
    account->set_smtp_credentials(Credentials::create(email, secret));
    add_password_account(*service, *account);
  }

  if (account->get_real_name().value_or("").empty()) {
    std::string real_name = g_get_real_name();
    account->set_real_name(real_name == "Unknown" ? "" : real_name);
  }
  if (account->get_nickname().value_or("").empty()) account->set_nickname(email);

  account->set_imap_remember_password(true);
  account->set_smtp_remember_password(true);
  account->set_service_provider(ServiceProvider::OTHER);
  account->set_default_smtp_use_imap_credentials(false);
  // The user's own choices are set once, for an account new here; later imports keep what the user
  // made of them.
  if (is_new) {
    account->set_imported_online_account(true);
    account->set_save_sent_mail(true);
    account->set_prefetch_period_days(14);
    account->set_save_drafts(true);
    account->set_use_email_signature(false);
    account->set_email_signature(std::nullopt);
  }

  co_await account->store_async();
  try {
    co_await account->update_stored_passwords_async(ServiceFlag::IMAP | ServiceFlag::SMTP);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error updating stored passwords: %s", e.what().c_str());
  }
}

void OnlineAccountsWrapper::add_mail_account(const OA::Dictionary& reply, AccountInformation& account) {
  auto imap_host = OA::lookup_string(reply, "ImapServer");
  if (!imap_host) return;
  Servers servers;
  servers.imap_host = *imap_host;
  servers.imap_port = OA::lookup_uint16(reply, "ImapPort").value_or(kImapPort);
  servers.imap_security = security_from(OA::lookup_string(reply, "ImapSecurity"), servers.imap_port);
  apply_imap_security(account, servers.imap_security);
  account.set_imap_credentials(
      Credentials::create(OA::lookup_string(reply, "ImapUser"), OA::lookup_string(reply, "ImapPassword")));

  servers.smtp_host = OA::lookup_string(reply, "SmtpServer");
  if (!servers.smtp_host) return;
  servers.smtp_port = OA::lookup_uint16(reply, "SmtpPort").value_or(kSmtpPort);
  servers.smtp_security = security_from(OA::lookup_string(reply, "SmtpSecurity"), servers.smtp_port);
  apply_smtp(account, servers);
  auto user = OA::lookup_string(reply, "SmtpUser"), password = OA::lookup_string(reply, "SmtpPassword");
  if (user && password) {
    set_noauth(account, false);
    account.set_smtp_credentials(Credentials::create(user, password));
  } else {
    set_noauth(account, true);
  }
  apply_hosts(account, servers);
}

void OnlineAccountsWrapper::add_password_account(const AccountService& service, AccountInformation& account) {
  auto imap_host = setting_string(service, "Configuration/IMAP/Server");
  if (!imap_host) return;
  Servers servers;
  servers.imap_host = *imap_host;
  servers.imap_port = setting_uint16(service, "Configuration/IMAP/Port").value_or(kImapPort);
  servers.imap_security =
      security_from(setting_string(service, "Configuration/IMAP/Security"), servers.imap_port);
  apply_imap_security(account, servers.imap_security);

  servers.smtp_host = setting_string(service, "Configuration/SMTP/Server");
  if (!servers.smtp_host) return;
  servers.smtp_port = setting_uint16(service, "Configuration/SMTP/Port").value_or(kSmtpPort);
  servers.smtp_security =
      security_from(setting_string(service, "Configuration/SMTP/Security"), servers.smtp_port);
  apply_smtp(account, servers);
  set_noauth(account, setting_bool(service, "Configuration/SMTP/NoAuth").value_or(false));
  apply_hosts(account, servers);
}

Halcyra::Task<void> OnlineAccountsWrapper::remove_accountservice(std::shared_ptr<OnlineAccountsWrapper> self,
                                                                 std::shared_ptr<AccountService> service) {
  const std::string email = service->get_account()->get_display_name().value_or("");
  auto engine = self->engine_.lock();
  if (!engine || !engine->get_is_open()) co_return;
  auto it = engine->get_accounts().find(email);
  if (it == engine->get_accounts().end()) co_return;
  auto account = it->second;
  // An account the user made, or one that another enabled service of the desktop still names, is not
  // this service's to delete.
  if (!account->get_imported_online_account()) co_return;
  for (const auto& other : self->services_) {
    if (other != service && other->get_enabled() &&
        other->get_account()->get_display_name().value_or("") == email)
      co_return;
  }
  try {
    if (auto instance = engine->find_account_instance(email); instance && instance->is_open())
      co_await instance->close_async();
    // Through the engine, so the account leaves its registry as well as the disk.
    co_await engine->remove_account_async(account);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error updating stored passwords: %s", e.what().c_str());
  }
}

}  // namespace Mirel
