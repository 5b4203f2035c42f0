/*
 * Opens and closes an account's database and keeps its folder tree in step with FolderTable. The
 * folder operations first call check_open, do their SQL inside a transaction of db_, and change
 * folder_refs_, the cache of Folder objects by path, outside the transaction body. open_async
 * takes the process-wide hold on the store file, trims misnamed inboxes, loads the contacts and
 * schedules the filling of the search index; close_async gives all of this up again. An id of -1
 * stands for "no row", and as a parent it means the top level. Unread changes in one Folder arrive
 * as a signal and are passed on to the other folders that hold the same emails.
 */
#include "mail/engine/imap-db/account.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/attachment.h"
#include "mail/engine/imap-db/contact-store.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/response/mailbox-attributes.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// With these flags the first open of an account makes its folder and store file instead of
// failing.
constexpr Db::DatabaseFlags OPEN_FLAGS = Db::DatabaseFlags::CREATE_DIRECTORY |
                                         Db::DatabaseFlags::CREATE_FILE | Db::DatabaseFlags::CHECK_CORRUPTION;

// Where a row names its parent and its name, the statements come in a top-level form and a child
// form.
std::shared_ptr<Db::Statement> prepare_by_parent(Connection& cx, const std::string& head, int64_t parent_id) {
  // SQL's `parent_id = NULL` is true for no row, so a top-level folder cannot be found by binding
  // a null to the child form. The two forms take a different number of parameters, which is why
  // the values go in through bind_parent_name with the same parent_id.
  return cx.prepare(
      head + (parent_id == -1 ? " WHERE parent_id IS NULL AND name=?" : " WHERE parent_id=? AND name=?"));
}

// Binds the parent (child form only) and the name after `first` leading values; returns the next index.
int bind_parent_name(Db::Statement& stmt, int first, int64_t parent_id, const std::string& name) {
  // After two leading values `first` is 2: under parent 7 the id goes to index 2 and the name to
  // 3, and 4 is returned; at the top level the name goes to 2 and 3 is returned.
  if (parent_id != -1) stmt.bind_rowid(first++, parent_id);
  stmt.bind_string(first++, name);
  return first;
}

// Properties without attributes are written as an empty text.
std::string attrs_text(const Imap::FolderProperties& props) {
  return props.get_attrs() ? props.get_attrs()->serialize() : std::string();
}

// An unknown value is stored as -1, which properties_from_row turns back into a null pointer;
// uid_next_value follows the same rule.
int64_t uid_validity_value(const Imap::FolderProperties& props) {
  return props.get_uid_validity() ? props.get_uid_validity()->get_value() : -1;
}

int64_t uid_next_value(const Imap::FolderProperties& props) {
  return props.get_uid_next() ? props.get_uid_next()->get_value() : -1;
}

// The properties stored in a folder row: the selected count when known, else the STATUS count.
std::shared_ptr<Imap::FolderProperties> properties_from_row(const Db::Result& r) {
  // Columns are read by name, because the queries that feed this order them differently
  // (list_folders_async also selects id and name). A new caller has to select all six columns used
  // here.
  int last_seen_total = r.int_for("last_seen_total");
  // NULL and the -1 written by uid_validity_value both mean that the value is not known.
  auto validity = r.is_null_for("uid_validity") || r.int64_for("uid_validity") < 0
                      ? nullptr
                      : Imap::UIDValidity::create(r.int64_for("uid_validity"));
  auto uid_next = r.is_null_for("uid_next") || r.int64_for("uid_next") < 0
                      ? nullptr
                      : Imap::UID::create(r.int64_for("uid_next"));
  const char* attrs = r.string_for("attributes");
  auto props = Imap::FolderProperties::create(
      last_seen_total, r.int_for("unread_count"), 0, validity, uid_next,
      Imap::MailboxAttributes::deserialize(attrs ? std::optional<std::string>(attrs) : std::nullopt));
  // A last_seen_total of 0 is taken as not known. A row with 0 selected and 40 by STATUS passes 40
  // with true, one with 120 and 125 passes 125 with false.
  props->set_status_message_count(r.int_for("last_seen_status_total"), last_seen_total == 0);
  return props;
}

void update_uid_info(Connection& cx, const Imap::FolderProperties& props, int64_t parent_id,
                     const std::string& name, const Cancellable& c) {
  // Both columns are overwritten, with -1 where the properties hold no value. If no row has this
  // parent and name, the statement changes nothing and no error is raised here.
  auto stmt = prepare_by_parent(cx, "UPDATE FolderTable SET uid_validity=?, uid_next=?", parent_id);
  stmt->bind_int64(0, uid_validity_value(props)).bind_int64(1, uid_next_value(props));
  bind_parent_name(*stmt, 2, parent_id, name);
  stmt->exec(c);
}

// `column` is one of two fixed names, never outside text.
void update_total(Connection& cx, int64_t parent_id, const std::string& name, const char* column, int total,
                  const Cancellable& c) {
  // A bound parameter can stand for a value but not for a column name, so the column has to be put
  // into the text itself.
  auto stmt = prepare_by_parent(cx, Halcyra::format("UPDATE FolderTable SET %s=?", column), parent_id);
  stmt->bind_int(0, std::max(total, 0));
  bind_parent_name(*stmt, 1, parent_id, name);
  stmt->exec(c);
}

