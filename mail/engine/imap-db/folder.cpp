/*
 * Keeps one mail folder's view of the local database: which messages it holds
 * (MessageLocationTable), their flags and fields (MessageTable) and its own counters
 * (FolderTable). The coroutine operations do their database work through run_transaction and lean
 * on the do_ helpers, which take the open Connection and so belong inside a transaction. Results
 * leave a transaction through locals of the coroutine that the body captures by reference. A
 * location ties a message row id to its UID in this folder, stored in the ordering column, plus a
 * remove_marker; several lookups drop marked rows unless the list flags ask for them.
 */
#include "mail/engine/imap-db/folder.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/location-sql.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/response/status-data.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

// The parameter is copied into the uid member and only then moved into email_id. Members are
// initialised in the order the class declares them, so uid has to stay declared ahead of email_id;
// the other way round, the member would copy an emptied pointer.
Folder::LocationIdentifier::LocationIdentifier(int64_t message_id, std::shared_ptr<Imap::UID> uid,
                                               bool marked_removed)
    : message_id(message_id),
      uid(uid),
      email_id(EmailIdentifier::create(message_id, std::move(uid))),
      marked_removed(marked_removed) {}

std::shared_ptr<Folder> Folder::create(std::shared_ptr<Database> db, std::shared_ptr<FolderPath> path,
                                       std::shared_ptr<ContactStore> contact_store,
                                       std::string account_owner_email, int64_t folder_id,
                                       std::shared_ptr<Imap::FolderProperties> properties) {
  return std::make_shared<Folder>(std::move(db), std::move(path), std::move(contact_store),
                                  std::move(account_owner_email), folder_id, std::move(properties));
}

Folder::Folder(std::shared_ptr<Database> db, std::shared_ptr<FolderPath> path,
               std::shared_ptr<ContactStore> contact_store, std::string account_owner_email,
               int64_t folder_id, std::shared_ptr<Imap::FolderProperties> properties)
    : db_(std::move(db)),
      path_(std::move(path)),
      contact_store_(std::move(contact_store)),
      account_owner_email_(std::move(account_owner_email)),
      folder_id_(folder_id),
      properties_(std::move(properties)) {
  // -1 stands for an invalid row id. The queries on FolderTable and MessageLocationTable pick
  // their rows by folder_id_, so a folder without a real row would match nothing.
  if (folder_id_ == -1) HLOG_FATAL("assertion failed: (folder_id != Db.INVALID_ROWID)");
}

std::string Folder::to_string() const { return path_->to_string(); }

Glib::RefPtr<Gio::File> Folder::get_data_dir() const { return db_->get_db_file()->get_parent(); }

namespace {

// Runs `body` in one transaction of `type` and commits.
template <class Body>
Halcyra::Task<void> run_transaction(const std::shared_ptr<Database>& db, TransactionType type, Body body,
                                    Cancellable cancellable) {
  // The callback refers to body, which lives in this coroutine's frame until the await ends. db is
  // only a reference, so the caller has to keep its owner alive for as long; the operations below
  // do that with their self pointer.
  co_await db->exec_transaction_async(
      type,
      [&body](Connection& cx, const Cancellable& c) {
        // The transaction always reports DONE once body returns, so an early return inside a body
        // still commits. Only an exception gets past this line.
        body(cx, c);
        return TransactionOutcome::DONE;
      },
      std::move(cancellable));
}

// Builds the inside of an SQL IN list: {4, 9} becomes "4,9". The values are integers, so they need
// no quoting when spliced into the statement text. An empty vector gives an empty string, which
// the caller rules out beforehand.
std::string join_ids(const std::vector<int64_t>& ids) {
  std::string out;
  for (auto id : ids) {
    if (!out.empty()) out += ",";
    out += Halcyra::format("%lld", static_cast<long long>(id));
  }
  return out;
}

}  // namespace

// ---- Helpers inside a transaction

