/*
 * Sets up an engine account against a server on the loopback address, stored in a directory the
 * caller names, and can take the pauses out of its background sync.
 */
#include "mail/engine/imap-engine/bench/fixture-account.h"

#include <giomm/file.h>

#include <filesystem>

#include "mail/engine/api/credentials.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/email-prefetcher.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-account.h"

namespace Mirel::Bench {

std::shared_ptr<ImapEngine::OtherAccount> fixture_account(int port, const std::string& user,
                                                          const std::string& password, const std::string& dir,
                                                          bool tls,
                                                          const std::function<void(AccountInformation&)>& adjust) {
  // Creates missing parents too, and an existing directory is no error, so a run can start on the
  // data of an earlier one.
  std::filesystem::create_directories(dir);
  auto info = AccountInformation::create_from_file(Gio::File::create_for_path(dir));
  info->set_email(std::string("tester@example.com"));
  info->set_service_provider(ServiceProvider::OTHER);
  info->set_default_imap_server_host(std::string("127.0.0.1"));
  info->set_default_imap_server_port(uint16_t(port));
  info->set_default_imap_server_ssl(tls);
  // With STARTTLS off, `tls` alone decides: encrypted from the start of the connection, or plain.
  info->set_default_imap_server_starttls(false);
  info->set_imap_credentials(Credentials::create(user, password));
  // The fixture's self-signed certificate, accepted for who it names.
  if (tls)
    info->get_imap_endpoint()->set_tls_validation_flags(
        GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  // Runs after the defaults and before the account objects are created, so the caller's changes
  // win and are in place when those are built.
  if (adjust) adjust(*info);
  auto account = ImapEngine::OtherAccount::create("Other:tester@example.com", info, Imap::Account::create(info),
                                                  ImapDB::Account::create(info));
  account->set_schema_dir(info->get_settings_dir()->get_child("schema"));
  return account;
}

// Call it before the account opens, or folders already announced keep their pauses. The retry
// delay stays as it is. Whatever each_folder refers to must live until the returned connection is
// disconnected.
sigc::connection unpace_sync(ImapEngine::AccountSynchronizer& synchronizer, Account& account,
                             std::function<void(ImapEngine::MinimalFolder&)> each_folder) {
  synchronizer.set_queue_delay_msec(0);
  synchronizer.set_step_pause_msec(0);
  return account.signal_folders_available_unavailable().connect(
      [each_folder = std::move(each_folder)](const std::optional<Account::FolderList>& available,
                                             const std::optional<Account::FolderList>&) {
        if (!available) return;
        for (auto& folder : *available)
          if (auto minimal = std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(folder)) {
            // Set at each announcement, since the prefetcher and the local folder are reached
            // through the folder object.
            minimal->get_email_prefetcher()->set_pause_ms(0);
            minimal->get_local_folder()->set_chunk_pause_ms(0);
            if (each_folder) each_folder(*minimal);
          }
      });
}

}  // namespace Mirel::Bench