// The store files open in this process, by their resolved path, with the account holding each. Two
// accounts over one file (two account folders linked to one) would each run the open's checks and
// upgrades against the other's.
std::mutex held_stores_mutex;
// Built on first use, so it does not depend on the order in which static objects are initialised.
// The map itself may be read or changed only with held_stores_mutex locked.
std::map<std::string, std::string>& held_stores() {
  static std::map<std::string, std::string> held;
  return held;
}

// Claims the store file for `holder` and returns a token; the claim lasts until the last copy of
// the token is gone. A file already claimed raises ALREADY_OPEN, which names the account holding
// it.
std::shared_ptr<void> hold_store(const Glib::RefPtr<Gio::File>& db_file, const std::string& holder) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, as with the first open of a
  // new account, and still resolves the links in the part that does.
  auto resolved = std::filesystem::weakly_canonical(db_file->get_path(), ec);
  const std::string key = ec ? db_file->get_path() : resolved.string();
  std::lock_guard lock(held_stores_mutex);
  // On a duplicate, emplace leaves the map as it was and `it` points at the present holder, whose
  // name goes into the error.
  auto [it, added] = held_stores().emplace(key, holder);
  if (!added)
    raise_engine_error(
        EngineError::ALREADY_OPEN,
        Halcyra::format("Database %s is already open for account %s", key.c_str(), it->second.c_str()));
  // A shared_ptr runs its deleter even when the pointer it owns is null. The token therefore tests
  // as false while it is held, so don't use it as a condition. The deleter takes the mutex, which
  // is not recursive: the last copy must not be dropped with the mutex locked.
  return std::shared_ptr<void>(nullptr, [key](void*) {
    std::lock_guard lock(held_stores_mutex);
    held_stores().erase(key);
  });
}

}  // namespace

std::shared_ptr<Account> Account::create(std::shared_ptr<AccountInformation> account_information,
                                         std::shared_ptr<ContactStore> contact_store) {
  auto account = std::make_shared<Account>(std::move(account_information), std::move(contact_store));
  // The default contact store is made from the finished account, because inside the constructor
  // there is no shared pointer to the account yet. A store passed in by the caller is kept as it
  // is.
  if (!account->contact_store_) account->contact_store_ = ImapEngine::ContactStore::create(account);
  return account;
}

Account::Account(std::shared_ptr<AccountInformation> account_information,
                 std::shared_ptr<ContactStore> contact_store)
    : account_information_(std::move(account_information)),
      contact_store_(std::move(contact_store)),
      search_index_monitor_(IntervalProgressMonitor::create(ProgressType::SEARCH_INDEX, 0, 0)),
      upgrade_monitor_(SimpleProgressMonitor::create(ProgressType::DB_UPGRADE)),
      vacuum_monitor_(SimpleProgressMonitor::create(ProgressType::DB_VACUUM)),
      sending_monitor_(SimpleProgressMonitor::create(ProgressType::ACTIVITY)) {
  // The account information must be set and have IMAP credentials, as both are dereferenced here.
  // A missing user name is fine and leaves the end of the name empty.
  const auto& user = account_information_->get_imap_credentials()->get_user();
  name_ = Halcyra::format("IMAP database account for %s", user ? user->c_str() : "");
}

Account::~Account() = default;

// Tests only whether db_ is set. open_async sets it before the store has finished opening and
// clears it again if the opening fails.
void Account::check_open() const {
  if (!db_) raise_engine_error(EngineError::NOT_OPEN, "Database not open");
}

// Works from the folder alone and uses no state of an account, so it needs no open database.
void Account::get_imap_db_storage_locations(const Glib::RefPtr<Gio::File>& user_data_dir,
                                            Glib::RefPtr<Gio::File>& db_file,
                                            Glib::RefPtr<Gio::File>& attachments_dir) {
  db_file = Database::get_db_file(user_data_dir);
  attachments_dir = Attachment::get_attachments_dir(user_data_dir);
}