Folder::Locations Folder::do_results_to_locations(Db::Result& result, int count, ListFlags flags,
                                                  const Cancellable& cancellable) {
  // Columns are read by name, so a statement passed in here has to expose message_id, ordering and
  // remove_marker under exactly those names. The result arrives already standing on its first row,
  // hence the finished check first and the advance at the bottom of the loop.
  Locations out;
  if (result.get_finished()) return out;
  do {
    LocationIdentifier loc(result.rowid_for("message_id"), Imap::UID::create(result.int64_for("ordering")),
                           result.bool_for("remove_marker"));
    // In a do-while loop, continue jumps to the condition, so a skipped row still moves the result
    // forward. Skipped rows don't count towards the limit.
    if (loc.marked_removed && !include_marked_for_remove(flags)) continue;
    out.push_back(std::move(loc));
    if (int(out.size()) >= count) break;
  } while (result.next(cancellable));
  return out;
}

// Gives nullopt both when the folder doesn't hold the message and when the row is marked for
// removal and the flags don't include such rows, so a caller can't tell the two apart.
std::optional<Folder::LocationIdentifier> Folder::do_get_location_for_id(
    Connection& cx, const EmailIdentifier& id, ListFlags flags, const Cancellable& cancellable) const {
  auto stmt = cx.prepare(LocationSql::FOR_ID);
  stmt->bind_rowid(0, id.get_message_id()).bind_rowid(1, folder_id_);
  auto result = stmt->exec(cancellable);
  if (result->get_finished()) return std::nullopt;
  // The statement yields the UID first and the marker second; the message id isn't selected
  // because it is already known from the argument.
  LocationIdentifier loc(id.get_message_id(), Imap::UID::create(result->int64_at(0)), result->bool_at(1));
  if (loc.marked_removed && !include_marked_for_remove(flags)) return std::nullopt;
  return loc;
}

// The reverse lookup of do_get_location_for_id: the UID is the key and the message row id is read.
// UIDs are unique only within a folder, so folder_id has to be part of the condition.
std::optional<Folder::LocationIdentifier> Folder::do_get_location_for_uid(
    Connection& cx, const Imap::UID& uid, ListFlags flags, const Cancellable& cancellable) const {
  auto stmt = cx.prepare(
      "SELECT message_id, remove_marker FROM MessageLocationTable WHERE folder_id=? AND ordering=?");
  stmt->bind_rowid(0, folder_id_).bind_int64(1, uid.get_value());
  auto result = stmt->exec(cancellable);
  if (result->get_finished()) return std::nullopt;
  // The argument is a plain reference with no shared owner to pass on, so a new UID is made from
  // its value for the location to hold.
  LocationIdentifier loc(result->rowid_at(0), Imap::UID::create(uid.get_value()), result->bool_at(1));
  if (loc.marked_removed && !include_marked_for_remove(flags)) return std::nullopt;
  return loc;
}

// Null ids are skipped, and ids this folder doesn't hold simply produce no row, so the result can
// be shorter than the input. It carries no promised order either; callers must match by id and not
// by position. An empty outcome is reported as nullopt, never as an empty list.
std::optional<Folder::Locations> Folder::do_get_locations_for_ids(Connection& cx, const IdList& ids,
                                                                  ListFlags flags,
                                                                  const Cancellable& cancellable) const {
  std::vector<int64_t> rows;
  for (const auto& id : ids)
    if (id) rows.push_back(id->get_message_id());
  if (rows.empty()) return std::nullopt;
  auto stmt = cx.prepare(LocationSql::FOR_IDS);
  // The whole id list travels as one bound string, so the statement text stays the same however
  // many ids are asked for.
  stmt->bind_string(0, IdArray::text(rows)).bind_rowid(1, folder_id_);
  auto result = stmt->exec(cancellable);
  auto locs = do_results_to_locations(*result, INT_MAX, flags, cancellable);
  if (locs.empty()) return std::nullopt;
  return locs;
}

