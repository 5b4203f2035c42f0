#pragma once
// What the engine's and the client's benchmarks share: an account of the engine over the Dovecot
// fixture with its store in a folder of the benchmark's, and a main-loop wait.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "mail/engine/api/account-information.h"
#include "mail/engine/imap-engine/other/other-account.h"

#include <sigc++/connection.h>

namespace Mirel::ImapEngine {
class AccountSynchronizer;
class MinimalFolder;
}  // namespace Mirel::ImapEngine

namespace Mirel::Bench {

// "tester@example.com" on 127.0.0.1:`port`, plain or (with `tls`) TLS that accepts the fixture's
// self-signed certificate; `adjust` may change the settings before the account is made. The engine's
// IMAP layer must be initialized.
std::shared_ptr<ImapEngine::OtherAccount> fixture_account(
    int port, const std::string& user, const std::string& password, const std::string& dir, bool tls = false,
    const std::function<void(AccountInformation&)>& adjust = {});

// Takes the pauses out of the sync (the synchronizer's queue delay and steps, each folder's prefetch
// and chunk pauses) for a benchmark that times the work itself; `each_folder` sees every folder too as
// it becomes available. The connection that reaches the folders is the caller's to keep.
sigc::connection unpace_sync(ImapEngine::AccountSynchronizer& synchronizer, Account& account,
                             std::function<void(ImapEngine::MinimalFolder&)> each_folder = {});

// Iterates the main loop until `done` or `timeout_ms` passed; false on time-out.
template <class F>
bool iterate_until(F done, int timeout_ms) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

}  // namespace Mirel::Bench
