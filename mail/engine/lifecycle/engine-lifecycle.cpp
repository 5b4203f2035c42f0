// The engine's open and close: the one-time start of its layers and the reading of the account
// folders of the data folder.
#include <giomm/error.h>
#include <giomm/fileenumerator.h>
#include <glib.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/lifecycle/online-accounts-wrapper.h"
#include "mail/engine/mime/mime-error.h"
#include "mail/engine/nonblocking/nonblocking-error.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/util/util-html.h"

namespace Mirel {

namespace ImapEngine {
// The account engine stands above this library (it makes the engine's IMAP accounts) and is linked
// into what has IMAP accounts; without it (the engine's own tests) the open goes on without it.
[[gnu::weak]] void init();
}  // namespace ImapEngine

namespace {

// Once per process, before the first open's check, never again after a close. The online-accounts
// wrapper is started once too (start() does nothing for the engine it follows), and again only for
// the fresh engine of a test reset.
void initialize_library() {
  static bool initialized = false;
  if (!initialized) AccountInformation::init();
  OnlineAccountsWrapper::start(Engine::get_instance());
  if (initialized) return;
  initialized = true;
  Logging::init();
  RFC822::init();
  if (&ImapEngine::init) ImapEngine::init();
  Imap::init();
  Html::init();
}

// A key file that is there but cannot be read or parsed leaves its account on the defaults; the user
// is told which account that is, since saving it later replaces what the file held.
void report_damaged_key_file(const Glib::RefPtr<Gio::File>& account_dir) {
  auto file = account_dir->get_child(AccountInformation::kSettingsFilename);
  const std::string path = file->get_path();
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return;
  GKeyFile* key_file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(key_file, path.c_str(), G_KEY_FILE_NONE, &error)) {
    HLOG_WARNING("Settings of account %s cannot be read, its defaults apply: %s: %s",
                 account_dir->get_basename().c_str(), path.c_str(), error->message);
    g_error_free(error);
  }
  g_key_file_unref(key_file);
}

}  // namespace

Halcyra::Task<void> Engine::open_async(Glib::RefPtr<Gio::File> user_data_dir,
                                       Glib::RefPtr<Gio::File> resource_dir,
                                       std::shared_ptr<CredentialsMediator> mediator,
                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  initialize_library();
  if (is_open_) raise_engine_error(EngineError::ALREADY_OPEN, "Mirel.Engine instance already open");
  set_open_state(std::move(user_data_dir), std::move(resource_dir), std::move(mediator));
  co_await add_existing_accounts_async(cancellable);
  opened_.emit();
}

Halcyra::Task<void> Engine::add_existing_accounts_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto dir = user_data_dir_;
  try {
    dir->make_directory_with_parents(cancellable);
  } catch (const Gio::Error& e) {
    if (e.code() != Gio::Error::EXISTS) throw;
  }
  auto started = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
    // Symbolic links are followed: a link to a folder is an account like any other.
    dir->enumerate_children_async(slot, cancellable, "standard::*", Gio::FILE_QUERY_INFO_NONE,
                                  Glib::PRIORITY_DEFAULT);
  });
  auto enumerator = dir->enumerate_children_finish(started);

  std::vector<std::shared_ptr<AccountInformation>> found;
  for (;;) {
    std::vector<Glib::RefPtr<Gio::FileInfo>> infos;
    try {
      auto fetched = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        enumerator->next_files_async(slot, cancellable, 1, Glib::PRIORITY_DEFAULT);
      });
      infos = enumerator->next_files_finish(fetched);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error enumerating existing accounts: %s", e.what().c_str());
      break;
    }
    if (infos.empty()) break;
    for (const auto& info : infos) {
      if (info->get_file_type() != Gio::FILE_TYPE_DIRECTORY) continue;
      auto child = dir->get_child(info->get_name());
      // Others write beside the accounts (the web views keep their site data here): a folder that is
      // named like no address and holds no key file is none of ours.
      if (info->get_name().find('@') == std::string::npos &&
          !child->get_child(AccountInformation::kSettingsFilename)->query_exists()) {
        HLOG_DEBUG("Skipping %s: no account there", child->get_parse_name().c_str());
        continue;
      }
      try {
        report_damaged_key_file(child);
        found.push_back(AccountInformation::create_from_file(child));
      } catch (const Glib::Error& e) {
        HLOG_WARNING("Skipping account folder %s: %s", child->get_parse_name().c_str(), e.what().c_str());
      }
    }
  }
  try {
    enumerator->close(cancellable);
  } catch (const Glib::Error&) {
  }

  // The order the user gave the accounts, rather than the file system's.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return AccountInformation::compare_ascending(*a, *b) < 0;
  });
  for (const auto& account : found) add_account(account, false);
}

Halcyra::Task<void> Engine::close_async(Glib::RefPtr<Gio::Cancellable>) {
  if (!is_open_) co_return;
  std::vector<std::shared_ptr<AccountInformation>> registered;
  for (const auto& [email, account] : accounts_) registered.push_back(account);
  std::sort(registered.begin(), registered.end(),
            [](const auto& a, const auto& b) { return AccountInformation::compare_ascending(*a, *b) < 0; });
  accounts_.clear();
  for (const auto& account : registered) account_unavailable_.emit(account);
  // The account objects are released, not closed: the client closes its accounts first.
  clear_open_state();
  closed_.emit();
}

}  // namespace Mirel