std::optional<Folder::Locations> Folder::do_get_locations_for_uids(
    Connection& cx, const std::vector<std::shared_ptr<Imap::UID>>& uids, ListFlags flags,
    const Cancellable& cancellable) const {
  std::vector<int64_t> values;
  for (const auto& uid : uids)
    if (uid) values.push_back(uid->get_value());
  if (values.empty()) return std::nullopt;
  // Unlike the lookup by id, the values here become part of the statement text, and the folder id
  // is the only bound parameter, at index 0. The text therefore grows with the number of UIDs.
  auto stmt =
      cx.prepare("SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE ordering IN (" +
                 join_ids(values) + ") AND folder_id = ?");
  stmt->bind_rowid(0, folder_id_);
  auto result = stmt->exec(cancellable);
  auto locs = do_results_to_locations(*result, INT_MAX, flags, cancellable);
  if (locs.empty()) return std::nullopt;
  return locs;
}

std::optional<Folder::Locations> Folder::do_get_all_locations(Connection& cx,
                                                              const Cancellable& cancellable) const {
  auto stmt =
      cx.prepare("SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE folder_id = ?");
  stmt->bind_rowid(0, folder_id_);
  auto result = stmt->exec(cancellable);
  // Marked rows are asked for explicitly, so the result covers each location row of the folder,
  // including those waiting for removal.
  auto locs = do_results_to_locations(*result, INT_MAX, ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable);
  if (locs.empty()) return std::nullopt;
  return locs;
}

// Counts the rows that do_get_email_count has to subtract when marked messages should not show up
// in the total.
int Folder::do_get_marked_removed_count(Connection& cx, const Cancellable& cancellable) const {
  auto stmt =
      cx.prepare("SELECT COUNT(*) FROM MessageLocationTable WHERE folder_id=? AND remove_marker <> ?");
  stmt->bind_rowid(0, folder_id_).bind_bool(1, false);
  auto result = stmt->exec(cancellable);
  return result->get_finished() ? 0 : result->int_at(0);
}

int Folder::do_get_email_count(Connection& cx, ListFlags flags, const Cancellable& cancellable) const {
  auto stmt = cx.prepare("SELECT COUNT(*) FROM MessageLocationTable WHERE folder_id=?");
  stmt->bind_rowid(0, folder_id_);
  auto result = stmt->exec(cancellable);
  int count = result->get_finished() ? 0 : result->int_at(0);
  // With 10 rows of which 3 are marked, the result is 7, or 10 when the flags include marked rows.
  // Both counts use the same connection, so inside one transaction they describe the same state.
  if (!include_marked_for_remove(flags)) count -= do_get_marked_removed_count(cx, cancellable);
  return std::max(count, 0);
}

// Looks only at the message row, with no check that this folder holds the message. Null means
// either that the row is absent or that its flags were never stored, which differs from a message
// with an empty flag set.
std::shared_ptr<Imap::EmailFlags> Folder::do_get_email_flags_single(Connection& cx, int64_t message_id,
                                                                    const Cancellable& cancellable) {
  auto stmt = cx.prepare("SELECT flags FROM MessageTable WHERE id=?");
  stmt->bind_rowid(0, message_id);
  auto result = stmt->exec(cancellable);
  if (result->get_finished() || result->is_null_at(0)) return nullptr;
  return Imap::EmailFlags::create(Imap::MessageFlags::deserialize(std::string(result->string_at(0))));
}

