#pragma once
// An IMAP account of the engine on the Dovecot fixture, with its local store in the case's temp
// folder, and helpers to run its tasks and read their errors.
#include <giomm/file.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/connections.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapEngine::Test {

inline constexpr const char* EMAIL = "tester@example.com";

template <class T>
T run(Halcyra::Task<T> task, unsigned timeout_ms = 60000) {
  try {
    return Halcyra::Test::run_task(std::move(task), timeout_ms);
  } catch (const Glib::Error& err) {
    ADD_FAILURE() << "unexpected error: " << err.what();
    throw;
  }
}

// The error a task ends with; none when it succeeds.
template <class T>
std::optional<Glib::Error> error_of(Halcyra::Task<T> task) {
  try {
    Halcyra::Test::run_task(std::move(task));
  } catch (const Glib::Error& err) {
    return err;
  }
  return std::nullopt;
}

inline std::shared_ptr<FolderPath> path(const std::string& mailbox) {
  return Imap::MailboxSpecifier(mailbox).to_folder_path(std::string("/"),
                                                        Imap::MailboxSpecifier::get_inbox());
}

// `options` with an "All Mail" mailbox marked \All, as Gmail has.
inline Halcyra::Test::DovecotFixture::Options with_all_mail_mailbox(
    Halcyra::Test::DovecotFixture::Options options = {}) {
  options.extra_config.insert(options.extra_config.end(),
                              {"namespace inbox {", "  mailbox \"All Mail\" {", "    special_use = \\All",
                               "    auto = subscribe", "  }", "}"});
  return options;
}

// The settings of an account on `port` of loopback whose files are in `dir` (made when missing).
inline std::shared_ptr<AccountInformation> account_information_in(const std::string& dir, uint16_t port,
                                                                  const std::string& user,
                                                                  std::optional<std::string> password) {
  g_mkdir_with_parents(dir.c_str(), 0700);
  auto info = AccountInformation::create_from_file(Gio::File::create_for_path(dir));
  info->set_email(std::string(EMAIL));
  info->set_service_provider(ServiceProvider::OTHER);
  info->set_default_imap_server_host(std::string("127.0.0.1"));
  info->set_default_imap_server_port(port);
  info->set_default_imap_server_ssl(false);
  info->set_default_imap_server_starttls(false);
  info->set_imap_credentials(Credentials::create(user, std::move(password)));
  return info;
}

inline std::shared_ptr<AccountInformation> account_information(uint16_t port, const std::string& user,
                                                               std::optional<std::string> password) {
  return account_information_in(Halcyra::Test::make_temp_subdir("data") + "/" + EMAIL, port, user,
                                std::move(password));
}

// Builds the account of kind T (OtherAccount, GmailAccount, ...) over fresh halves.
template <class T>
std::shared_ptr<T> make_account(const std::shared_ptr<AccountInformation>& info) {
  auto account = T::create(std::string("Test:") + EMAIL, info, Imap::Account::create(info),
                           ImapDB::Account::create(info));
  account->set_schema_dir(info->get_settings_dir()->get_child("schema"));
  return account;
}

// Opens the account and waits until the folder refresh that the open starts has ended, so the
// server's folders are built and no refresh runs beside what the test does next.
inline void open_and_refresh(GenericAccount& account) {
  bool refreshed = false;
  Halcyra::ScopedConnection done{
      account.signal_folder_refresh_completed().connect([&] { refreshed = true; })};
  run(account.open_async());
  if (!Halcyra::Test::run_until([&] { return refreshed; }, 60000)) ADD_FAILURE() << "no folder refresh";
}

}  // namespace Mirel::ImapEngine::Test