Halcyra::Task<void> Account::open_async(Glib::RefPtr<Gio::File> user_data_dir,
                                        Glib::RefPtr<Gio::File> schema_dir, Cancellable cancellable) {
  // Kept in the coroutine's frame so that the account lives through each suspension even if the
  // caller drops its reference. The other coroutines here do the same.
  auto self = shared_from_this();
  if (db_) raise_engine_error(EngineError::ALREADY_OPEN, "IMAP database already open");
  // Taken before the database object is made, so a second account over the same file is turned
  // away before any check or upgrade runs. If this throws, db_ is still unset and the account
  // stays closed.
  store_hold_ =
      hold_store(Database::get_db_file(user_data_dir), account_information_->get_email().value_or(""));
  db_ = Database::create(user_data_dir, schema_dir, upgrade_monitor_, vacuum_monitor_,
                         account_information_->get_email().value_or(""));
  if (!db_) {
    // The hold is a member and would outlive this failed call; the next attempt to open the file
    // would then be refused as already open.
    store_hold_.reset();
    raise_engine_error(EngineError::INVALID_ARGUMENT, "IMAP database needs its data and schema folders");
  }
  std::exception_ptr failure;
  try {
    co_await db_->open_async(OPEN_FLAGS, cancellable);
  } catch (const Glib::Error& err) {
    HLOG_WARNING("Unable to open database: %s", err.what().c_str());
    // Kept and thrown again further down, so the caller gets the original error once the database
    // has been taken down.
    failure = std::current_exception();
  }
  if (failure) {
    // A close that fails leaves the database in place, so the store still counts as open.
    db_->close();
    db_.reset();
    // The hold goes last, after the close, so no other account can take the file while this one
    // still has it open.
    store_hold_.reset();
    std::rethrow_exception(failure);
  }

  // One read on a worker finds a misnamed INBOX and the contacts; the write lock is taken only when
  // there is something to trim, which is rare.
  ContactStore::ContactList contacts;
  bool has_duplicate_inbox = false;
  try {
    co_await db_->exec_transaction_async(
        TransactionType::RO,
        [&](Connection& cx, const Cancellable& c) {
          // Only the question is answered here. The rows found are not kept for the deletion,
          // which looks them up for itself.
          has_duplicate_inbox = !find_duplicate_inboxes(cx, c).empty();
          contacts = read_contacts(cx, c);
          return TransactionOutcome::COMMIT;
        },
        cancellable);
    if (has_duplicate_inbox)
      co_await db_->exec_transaction_async(
          TransactionType::RW,
          [this](Connection& cx, const Cancellable& c) {
            // Searched again because the read transaction has ended and other writers may have
            // changed the table since. The list is complete before the first row is deleted, so no
            // read of FolderTable is in progress during the deletes.
            for (const auto& [id, name] : find_duplicate_inboxes(cx, c)) {
              HLOG_DEBUG("%s: Removing duplicate INBOX \"%s\"", name_.c_str(), name.c_str());
              do_delete_folder(cx, id, c);
            }
            return TransactionOutcome::COMMIT;
          },
          cancellable);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Error trimming duplicate INBOX or loading contacts: %s", err.what().c_str());
    failure = std::current_exception();
  }
  // The contacts were read into a local list on the worker; the contact store is touched only
  // after the transactions, and not at all if one of them failed.
  if (!failure && contact_store_) contact_store_->update_contacts(contacts);
  // An error while trimming or loading contacts fails the whole open, and the account ends up
  // closed as if it had not been opened.
  if (failure) {
    db_->close();
    db_.reset();
    store_hold_.reset();
    std::rethrow_exception(failure);
  }
  // Each open needs a new one: close_async cancels the old one, and a cancelled Cancellable would
  // stop later jobs at once.
  background_cancellable_ = Gio::Cancellable::create();
  schedule_search_population();
}

// ---- Filling the search index

std::string Account::get_search_account_email() const {
  return account_information_->get_email().value_or("");
}

// Accounts opened together start 5 to 15 s apart, in the order of their ordinals. The timer holds the
// store until it fires and hands the job the background cancellable of that moment.
void Account::schedule_search_population() {
  auto self = shared_from_this();
  // Counted from now until the timer fires, so wait_for_search_population also waits for a job
  // that has not started.
  populate_timers_pending_++;
  Scheduler::after_sec(
      populate_delay_sec(account_information_->get_ordinal()),
      [self] {
        self->populate_timers_pending_--;
        // The cancellable is read when the timer fires and not when it is set. If the account has
        // been closed in the meantime and not opened again, it is null here.
        Halcyra::spawn(populate_search_table_spawned(self, self->background_cancellable_),
                       "ImapDB::Account::populate_search_table_async");
        return false;
      },
      G_PRIORITY_DEFAULT);
}

// The account is passed by value so that the coroutine's frame owns a reference for as long as the
// job runs.
Halcyra::Task<void> Account::populate_search_table_spawned(std::shared_ptr<Account> self,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  self->populate_jobs_running_++;
  // Lowers the count from a destructor, so it also happens when the job ends with an exception;
  // otherwise wait_for_search_population would never return.
  struct Done {
    Account& a;
    ~Done() { a.populate_jobs_running_--; }
  } done{*self};
  co_await self->populate_search_table_async(std::move(cancellable));
}

// Polls by giving way to the main loop at low priority until both counts are zero. Awaited from
// inside the job itself it would not end, as that job's count cannot fall while it waits.
Halcyra::Task<void> Account::wait_for_search_population() {
  while (populate_timers_pending_ > 0 || populate_jobs_running_ > 0) co_await Halcyra::idle(G_PRIORITY_LOW);
}

Halcyra::Task<void> Account::close_async(Cancellable cancellable) {
  // Closing an account that is not open is allowed and does nothing.
  if (!db_) co_return;
  // The index rows staged are written first (a flush under way is waited for).
  co_await db_->flush_search_index_async();
  // The flush suspends this coroutine, and another close may have finished meanwhile, so db_ is
  // tested again before it is used.
  if (!db_) co_return;
  // Moved out before the close, so check_open refuses new operations from here on, whatever the
  // close does.
  auto db = std::move(db_);
  db_.reset();
  // Given up with the database, also when its close fails.
  auto hold = std::move(store_hold_);
  db->close(cancellable);
  // Stops the search jobs that took this cancellable when their timer fired.
  if (background_cancellable_) background_cancellable_->cancel();
  background_cancellable_.reset();
  // Each local folder works on the database it was made with, which is closed for good now: the next
  // open hands out folders of its own database (whose row ids a rebuild may have changed, too).
  folder_connections_.clear();
  folder_refs_.clear();
  co_return;
}