std::optional<Folder::FlagsMap> Folder::do_get_email_flags(Connection& cx, const IdList& ids,
                                                           const Cancellable& cancellable) const {
  std::vector<int64_t> rows;
  for (const auto& id : ids)
    if (id) rows.push_back(id->get_message_id());
  if (rows.empty()) return std::nullopt;
  // One statement for the locations and their flags: a bulk mark asks for a thousand at once.
  auto stmt = cx.prepare(
      "SELECT L.message_id, L.ordering, L.remove_marker, M.flags FROM MessageLocationTable AS L JOIN "
      "MessageTable AS M ON M.id = L.message_id WHERE L.message_id" MIREL_IMAPDB_IN_ID_ARRAY
      " AND +L.folder_id=?");
  // The unary plus before L.folder_id in the statement keeps SQLite from using an index for that
  // term, which steers the lookup towards message_id. The folder condition still filters the rows.
  stmt->bind_string(0, IdArray::text(rows)).bind_rowid(1, folder_id_);
  FlagsMap map;
  for (auto r = stmt->exec(cancellable); !r->get_finished(); r->next(cancellable)) {
    // Emails marked for removal and emails without stored flags get no map entry, so a caller has
    // to treat a missing key as unknown and not as unflagged.
    if (r->bool_at(2) || r->is_null_at(3)) continue;
    map[EmailIdentifier::create(r->rowid_at(0), Imap::UID::create(r->int64_at(1)))] =
        Imap::EmailFlags::create(Imap::MessageFlags::deserialize(std::string(r->string_at(3))));
  }
  if (map.empty()) return std::nullopt;
  return map;
}

// Filters the map down to messages with an unmarked location in this folder, then hands the rest
// to do_write_email_flags. Entries for other messages are dropped silently. The unread counter
// isn't touched, so a caller that changes the unread state has to adjust it separately with
// do_add_to_unread_count.
void Folder::do_set_email_flags(Connection& cx, const ImapFlagsMap& map,
                                const Cancellable& cancellable) const {
  // Only the emails this folder holds are written; their locations are read in one statement.
  IdList ids;
  for (const auto& [id, flags] : map)
    if (id) ids.push_back(id);
  auto locs = do_get_locations_for_ids(cx, ids, ListFlags::NONE, cancellable);
  if (!locs) return;
  std::unordered_set<int64_t> held;
  for (const auto& loc : *locs) held.insert(loc.message_id);
  ImapFlagsMap writes;
  // Entries are copied in their original order, so if an id occurs twice the later flags are
  // written last and win.
  for (const auto& entry : map)
    if (entry.first && held.count(entry.first->get_message_id())) writes.push_back(entry);
  do_write_email_flags(cx, writes, cancellable);
}

// Writes without checking folder membership; do_set_email_flags does that first. The flags sit on
// the message row and not on its location, so a message held by several folders changes in all of
// them.
void Folder::do_write_email_flags(Connection& cx, const ImapFlagsMap& map,
                                  const Cancellable& cancellable) const {
  // OR-ing the FLAGS bit into fields records that the flags are now present while keeping the bits
  // for parts stored earlier. Plain assignment would make the message look as if the rest had
  // never been fetched.
  auto stmt = cx.prepare("UPDATE MessageTable SET flags=?, fields = fields | ? WHERE id=?");
  for (const auto& [id, flags] : map) {
    if (!id || !flags) continue;
    // The statement is prepared once and reused, so it has to be reset before new values can be
    // bound to it.
    stmt->reset(Db::ResetScope::CLEAR_BINDINGS);
    stmt->bind_string(0, flags->get_message_flags()->serialize())
        .bind_uint(1, unsigned(EmailField::FLAGS))
        .bind_rowid(2, id->get_message_id());
    stmt->exec(cancellable);
  }
}

// Counts over the map from do_get_email_flags, so ids that are not in this folder, are marked for
// removal or have no stored flags add nothing.
int Folder::do_get_unread_count_for_ids(Connection& cx, const IdList& ids,
                                        const Cancellable& cancellable) const {
  if (ids.empty()) return 0;
  auto map = do_get_email_flags(cx, ids, cancellable);
  if (!map) return 0;
  return int(std::count_if(map->begin(), map->end(), [](const auto& e) { return e.second->is_unread(); }));
}

