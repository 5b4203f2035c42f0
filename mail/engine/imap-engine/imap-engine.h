#pragma once
// Process-wide glue of the IMAP account engine, and the one rule by which folder and replay code tell
// a lost connection (reconnect and try again) from a request that failed on its own.
#include <glibmm/error.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace Mirel {
class Account;
class AccountInformation;
}  // namespace Mirel

namespace Mirel::ImapEngine {

class AccountSynchronizer;
class GenericAccount;

// Once per process (later calls do nothing): installs the engine's account factory and keeps one
// synchronizer for every available IMAP account, from "account-available" until the stop that
// "account-unavailable" starts has completed.
void init();
// The provider's account for `information`, named "Gmail:%s", "Yahoo:%s", "Outlook:%s" or "Other:%s"
// by the engine, over a new IMAP-level account and local store.
std::shared_ptr<Account> new_account(const std::string& name,
                                     const std::shared_ptr<AccountInformation>& information);
// The engine's account object of `information` when it is an IMAP account; none otherwise, and when
// the engine cannot make it (logged).
std::shared_ptr<GenericAccount> get_imap_account(const std::shared_ptr<AccountInformation>& information);
// The synchronizer kept for `account`, or none.
std::shared_ptr<AccountSynchronizer> get_account_synchronizer(const std::shared_ptr<GenericAccount>& account);
std::size_t account_synchronizer_count();

// False for a cancellation; true for any other error outside the IMAP and engine domains, and for
// IMAP not-connected, server-error and timed-out and engine not-available. A failure that is not a
// Glib::Error is our own bug, never a lost connection: false.
bool is_hard_failure(const Glib::Error& error);
bool is_hard_failure(const std::exception_ptr& error);

// Whether the server itself refused the request (a NO or BAD): retrying the same request cannot help.
bool is_server_refusal(const std::exception_ptr& error);

// Whether a journalled action that ended in `error` is over: carried out (no error), or refused for
// good, by the server (a NO or BAD to its command, a SELECT of its folder refused) or because what it
// names is gone. Anything else (no route to the server, a lost or broken connection, a session that
// did not come up, a refused login, the account closing, a cancel, our own bug) says nothing about the
// action, which waits for the next replay: an error not listed here can never lose one.
bool ends_journalled_action(const std::exception_ptr& error);
bool is_cancellation(const std::exception_ptr& error);

}  // namespace Mirel::ImapEngine