// ---- Rows and paths

bool Account::do_fetch_folder_id(Connection& cx, const FolderPath& path, bool create, int64_t& id,
                                 const Cancellable& c) {
  // Walks down from the top with one lookup for each level. For Work/Reports, with Work in row 5
  // and Reports in row 9 below it, the first lookup finds 5 under no parent, the second finds 9
  // under parent 5, and the id is 9. Whenever the result is false, id is -1.
  int n = path.get_path_length();
  if (n < 0)
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("Invalid path %s", path.to_string().c_str()));
  id = -1;
  // An empty path counts as found although it has no row. Callers that need a real row must
  // therefore test id against -1 as well as the result.
  if (n == 0) return true;
  int64_t parent = -1;
  for (int i = 0; i < n; i++) {
    std::string name = path.get_folder_at(i)->get_basename();
    auto stmt = prepare_by_parent(cx, "SELECT id FROM FolderTable", parent);
    bind_parent_name(*stmt, 0, parent, name);
    auto r = stmt->exec(c);
    int64_t found;
    if (!r->get_finished()) {
      found = r->rowid_at(0);
    } else if (create) {
      // With `create`, missing levels are added on the way down, which needs a transaction that
      // may write. Only name and parent are given; the other columns are left to the table.
      auto insert = cx.prepare("INSERT INTO FolderTable (name, parent_id) VALUES (?, ?)");
      insert->bind_string(0, name).bind_rowid(1, parent);
      found = insert->exec_insert(c);
    } else {
      id = -1;
      return false;
    }
    // This happens when a row names itself as its parent, such as row 5 with parent_id 5. Longer
    // loops cannot trap this walk, since it takes at most one step for each part of the path.
    if (found == parent) {
      HLOG_WARNING("Loop found in database: parent of %lld is %lld in FolderTable",
                   static_cast<long long>(found), static_cast<long long>(found));
      id = -1;
      return false;
    }
    parent = found;
  }
  id = parent;
  return true;
}

bool Account::do_fetch_parent_id(Connection& cx, const FolderPath& path, int64_t& id, const Cancellable& c) {
  // A top-level folder is itself the root of its path, as do_find_folder_path builds it, so having
  // no parent row is the right answer here and not a failure.
  if (path.is_root()) {
    id = -1;
    return true;
  }
  // Missing ancestors are created, so callers must be in a read-write transaction even if they
  // only want the id.
  return do_fetch_folder_id(cx, *path.get_parent(), true, id, c);
}

std::shared_ptr<FolderPath> Account::do_find_folder_path(Connection& cx, int64_t folder_id,
                                                         const Cancellable& c) {
  // Walked upwards without recursion; a chain that comes back to a row already seen ends the walk.
  std::vector<std::string> names;
  std::set<int64_t> seen;
  auto stmt = cx.prepare("SELECT parent_id, name FROM FolderTable WHERE id=?");
  int64_t id = folder_id;
  while (true) {
    if (!seen.insert(id).second) {
      HLOG_WARNING("Loop found in database: parent of %lld is %lld in FolderTable",
                   static_cast<long long>(id), static_cast<long long>(id));
      return nullptr;
    }
    // One statement serves all levels. SQLite refuses new bindings on a statement that has been
    // stepped until it is reset.
    stmt->reset(Db::ResetScope::CLEAR_BINDINGS);
    stmt->bind_rowid(0, id);
    auto r = stmt->exec(c);
    // The folder or one of its ancestors has no row, so no full path can be built;
    // do_find_folder_paths leaves such folders out.
    if (r->get_finished()) return nullptr;
    // A null parent becomes 0, and any value below 1 ends the walk as the top level.
    int64_t parent = r->is_null_at(0) ? 0 : r->rowid_at(0);
    names.push_back(r->nonnull_string_at(1));
    if (parent == id) {
      HLOG_WARNING("Loop found in database: parent of %lld is %lld in FolderTable",
                   static_cast<long long>(id), static_cast<long long>(id));
      return nullptr;
    }
    if (parent < 1) break;
    id = parent;
  }
  // The names were collected from the folder upwards, so the last one is the top level, and there
  // is at least one by now. For row 9 Reports below row 5 Work they are Reports, Work: the root is
  // made from Work and the loop adds Reports. The root gets no separator, as the table does not
  // hold one; get_local_folder looks at this.
  std::shared_ptr<FolderPath> path = Imap::FolderRoot::create(names.back(), std::nullopt);
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) path = path->get_child(*it, Trillian::UNKNOWN);
  return path;
}