// Applies a signed difference and stops at zero: a stored 3 with a change of -5 becomes 0, with +2
// it becomes 5. The arithmetic happens in the UPDATE itself, so no separate read is needed. The
// change is bound twice because the statement uses it in both the test and the sum.
void Folder::do_add_to_unread_count(Connection& cx, int change, const Cancellable& cancellable) const {
  if (change == 0) return;
  auto stmt = cx.prepare(
      "UPDATE FolderTable SET unread_count = CASE WHEN unread_count + ? < 0 THEN 0 ELSE unread_count + ? END "
      "WHERE id=?");
  stmt->bind_int(0, change).bind_int(1, change).bind_rowid(2, folder_id_);
  stmt->exec(cancellable);
}

// Relies on SQLite's rule that a plain column next to a single MIN or MAX is taken from the row
// holding that extreme, so message_id belongs to the UID found. Rows marked for removal take part
// too.
std::shared_ptr<EmailIdentifier> Folder::get_id_extremes(Connection& cx, bool earliest,
                                                         const Cancellable& cancellable) const {
  auto stmt =
      cx.prepare(earliest ? "SELECT MIN(ordering), message_id FROM MessageLocationTable WHERE folder_id=?"
                          : "SELECT MAX(ordering), message_id FROM MessageLocationTable WHERE folder_id=?");
  stmt->bind_rowid(0, folder_id_);
  auto result = stmt->exec(cancellable);
  // An aggregate without GROUP BY returns one row even for an empty folder, with NULL as the
  // extreme. The null test is thus what detects an empty folder.
  if (result->get_finished() || result->is_null_at(0)) return nullptr;
  return EmailIdentifier::create(result->rowid_at(1), Imap::UID::create(result->int64_at(0)));
}

// ---- Operations

Halcyra::Task<int> Folder::get_email_count_async(ListFlags flags, Cancellable cancellable) {
  // The transaction body reaches this object through its captures while the coroutine is
  // suspended. Holding self keeps the folder, and with it db_, alive until the await is over; the
  // operations below repeat this for the same reason.
  auto self = shared_from_this();
  int count = 0;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) { count = do_get_email_count(cx, flags, c); }, cancellable);
  co_return count;
}

// An email counts as incomplete when its fields mask differs from ALL, that is, when some part has
// not been stored yet. Marked emails are ignored. LIMIT 1 ends the search at the first match,
// since only the existence of a row matters.
Halcyra::Task<bool> Folder::has_incomplete_email_async(Cancellable cancellable) {
  auto self = shared_from_this();
  bool found = false;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare(
            "SELECT 1 FROM MessageLocationTable l JOIN MessageTable m ON m.id = l.message_id "
            "WHERE l.folder_id = ? AND l.remove_marker = 0 AND m.fields <> ? LIMIT 1");
        stmt->bind_rowid(0, folder_id_).bind_uint(1, unsigned(EmailField::ALL));
        found = !stmt->exec(c)->get_finished();
      },
      cancellable);
  co_return found;
}

Halcyra::Task<void> Folder::update_remote_status_message_count(int count, Cancellable cancellable) {
  // A negative count is ignored: neither the table nor the in-memory properties change.
  if (count < 0) co_return;
  auto self = shared_from_this();
  co_await run_transaction(
      db_, TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("UPDATE FolderTable SET last_seen_status_total=? WHERE id=?");
        stmt->bind_int(0, count).bind_rowid(1, folder_id_);
        stmt->exec(c);
      },
      cancellable);
  // The properties are updated only after the transaction has finished. If it throws, this line
  // isn't reached and memory doesn't run ahead of the database.
  properties_->set_status_message_count(count, false);
}

// Works like update_remote_status_message_count but keeps its number in a separate column and
// property, so the count from STATUS and the one from a selected mailbox don't overwrite each
// other.
Halcyra::Task<void> Folder::update_remote_selected_message_count(int count, Cancellable cancellable) {
  if (count < 0) co_return;
  auto self = shared_from_this();
  co_await run_transaction(
      db_, TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("UPDATE FolderTable SET last_seen_total=? WHERE id=?");
        stmt->bind_int(0, count).bind_rowid(1, folder_id_);
        stmt->exec(c);
      },
      cancellable);
  properties_->set_select_examine_message_count(count);
}

