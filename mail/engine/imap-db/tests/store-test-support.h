#pragma once
// A local account store opened on a fresh folder of the case, with SQL straight on its database and
// emails built in memory as the IMAP layer hands them over (a row-less identifier with a UID).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/folder.h"
#include "tests/support/main-loop.h"

namespace Mirel::ImapDB::StoreTest {

inline constexpr const char* OWNER = "owner@example.com";

// Halcyra::Test::run_task, with an unexpected Glib::Error shown by its message.
template <class T>
T run(Halcyra::Task<T> task) {
  try {
    return Halcyra::Test::run_task(std::move(task));
  } catch (const Glib::Error& err) {
    ADD_FAILURE() << "unexpected error: " << err.what();
    throw;
  }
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

struct StoreHarness {
  // On a fresh folder of the case, or on `dir`.
  explicit StoreHarness(std::string dir = {});
  ~StoreHarness();
  void open();
  void close();

  // SQL on the database's main connection.
  void exec(const std::string& sql);
  int count(const std::string& sql);
  std::vector<std::string> rows(const std::string& sql);
  // Writes the index rows the database has staged.
  void flush_index();

  // A folder row (and its ancestors) and its local folder.
  std::shared_ptr<Folder> folder(const std::string& mailbox);

  std::string dir;
  std::shared_ptr<AccountInformation> info;
  std::shared_ptr<Account> account;
};

// A top-level IMAP path with "/" as separator, or a child path for "A/B".
std::shared_ptr<FolderPath> path(const std::string& mailbox);

// A fetched email: a plain text message (or `raw` when given) with every field group, its UID,
// internal date and size, and flags (`seen` or not).
std::shared_ptr<Email> make_email(int64_t uid, const std::string& raw, bool seen = false,
                                  const std::string& internaldate = "01-Dec-2026 10:00:00 +0000");
std::string plain_message(int n, const std::string& extra_headers = "");
// Only the flags group.
std::shared_ptr<Email> flags_email(int64_t uid, bool seen);

}  // namespace Mirel::ImapDB::StoreTest