std::optional<Account::PathSet> Account::do_find_email_folders(Connection& cx, int64_t message_id,
                                                               bool include_removed, const Cancellable& c,
                                                               FolderPathCache* cache) {
  // With include_removed, rows whose remove_marker is set count too: the email is marked for
  // removal there, but its row still exists.
  auto stmt =
      cx.prepare(include_removed ? "SELECT folder_id FROM MessageLocationTable WHERE message_id=?"
                                 : "SELECT folder_id FROM MessageLocationTable WHERE message_id=? AND "
                                   "remove_marker=0");
  stmt->bind_rowid(0, message_id);
  std::vector<int64_t> ids;
  for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) ids.push_back(r->rowid_at(0));
  PathSet paths = do_find_folder_paths(cx, ids, c, cache);
  // Means that no folder could be named: either the email has no location rows, or none of its
  // folders leads to a full path.
  if (paths.empty()) return std::nullopt;
  return paths;
}

Account::PathSet Account::do_find_folder_paths(Connection& cx, const std::vector<int64_t>& folder_ids,
                                               const Cancellable& c, FolderPathCache* cache) {
  PathSet paths;
  for (auto id : folder_ids) {
    std::shared_ptr<FolderPath> path;
    if (!cache) {
      path = do_find_folder_path(cx, id, c);
    } else {
      auto it = cache->find(id);
      // A null path is cached as well, so a folder with a broken chain is walked once and not
      // again for each email. The cache holds rows as they were read, so the callers here make a
      // new one in each transaction.
      if (it == cache->end()) it = cache->emplace(id, do_find_folder_path(cx, id, c)).first;
      path = it->second;
    }
    if (path) paths.insert(path);
  }
  return paths;
}

std::vector<std::pair<int64_t, std::string>> Account::find_duplicate_inboxes(Connection& cx,
                                                                            const Cancellable& c) {
  std::vector<std::pair<int64_t, std::string>> dups;
  auto stmt = cx.prepare("SELECT id, name FROM FolderTable WHERE parent_id IS NULL");
  for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) {
    std::string name = r->nonnull_string_at(1);
    // IMAP treats INBOX in any letter case as the same mailbox, so a top-level row called Inbox is
    // a misnamed one. The test goes by the name alone and does not ask whether a correctly named
    // row exists beside it.
    if (Imap::MailboxSpecifier::is_inbox_name(name) && !Imap::MailboxSpecifier::is_canonical_inbox_name(name))
      dups.emplace_back(r->rowid_at(0), name);
  }
  return dups;
}

void Account::do_delete_folder(Connection& cx, int64_t folder_id, const Cancellable& c) {
  // Removes the folder's locations and then its row. Rows in MessageTable stay, as an email can be
  // in other folders too. Children are not looked at here; delete_folder_async tests for them
  // first.
  auto locations = cx.prepare("DELETE FROM MessageLocationTable WHERE folder_id = ?");
  locations->bind_rowid(0, folder_id);
  locations->exec(c);
  auto folder = cx.prepare("DELETE FROM FolderTable WHERE id = ?");
  folder->bind_rowid(0, folder_id);
  folder->exec(c);
}

bool Account::do_has_children(Connection& cx, int64_t folder_id, const Cancellable& c) {
  // Direct children are enough, since any deeper folder hangs below one of them.
  auto stmt = cx.prepare("SELECT 1 FROM FolderTable WHERE parent_id = ?");
  stmt->bind_rowid(0, folder_id);
  return !stmt->exec(c)->get_finished();
}

// ---- Folder operations