Halcyra::Task<std::optional<Folder::FlagsModseq>> Folder::get_flags_modseq_async(Cancellable cancellable) {
  auto self = shared_from_this();
  std::optional<FlagsModseq> stored;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        // The body starts from an empty result, so a value left by an earlier run of it could not
        // survive into this one.
        stored.reset();
        auto stmt = cx.prepare("SELECT uid_validity, highest_modseq FROM FolderTable WHERE id=?");
        stmt->bind_rowid(0, folder_id_);
        auto result = stmt->exec(c);
        if (result->get_finished() || result->is_null_at(1) || result->int64_at(1) <= 0) return;
        // A missing uid_validity is passed on as -1 beside the mod-sequence, while a missing or
        // non-positive mod-sequence yields nullopt altogether. Mod-sequences have meaning only
        // under the UIDVALIDITY they were obtained with, which is why both come from one row.
        stored = FlagsModseq{result->is_null_at(0) ? -1 : result->int64_at(0), uint64_t(result->int64_at(1))};
      },
      cancellable);
  co_return stored;
}

// Stores only the mod-sequence and leaves uid_validity as it is. Passing 0 clears the column to
// NULL, which get_flags_modseq_async then reports as nothing stored.
Halcyra::Task<void> Folder::set_flags_modseq_async(uint64_t modseq, Cancellable cancellable) {
  auto self = shared_from_this();
  co_await run_transaction(
      db_, TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("UPDATE FolderTable SET highest_modseq=? WHERE id=?");
        // Mod-sequences stay below 2^63 (RFC 7162 3.1.1); a larger one is none.
        if (modseq > 0 && modseq <= uint64_t(INT64_MAX))
          stmt->bind_int64(0, int64_t(modseq));
        else
          stmt->bind_null(0);
        stmt->bind_rowid(1, folder_id_);
        stmt->exec(c);
      },
      cancellable);
}

Halcyra::Task<std::shared_ptr<Imap::StatusData>> Folder::fetch_status_data(ListFlags flags,
                                                                           Cancellable cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<Imap::StatusData> data;
  auto path = path_;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("SELECT uid_next, uid_validity, unread_count FROM FolderTable WHERE id=?");
        stmt->bind_rowid(0, folder_id_);
        auto result = stmt->exec(c);
        if (result->get_finished()) return;
        // The list flags influence only this message count. The unseen number comes from the
        // stored counter, so it doesn't change with them.
        int messages = do_get_email_count(cx, flags, c);
        // The UID columns may be NULL when the values aren't known; a null pointer carries that on
        // instead of an invented number.
        auto uid_next = result->is_null_at(0) ? nullptr : Imap::UID::create(result->int64_at(0));
        auto uid_validity = result->is_null_at(1) ? nullptr : Imap::UIDValidity::create(result->int64_at(1));
        int unseen = result->int_at(2);
        auto mailbox = Imap::MailboxSpecifier::create_from_folder_path(*path, std::nullopt);
        data = Imap::StatusData::create(mailbox, messages, 0, uid_next, uid_validity, unseen);
      },
      cancellable);
  // data is still null only if the folder's row wasn't found. The error is raised out here, after
  // the transaction has ended normally.
  if (!data)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("%s STATUS not found in database", path->to_string().c_str()));
  co_return data;
}

Halcyra::Task<std::optional<Folder::UIDSet>> Folder::list_uids_by_range_async(
    std::shared_ptr<Imap::UID> first, std::shared_ptr<Imap::UID> last, bool include_marked,
    Cancellable cancellable) {
  auto self = shared_from_this();
  auto low = first, high = last;
  // The bounds may come in either order: first 20 and last 5 are queried as 5 to 20. Both ends are
  // inclusive, and neither pointer may be null because both are dereferenced.
  if (first->compare_to(*last) > 0) std::swap(low, high);
  UIDSet set;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare(
            "SELECT ordering, remove_marker FROM MessageLocationTable WHERE folder_id=? AND ordering >= ? "
            "AND "
            "ordering <= ?");
        stmt->bind_rowid(0, folder_id_).bind_int64(1, low->get_value()).bind_int64(2, high->get_value());
        for (auto result = stmt->exec(c); !result->get_finished(); result->next(c)) {
          if (!include_marked && result->bool_at(1)) continue;
          set.insert(Imap::UID::create(result->int64_at(0)));
        }
      },
      cancellable);
  if (set.empty()) co_return std::nullopt;
  co_return set;
}

