#include "mail/client/accounts/account-setup.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "mail/client/accounts/account-controller.h"
#include "mail/client/accounts/login-dialog.h"
#include "mail/client/application/application.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/api/account-information.h"

namespace Mirel {

namespace {
bool is_secured(bool ssl, bool starttls) { return ssl || starttls; }
}  // namespace

AccountSetup::AccountSetup(AccountController& controller) : controller_(controller) {}
AccountSetup::~AccountSetup() { cancellable_->cancel(); }

Halcyra::Task<void> AccountSetup::create_account_async() {
  auto info = co_await request_account_information(nullptr, Engine::ValidationResult::OK);
  if (info) co_await do_validate_until_successful_async(info);
}

Halcyra::Task<std::shared_ptr<AccountInformation>> AccountSetup::request_account_information(
    std::shared_ptr<AccountInformation> previous, Engine::ValidationResult result) {
  if (!login_dialog_) {
    login_dialog_ = std::make_unique<LoginDialog>();
    if (auto* parent = controller_.get_dialog_parent()) login_dialog_->set_transient_for(*parent);
  } else if (!login_dialog_->get_visible()) {
    Application::get_instance()->exit(0);
    co_return nullptr;
  }
  if (previous) login_dialog_->set_account_information(previous, result);
  login_dialog_->present();
  for (;;) {
    login_dialog_->show_spinner(false);
    if (co_await Dialogs::run(*login_dialog_, cancellable_) != Gtk::RESPONSE_OK) break;
    login_dialog_->show_spinner(true);
    auto info = login_dialog_->get_account_information();
    if (!info) continue;
    if (is_secured(info->get_default_imap_server_ssl(), info->get_default_imap_server_starttls()) &&
        is_secured(info->get_default_smtp_server_ssl(), info->get_default_smtp_server_starttls()))
      co_return info;
    // Over the login dialog: at the first run it is the only window shown.
    auto confirm = confirmation_dialog_new(
        login_dialog_.get(), std::string(_("Your settings are insecure")),
        std::string(
            _("Your IMAP and/or SMTP settings do not specify SSL or TLS.  This means your username and "
              "password could be read by another person on the network.  Are you sure you want to do this?")),
        std::string(_("Co_ntinue")));
    if (co_await confirm->run_async() == Gtk::RESPONSE_OK) co_return info;
  }
  HLOG_DEBUG("User refused to enter account information. Exiting...");
  Application::get_instance()->exit(1);
  co_return nullptr;
}

Halcyra::Task<std::shared_ptr<AccountInformation>> AccountSetup::validate_or_retry_async(
    std::shared_ptr<AccountInformation> info) {
  auto result = co_await controller_.validate_async(info, Engine::ValidationOption::CHECK_CONNECTIONS, {});
  if (result == Engine::ValidationResult::OK) co_return nullptr;
  auto [reduced, retry] = co_await controller_.validation_check_for_tls_warnings_async(info, result);
  if (retry) co_return info;
  HLOG_DEBUG("Validation failed. Prompting user for revised account information");
  auto revised = co_await request_account_information(info, reduced);
  if (revised) HLOG_DEBUG("User entered revised account information, retrying validation");
  co_return revised;
}

Halcyra::Task<void> AccountSetup::do_validate_until_successful_async(std::shared_ptr<AccountInformation> info) {
  while (info) info = co_await validate_or_retry_async(info);
  if (login_dialog_) login_dialog_->hide();
}

}  // namespace Mirel