Halcyra::Task<void> Account::clone_folder_async(std::shared_ptr<Imap::Folder> imap_folder,
                                                Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  auto path = imap_folder->get_path();
  auto props = imap_folder->get_properties();
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        int64_t parent_id;
        // May insert missing ancestors; they share the transaction with the folder's own row, so a
        // rollback below removes them too.
        if (!do_fetch_parent_id(cx, *path, parent_id, c)) {
          HLOG_DEBUG("Unable to find parent ID to %s clone folder", path->to_string().c_str());
          return TransactionOutcome::ROLLBACK;
        }
        // A second row of one path would split its mail and its counts between the two.
        int64_t existing = -1;
        // Both tests are needed, because an empty path is reported as found with id -1.
        if (do_fetch_folder_id(cx, *path, false, existing, c) && existing != -1) {
          HLOG_DEBUG("Not cloning %s: it has a folder row already", path->to_string().c_str());
          return TransactionOutcome::ROLLBACK;
        }
        auto stmt = cx.prepare(
            "INSERT INTO FolderTable (name, parent_id, last_seen_total, last_seen_status_total, "
            "uid_validity, "
            "uid_next, attributes, unread_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Negative message counts, which the update methods below treat as not given, are stored
        // as 0, and missing UID values as -1.
        stmt->bind_string(0, path->get_basename())
            .bind_rowid(1, parent_id)
            .bind_int(2, std::max(props->get_select_examine_messages(), 0))
            .bind_int(3, std::max(props->get_status_messages(), 0))
            .bind_int64(4, uid_validity_value(*props))
            .bind_int64(5, uid_next_value(*props))
            .bind_string(6, attrs_text(*props))
            .bind_int(7, props->get_email_unread());
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
}

Halcyra::Task<void> Account::delete_folder_async(std::shared_ptr<FolderPath> path, Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  bool deleted = false;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        int64_t id;
        // The result can be ignored, as id is -1 whenever it is false. A path without a row ends
        // in a rollback, and the caller gets no error.
        do_fetch_folder_id(cx, *path, false, id, c);
        if (id == -1) return TransactionOutcome::ROLLBACK;
        // Without this test the children would keep a parent_id that names no row, and
        // do_find_folder_path could no longer build their paths.
        if (do_has_children(cx, id, c)) {
          HLOG_DEBUG("Can't delete folder %s because it has children", path->to_string().c_str());
          return TransactionOutcome::ROLLBACK;
        }
        do_delete_folder(cx, id, c);
        deleted = true;
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  // A cached folder would keep the dead row id: a folder that comes back under the same name gets a
  // new row, and a new folder object with it.
  if (deleted) folder_refs_.erase(path);
}

Halcyra::Task<Account::FolderList> Account::list_folders_async(std::shared_ptr<FolderPath> parent,
                                                               Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  // ids and props run in parallel: entry i of both comes from the same row. The body only gathers
  // these values, and the Folder objects are made after the transaction, where the cache may be
  // changed.
  std::vector<std::pair<std::shared_ptr<FolderPath>, int64_t>> ids;
  std::vector<std::shared_ptr<Imap::FolderProperties>> props;
  bool parent_is_empty_path = false;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        int64_t parent_id = -1;
        if (parent) {
          // A parent without a row leaves ids empty, so the caller gets the "No local folders"
          // error below.
          if (!do_fetch_folder_id(cx, *parent, false, parent_id, c)) {
            HLOG_DEBUG("Unable to find folder ID for %s to list folders", parent->to_string().c_str());
            return TransactionOutcome::ROLLBACK;
          }
          if (parent_id == -1) {
            // An empty path names no row to list under. The flag carries this out of the body, and
            // the error is raised after the transaction.
            parent_is_empty_path = true;
            return TransactionOutcome::ROLLBACK;
          }
        }
        const std::string columns =
            "SELECT id, name, last_seen_total, unread_count, last_seen_status_total, uid_validity, uid_next, "
            "attributes FROM FolderTable";
        auto stmt = cx.prepare(columns + (parent ? " WHERE parent_id=?" : " WHERE parent_id IS NULL"));
        if (parent) stmt->bind_rowid(0, parent_id);
        for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) {
          std::string name = r->nonnull_string_for("name");
          // Misnamed inboxes are trimmed at open, but a row of that kind added since would
          // otherwise show up as a second inbox.
          if (!parent && Imap::MailboxSpecifier::is_inbox_name(name) &&
              !Imap::MailboxSpecifier::is_canonical_inbox_name(name))
            continue;
          // A child path takes its separator from the parent's root, while a top-level folder
          // becomes a root with "/" as its separator.
          std::shared_ptr<FolderPath> path =
              parent ? parent->get_child(name, Trillian::UNKNOWN)
                     : std::shared_ptr<FolderPath>(Imap::FolderRoot::create(name, "/"));
          ids.emplace_back(path, r->rowid_for("id"));
          props.push_back(properties_from_row(*r));
        }
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (parent_is_empty_path)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Folder %s not found", parent->to_string().c_str()));
  // An empty listing is reported as an error, so asking for the children of a folder that has none
  // raises NOT_FOUND.
  if (ids.empty())
    raise_engine_error(
        EngineError::NOT_FOUND,
        Halcyra::format("No local folders in %s", parent ? parent->to_string().c_str() : "root"));
  FolderList folders;
  for (size_t i = 0; i < ids.size(); i++) {
    // A folder already cached keeps its own properties, and the values read from its row are
    // dropped; they serve only for folders made now.
    auto folder = get_local_folder(ids[i].first);
    folders.push_back(folder ? folder : create_local_folder(ids[i].first, ids[i].second, props[i]));
  }
  co_return folders;
}

Halcyra::Task<bool> Account::folder_exists_async(std::shared_ptr<FolderPath> path, Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  int64_t id = -1;
  try {
    co_await db_->exec_transaction_async(
        TransactionType::RO,
        [&](Connection& cx, const Cancellable& c) {
          do_fetch_folder_id(cx, *path, false, id, c);
          return TransactionOutcome::DONE;
        },
        cancellable);
  } catch (const Glib::Error& err) {
    // NOT_FOUND is an answer to the question and becomes false; any other error goes on to the
    // caller.
    if (!is_engine_error(err, EngineError::NOT_FOUND)) throw;
    id = -1;
  }
  co_return id != -1;
}

Halcyra::Task<std::shared_ptr<Folder>> Account::fetch_folder_async(std::shared_ptr<FolderPath> path,
                                                                   Cancellable cancellable) {
  check_open();
  // A cached folder is returned without reading the database.
  if (auto cached = get_local_folder(path)) co_return cached;
  auto self = shared_from_this();
  int64_t id = -1;
  std::shared_ptr<Imap::FolderProperties> props;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        // Covers a missing row and an empty path, which is found but has id -1. In both cases
        // props stays null and the error is raised after the transaction.
        if (!do_fetch_folder_id(cx, *path, false, id, c) || id == -1) return TransactionOutcome::DONE;
        auto stmt = cx.prepare(
            "SELECT last_seen_total, unread_count, last_seen_status_total, uid_validity, uid_next, "
            "attributes FROM "
            "FolderTable WHERE id=?");
        stmt->bind_rowid(0, id);
        auto r = stmt->exec(c);
        if (!r->get_finished()) props = properties_from_row(*r);
        return TransactionOutcome::DONE;
      },
      cancellable);
  if (id == -1 || !props)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("%s not found in local database", path->to_string().c_str()));
  co_return create_local_folder(path, id, props);
}