// Positions start at 1 and follow ascending UID, so position 3 skips two rows. Marked rows are
// counted as well, which means positions match the full set of rows and not the visible ones. A
// position past the end gives null.
Halcyra::Task<std::shared_ptr<EmailIdentifier>> Folder::get_id_at_async(int64_t position,
                                                                        Cancellable cancellable) {
  if (position < 1) HLOG_FATAL("assertion failed: (pos >= 1)");
  auto self = shared_from_this();
  std::shared_ptr<EmailIdentifier> id;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare(
            "SELECT message_id, ordering FROM MessageLocationTable WHERE folder_id=? ORDER BY ordering LIMIT "
            "1 "
            "OFFSET ?");
        stmt->bind_rowid(0, folder_id_).bind_int64(1, position - 1);
        auto result = stmt->exec(c);
        if (!result->get_finished())
          id = EmailIdentifier::create(result->rowid_at(0), Imap::UID::create(result->int64_at(1)));
      },
      cancellable);
  co_return id;
}

// id is dereferenced inside the transaction and must not be null. A null result means the folder
// has no such email, or that it is marked and the flags exclude it.
Halcyra::Task<std::shared_ptr<Imap::UID>> Folder::get_uid_async(std::shared_ptr<EmailIdentifier> id,
                                                                ListFlags flags, Cancellable cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<Imap::UID> uid;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        if (auto loc = do_get_location_for_id(cx, *id, flags, c)) uid = loc->uid;
      },
      cancellable);
  co_return uid;
}

// Returns a set, so the order of ids is lost and nothing ties a UID back to the id it came from.
// Use get_uid_async when that pairing matters.
Halcyra::Task<std::optional<Folder::UIDSet>> Folder::get_uids_async(IdList ids, ListFlags flags,
                                                                    Cancellable cancellable) {
  auto self = shared_from_this();
  UIDSet set;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        if (auto locs = do_get_locations_for_ids(cx, ids, flags, c))
          for (const auto& loc : *locs) set.insert(loc.uid);
      },
      cancellable);
  if (set.empty()) co_return std::nullopt;
  co_return set;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> Folder::get_id_async(std::shared_ptr<Imap::UID> uid,
                                                                     ListFlags flags,
                                                                     Cancellable cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<EmailIdentifier> id;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        if (auto loc = do_get_location_for_uid(cx, *uid, flags, c)) id = loc->email_id;
      },
      cancellable);
  co_return id;
}

// UIDs without a matching location are left out silently, so the set can be smaller than the
// request; nullopt means that none matched.
Halcyra::Task<std::optional<Folder::IdSet>> Folder::get_ids_async(
    std::vector<std::shared_ptr<Imap::UID>> uids, ListFlags flags, Cancellable cancellable) {
  auto self = shared_from_this();
  IdSet set;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        if (auto locs = do_get_locations_for_uids(cx, uids, flags, c))
          for (const auto& loc : *locs) set.insert(loc.email_id);
      },
      cancellable);
  if (set.empty()) co_return std::nullopt;
  co_return set;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> Folder::get_earliest_id_async(Cancellable cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<EmailIdentifier> id;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) { id = get_id_extremes(cx, true, c); }, cancellable);
  co_return id;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> Folder::get_latest_id_async(Cancellable cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<EmailIdentifier> id;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) { id = get_id_extremes(cx, false, c); }, cancellable);
  co_return id;
}

