#pragma once
// An IMAP-level account on the Dovecot fixture (or a scripted server), its folders by mailbox name, and
// error texts of failed tasks, for the account and folder tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap::ApiTest {

using Halcyra::Test::run_until;

// Halcyra::Test::run_task, with a Glib::Error that nobody expected shown by its message.
template <class T>
T run_task(Halcyra::Task<T> task, unsigned timeout_ms = 60000) {
  try {
    return Halcyra::Test::run_task(std::move(task), timeout_ms);
  } catch (const Glib::Error& err) {
    ADD_FAILURE() << "unexpected error: " << err.what();
    throw;
  }
}

// The folder path of a mailbox name with "/" as separator.
inline std::shared_ptr<FolderPath> path(const std::string& mailbox) {
  return MailboxSpecifier(mailbox).to_folder_path(std::string("/"), MailboxSpecifier::get_inbox());
}

template <class T>
std::string error_of(Halcyra::Task<T> task) {
  try {
    Halcyra::Test::run_task(std::move(task));
  } catch (const Glib::Error& err) {
    return err.what();
  }
  return "";
}

struct AccountHarness {
  // A plain (or TLS) account on `port` of loopback; the pool's first session is up when this returns.
  AccountHarness(uint16_t port, const std::string& user, const std::string& password, bool tls = false)
      : info(AccountInformation::create()) {
    info->set_service_provider(ServiceProvider::OTHER);
    info->set_default_imap_server_host(std::string("127.0.0.1"));
    info->set_default_imap_server_port(port);
    info->set_default_imap_server_ssl(tls);
    info->set_default_imap_server_starttls(false);
    info->set_imap_credentials(Credentials::create(user, password));
    info->get_imap_endpoint()->set_tls_validation_flags(
        GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
    account = Account::create(info);
    run_task(account->open_async());
    // Claims then take this session rather than making another (a scripted server serves one at a time).
    EXPECT_TRUE(run_until([&] {
      for (const auto& session : account->get_session_manager()->get_sessions())
        if (session->get_protocol_state() == ClientSession::ProtocolState::AUTHORIZED) return true;
      return false;
    }));
  }
  explicit AccountHarness(const Halcyra::Test::DovecotFixture& server)
      : AccountHarness(server.imap_port(), server.user(), server.password()) {}
  ~AccountHarness() {
    for (auto& folder : opened) run_task(folder->close_async());
    run_task(account->close_async());
    account.reset();
    Halcyra::Test::drain_main_loop();
  }
  std::shared_ptr<Folder> folder(const std::string& mailbox) {
    return run_task(account->fetch_folder_async(path(mailbox))).folder;
  }
  std::shared_ptr<Folder> open(const std::string& mailbox) {
    auto f = folder(mailbox);
    run_task(f->open_async());
    opened.push_back(f);
    return f;
  }

  std::shared_ptr<AccountInformation> info;
  std::shared_ptr<Account> account;
  std::vector<std::shared_ptr<Folder>> opened;
};

// INBOX of a scripted server that holds three messages, not yet open.
inline std::shared_ptr<Folder> inbox(AccountHarness& h) {
  auto info = MailboxInformation::create(MailboxSpecifier::get_inbox(), std::string("/"),
                                         MailboxAttributes::create());
  auto status = StatusData::create(MailboxSpecifier::get_inbox(), 3, 0, nullptr, nullptr, 0);
  return Folder::create(path("INBOX"), h.account->get_session_manager(), *status, info);
}

}  // namespace Mirel::Imap::ApiTest