std::shared_ptr<Folder> Account::get_local_folder(const std::shared_ptr<FolderPath>& path) {
  // More than a plain lookup: a hit may also replace the folder's path, so call it on the main
  // loop and not from a transaction body.
  auto it = folder_refs_.find(path);
  if (it == folder_refs_.end()) return nullptr;
  // A path from the server or from a listing knows its separator; one rebuilt from row ids does not.
  if (path->get_root()->get_default_separator()) it->second->set_path(path);
  return it->second;
}

std::shared_ptr<Folder> Account::create_local_folder(const std::shared_ptr<FolderPath>& path,
                                                     int64_t folder_id,
                                                     std::shared_ptr<Imap::FolderProperties> properties) {
  // Looked up again although callers may have done so: fetch_folder_async suspends between its own
  // lookup and this call, and another fetch may have added the folder meanwhile. One path must not
  // get two Folder objects, so the cached one takes the newer properties.
  if (auto cached = get_local_folder(path)) {
    cached->set_properties(std::move(properties));
    return cached;
  }
  auto folder = Folder::create(db_, path, contact_store_, account_information_->get_email().value_or(""),
                               folder_id, std::move(properties));
  folder_refs_[path] = folder;
  // A strong reference in the handler would make the folder's own signal keep the folder alive.
  std::weak_ptr<Folder> weak = folder;
  // The handler uses the bare `this`, so its connection is kept in folder_connections_, which
  // close_async clears.
  folder_connections_ += folder->signal_unread_updated().connect([this, weak](const Folder::UnreadMap& map) {
    if (auto source = weak.lock()) on_unread_updated(source, map);
  });
  return folder;
}

// ---- STATUS and SELECT/EXAMINE results

Halcyra::Task<void> Account::update_folder_status_async(std::shared_ptr<Imap::Folder> imap_folder,
                                                        bool update_uid_info_, bool respect_marked_for_remove,
                                                        bool keep_unseen, Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  auto path = imap_folder->get_path();
  // A copy: the server side may change its properties while the transaction runs.
  auto p = imap_folder->get_properties();
  // Emails marked for removal here that the server's counts may still include, and how many of
  // those are unread. They lower the cached folder's counts, while the row keeps the server's
  // total. With a STATUS total of 50, 10 unseen and three marked emails, two of them unread, the
  // folder shows 47 and 8 and last_seen_status_total is 50.
  int removed_total = 0, removed_unread = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        int64_t parent_id;
        if (!do_fetch_parent_id(cx, *path, parent_id, c)) {
          HLOG_DEBUG("Unable to find parent ID of %s to update properties", path->to_string().c_str());
          return TransactionOutcome::ROLLBACK;
        }
        int64_t folder_id = -1;
        bool found = do_fetch_folder_id(cx, *path, false, folder_id, c);
        // Without a folder row there are no locations to count, and the updates below match
        // nothing.
        if (found && folder_id != -1 && respect_marked_for_remove) {
          auto stmt = cx.prepare(
              "SELECT flags FROM MessageTable WHERE id IN (SELECT message_id FROM MessageLocationTable WHERE "
              "folder_id = ? AND remove_marker = ?)");
          stmt->bind_rowid(0, folder_id).bind_bool(1, true);
          for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) {
            removed_total++;
            const char* flags = r->string_at(0);
            auto email_flags = Imap::EmailFlags::create(
                Imap::MessageFlags::deserialize(flags ? std::optional<std::string>(flags) : std::nullopt));
            if (email_flags->is_unread()) removed_unread++;
          }
        }
        // With keep_unseen the unread count already stored stands, and only the attributes are
        // written.
        if (keep_unseen) {
          auto stmt = prepare_by_parent(cx, "UPDATE FolderTable SET attributes=?", parent_id);
          stmt->bind_string(0, attrs_text(*p));
          bind_parent_name(*stmt, 1, parent_id, path->get_basename());
          stmt->exec(c);
        } else {
          auto stmt = prepare_by_parent(cx, "UPDATE FolderTable SET attributes=?, unread_count=?", parent_id);
          stmt->bind_string(0, attrs_text(*p)).bind_int(1, p->get_email_unread());
          bind_parent_name(*stmt, 2, parent_id, path->get_basename());
          stmt->exec(c);
        }
        // Despite its underscore, update_uid_info_ is a parameter and not a member; the name
        // without it is the function above.
        if (update_uid_info_) update_uid_info(cx, *p, parent_id, path->get_basename(), c);
        if (p->get_status_messages() >= 0)
          update_total(cx, parent_id, path->get_basename(), "last_seen_status_total",
                       p->get_status_messages(), c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  // Only a folder already in the cache needs this; any other reads the new values from its row
  // when it is next fetched.
  if (auto folder = get_local_folder(path)) {
    auto local = folder->get_properties();
    // The count to be kept is the local one, so with keep_unseen it goes from the cached folder to
    // p and not the other way.
    if (keep_unseen)
      p->set_status_unseen(local->get_email_unread());
    else
      local->set_status_unseen(std::max(p->get_unseen() - removed_unread, 0));
    local->set_recent(p->get_recent());
    local->set_attrs(p->get_attrs());
    if (update_uid_info_) {
      local->set_uid_validity(p->get_uid_validity());
      local->set_uid_next(p->get_uid_next());
    }
    if (p->get_status_messages() >= 0)
      local->set_status_message_count(std::max(p->get_status_messages() - removed_total, 0), true);
  }
}