Halcyra::Task<std::optional<Folder::FieldsMap>> Folder::list_email_fields_by_id_async(
    IdList ids, ListFlags flags, Cancellable cancellable) {
  if (ids.empty()) co_return std::nullopt;
  auto self = shared_from_this();
  FieldsMap map;
  constexpr size_t CHUNK = 500;
  // Ids are handled in slices of 500, each in its own transaction: 1200 ids make slices of 500,
  // 500 and 200. Other work can reach the database between slices, so the result is not one
  // snapshot of the folder. The map is not cleared in the body because it gathers the entries of
  // all slices.
  for (size_t start = 0; start < ids.size(); start += CHUNK) {
    IdList chunk(ids.begin() + long(start), ids.begin() + long(std::min(ids.size(), start + CHUNK)));
    co_await run_transaction(
        db_, TransactionType::RO,
        [&](Connection& cx, const Cancellable& c) {
          if (auto locs = do_get_locations_for_ids(cx, chunk, flags, c)) do_read_fields(cx, *locs, map, c);
        },
        cancellable);
  }
  if (map.empty()) co_return std::nullopt;
  co_return map;
}

Halcyra::Task<std::optional<Folder::FieldsMap>> Folder::list_email_fields_by_uid_async(
    std::vector<std::shared_ptr<Imap::UID>> uids, ListFlags flags, Cancellable cancellable) {
  if (uids.empty()) co_return std::nullopt;
  auto self = shared_from_this();
  FieldsMap map;
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        // Here a single transaction fills the whole map, so the body can begin by clearing it,
        // unlike the sliced variant by id.
        map.clear();
        if (auto locs = do_get_locations_for_uids(cx, uids, flags, c)) do_read_fields(cx, *locs, map, c);
      },
      cancellable);
  if (map.empty()) co_return std::nullopt;
  co_return map;
}

// The result maps UID values to message sizes. Nothing found gives an empty map and not nullopt,
// and emails marked for removal are included.
Halcyra::Task<std::map<int64_t, int64_t>> Folder::list_email_sizes_by_uid_async(
    std::vector<std::shared_ptr<Imap::UID>> uids, Cancellable cancellable) {
  std::map<int64_t, int64_t> sizes;
  if (uids.empty()) co_return sizes;
  auto self = shared_from_this();
  co_await run_transaction(
      db_, TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        sizes.clear();
        auto locs = do_get_locations_for_uids(cx, uids, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        if (!locs) return;
        auto stmt = cx.prepare("SELECT fields, rfc822_size FROM MessageTable WHERE id = ?");
        for (const auto& loc : *locs) {
          stmt->reset(Db::ResetScope::CLEAR_BINDINGS);
          stmt->bind_rowid(0, loc.message_id);
          auto result = stmt->exec(c);
          if (result->get_finished() || !loc.uid) continue;
          const int64_t size = result->int64_at(1);
          // The size is taken only if the fields mask says the PROPERTIES part has been stored;
          // otherwise the column doesn't hold a known size. Such emails are missing from the map,
          // so a caller can tell an unknown size from a size of 0.
          if (EmailFieldUtil::is_all_set(EmailField(result->uint_at(0)), EmailField::PROPERTIES) && size >= 0)
            sizes[loc.uid->get_value()] = size;
        }
      },
      cancellable);
  co_return sizes;
}

// Adds to the caller's map without clearing it, which list_email_fields_by_id_async needs for its
// slices. A location whose message row is absent gets no entry.
void Folder::do_read_fields(Connection& cx, const Locations& locations, FieldsMap& map,
                            const Cancellable& cancellable) const {
  auto stmt = cx.prepare("SELECT fields FROM MessageTable WHERE id = ?");
  for (const auto& loc : locations) {
    stmt->reset(Db::ResetScope::CLEAR_BINDINGS);
    stmt->bind_rowid(0, loc.message_id);
    auto result = stmt->exec(cancellable);
    if (!result->get_finished()) map[loc.email_id] = EmailField(result->uint_at(0));
  }
}

}  // namespace Mirel::ImapDB
