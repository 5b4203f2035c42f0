/*
 * Builds a throwaway accounts setup on disk and fills it with test accounts. The constructor
 * writes the provider and service descriptions, points the environment at them and only then
 * creates the manager, through which the other methods make their changes. Settings go to
 * whichever service is selected at that moment, so the order of select_service and the setters
 * matters.
 */
#include "platform/online-accounts/tests/accounts-sandbox.h"

#include <glib.h>

#include <fstream>

#include "tests/support/test-env.h"

namespace Halcyra::Test {

namespace {
// The temporary stream is closed at the end of the statement, so the text is on file before the
// next step.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
}  // namespace

AccountsSandbox::AccountsSandbox() : dir_(make_temp_subdir("accounts")) {
  const std::string providers = dir_ + "/providers", services = dir_ + "/services";
  g_mkdir_with_parents(providers.c_str(), 0700);
  g_mkdir_with_parents(services.c_str(), 0700);
  write(providers + "/" + kProvider + ".provider",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider id=\"") + kProvider +
            "\">\n  <name>Test provider</name>\n</provider>\n");
  write(services + "/" + kMailService + ".service",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<service id=\"") + kMailService +
            "\">\n  <type>mail</type>\n  <name>Test mail</name>\n  <provider>" + kProvider +
            "</provider>\n</service>\n");
  // These variables are set for the whole process, so a later sandbox redirects managers created
  // after it.
  g_setenv("ACCOUNTS", dir_.c_str(), TRUE);
  g_setenv("AG_PROVIDERS", providers.c_str(), TRUE);
  g_setenv("AG_SERVICES", services.c_str(), TRUE);
  manager_ = OnlineAccounts::Manager::create();
}

std::shared_ptr<OnlineAccounts::Account> AccountsSandbox::add_mail_account(const std::string& display_name,
                                                                           bool enabled,
                                                                           unsigned credentials_id,
                                                                           const std::string& method,
                                                                           const std::string& mechanism) {
  auto account = manager_->create_account(kProvider);
  account->set_display_name(display_name);
  // Selecting no service makes the next settings apply to the account as a whole. The account
  // itself is switched on here; enabled governs only the mail service selected further down, so
  // false gives an enabled account with its mail switched off.
  account->select_service(std::nullopt);
  account->set_enabled(true);
  account->set_value("CredentialsId", Glib::Variant<guint32>::create(credentials_id));
  account->set_value("auth/method", Glib::Variant<Glib::ustring>::create(method));
  account->set_value("auth/mechanism", Glib::Variant<Glib::ustring>::create(mechanism));
  account->select_service(std::string(kMailService));
  account->set_enabled(enabled);
  account->store();
  return account;
}

void AccountsSandbox::set_enabled(unsigned account_id, bool enabled) {
  auto account = manager_->get_account(account_id);
  account->select_service(std::string(kMailService));
  account->set_enabled(enabled);
  account->store();
}

}  // namespace Halcyra::Test
