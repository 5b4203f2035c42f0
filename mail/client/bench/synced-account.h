#pragma once
// The account the mail program's whole-process benchmarks start over: the Dovecot fixture's account,
// synced once into a store by the engine in a child process, its key file as the account dialog leaves
// it, and the store's files dropped from the page cache between runs.
#include <string>

namespace Halcyra::Test {
class DovecotFixture;
}

namespace MailClientBench {

// The body of the benchmark's "--sync PORT USER PASSWORD DIR TOTAL" child: the fixture account over
// the store in `dir`, every folder's `total` messages complete, with the synchronizer's pauses off;
// then closed. Answers the process's status.
int run_sync(int port, const std::string& user, const std::string& password, const std::string& dir, long total);

// Runs that child of `self` (the benchmark's own program) to its end; answers its seconds. Throws
// std::runtime_error when it fails, with its output kept in `log_prefix`.out and .err.
double sync_account(const std::string& self, const Halcyra::Test::DovecotFixture& server,
                    const std::string& account_dir, long total, const std::string& log_prefix);

// The account's key file in `dir`; the password is the keyring's.
void write_account(const std::string& dir, const Halcyra::Test::DovecotFixture& server);

// Drops the files below `path` from the page cache (clean pages only, which is all a finished run
// leaves), so the next read comes from the disk.
void evict(const std::string& path);

}  // namespace MailClientBench