Halcyra::Task<void> Account::update_folder_select_examine_async(std::shared_ptr<Imap::Folder> imap_folder,
                                                                bool keep_unseen, Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  auto path = imap_folder->get_path();
  auto p = imap_folder->get_properties();
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        int64_t parent_id;
        if (!do_fetch_parent_id(cx, *path, parent_id, c)) {
          HLOG_DEBUG("Unable to find parent ID of %s to update properties", path->to_string().c_str());
          return TransactionOutcome::ROLLBACK;
        }
        // Unlike a STATUS update, this writes the UID values each time and leaves attributes and
        // unread_count in the row alone.
        update_uid_info(cx, *p, parent_id, path->get_basename(), c);
        // The total goes to last_seen_total, the column properties_from_row prefers. A negative
        // count means none was given, and the stored one stays.
        if (p->get_select_examine_messages() >= 0)
          update_total(cx, parent_id, path->get_basename(), "last_seen_total",
                       p->get_select_examine_messages(), c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (auto folder = get_local_folder(path)) {
    auto local = folder->get_properties();
    // The server side's properties join the folder's once it is open: they take the count kept.
    if (keep_unseen)
      p->set_status_unseen(local->get_email_unread());
    else
      local->set_status_unseen(p->get_unseen());
    local->set_recent(p->get_recent());
    local->set_uid_validity(p->get_uid_validity());
    local->set_uid_next(p->get_uid_next());
    if (p->get_select_examine_messages() >= 0)
      local->set_select_examine_message_count(p->get_select_examine_messages());
  }
}

// ---- Unread changes across folders

void Account::on_unread_updated(const std::shared_ptr<Folder>& source, const Folder::UnreadMap& map) {
  // Not awaited, so the signal's sender does not wait for the database. The task gets a reference
  // to the account and copies of its own of the source pointer and the map.
  Halcyra::spawn(update_unread_async(shared_from_this(), source, map),
                 "ImapDB::Account::update_unread_async");
}

Halcyra::Task<void> Account::update_unread_async(std::shared_ptr<Account> self,
                                                 std::shared_ptr<Folder> source, Folder::UnreadMap map) {
  // The account may have been closed since the signal was sent.
  if (!self->db_) co_return;
  self->unread_updates_running_++;
  struct Done {
    Account& a;
    ~Done() { a.unread_updates_running_--; }
  } done{*self};
  // The worker sees a snapshot of the cache taken here on the main loop, which alone changes it.
  auto cache = self->folder_refs_;
  // Ordered by PathLess and not by pointer, because the paths are built from rows and may be
  // different objects for one folder. If two emails in INBOX become read and both are in Work too,
  // Work gets a single entry of -2.
  std::map<std::shared_ptr<FolderPath>, int, PathLess> changes;
  co_await self->db_->exec_transaction_async(TransactionType::RW,
                                             [&](Connection& cx, const Cancellable& c) {
                                               // Emptied first, so a body that ran more than once
                                               // would not count a change twice.
                                               changes.clear();
                                               FolderPathCache folder_paths;
                                               for (const auto& [key, unread] : map) {
                                                 auto id = std::dynamic_pointer_cast<EmailIdentifier>(key);
                                                 if (!id) continue;
                                                 auto paths =
                                                     do_find_email_folders(cx, id->get_message_id(), true, c, &folder_paths);
                                                 if (!paths) continue;
                                                 for (const auto& path : *paths) {
                                                   // The source reported these changes itself; counting
                                                   // them again here would double them.
                                                   if (*path == *source->get_path()) continue;
                                                   changes[path] += unread ? 1 : -1;
                                                 }
                                               }
                                               for (const auto& [path, change] : changes) {
                                                 // Folders missing from the snapshot are passed over,
                                                 // both here for the row and below for the
                                                 // properties.
                                                 auto it = cache.find(path);
                                                 if (it != cache.end())
                                                   it->second->do_add_to_unread_count(cx, change, c);
                                               }
                                               return TransactionOutcome::COMMIT;
                                             },
                                             {});
  // The change is added to the count as it stands now, not to one read before the transaction, so
  // updates made while this coroutine was suspended are kept.
  for (const auto& [path, change] : changes) {
    auto it = cache.find(path);
    if (it == cache.end()) continue;
    auto props = it->second->get_properties();
    props->set_status_unseen(props->get_email_unread() + change);
  }
}

// Gives way to the main loop until no update is running. An update must not await this itself,
// since its own count would keep the loop going.
Halcyra::Task<void> Account::wait_for_unread_updates() {
  while (unread_updates_running_ > 0) co_await Halcyra::idle(G_PRIORITY_LOW);
}

}  // namespace Mirel::ImapDB
