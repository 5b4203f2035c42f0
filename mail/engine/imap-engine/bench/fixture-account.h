#pragma once
// What the engine's and the client's benchmarks share: an account of the engine over the Dovecot
// fixture with its store in a folder of the benchmark's, and a main-loop wait.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "mail/engine/api/account-information.h"
#include "mail/engine/imap-engine/other/other-account.h"

namespace Mirel::Bench {

// "tester@example.com" on 127.0.0.1:`port`, plain or (with `tls`) TLS that accepts the fixture's
// self-signed certificate; `adjust` may change the settings before the account is made. The engine's
// IMAP layer must be initialized.
std::shared_ptr<ImapEngine::OtherAccount> fixture_account(
    int port, const std::string& user, const std::string& password, const std::string& dir, bool tls = false,
    const std::function<void(AccountInformation&)>& adjust = {});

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
