// A local folder's flags, detaching and remove markers: changes that keep the folder row's unread
// count, and after the commit the in-memory one, in step with the emails that count.
#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// Builds the text for an SQL IN list, so 4, 7 and 12 become "4, 7, 12". The ids are integers
// printed as decimal digits, so the result needs no quoting. An empty vector gives an empty
// string.
std::string join_ids(const std::vector<int64_t>& ids) {
  std::string out;
  for (auto id : ids) {
    if (!out.empty()) out += ", ";
    out += Halcyra::format("%lld", static_cast<long long>(id));
  }
  return out;
}

}  // namespace

// Takes a signed change and touches only the in-memory count. Callers use it after awaiting their
// transaction, so one that throws never gets here and leaves this count as it was.
void Folder::add_to_unseen(int change) {
  properties_->set_status_unseen(properties_->get_email_unread() + change);
}

// Looks up the flags message by message on the caller's connection, so the answer belongs to the
// same transaction as the caller's writes. A message without flags counts as read.
int Folder::do_count_unread(Connection& cx, const Locations& locations,
                            const Cancellable& cancellable) const {
  int count = 0;
  for (const auto& loc : locations)
    if (auto flags = do_get_email_flags_single(cx, loc.message_id, cancellable); flags && flags->is_unread())
      count++;
  return count;
}

// Changes only the markers. The caller has to move the unread count in the same transaction, and
// every UID passed must be non-null because it is dereferenced.
void Folder::do_mark_unmark_removed(Connection& cx, const std::vector<std::shared_ptr<Imap::UID>>& uids,
                                    bool mark, const Cancellable& cancellable) const {
  auto stmt = cx.prepare("UPDATE MessageLocationTable SET remove_marker=? WHERE folder_id=? AND ordering=?");
  // The marker and the folder are bound once for the whole loop. The reset keeps these bindings,
  // so each round replaces only the UID at index 2.
  stmt->bind_bool(0, mark).bind_rowid(1, folder_id_);
  for (const auto& uid : uids) {
    stmt->bind_int64(2, uid->get_value());
    stmt->exec(cancellable);
    stmt->reset(Db::ResetScope::SAVE_BINDINGS);
  }
}

Halcyra::Task<std::optional<Folder::FlagsMap>> Folder::get_email_flags_async(IdList ids,
                                                                             Cancellable cancellable) {
  // Keeps the folder alive in the coroutine frame while it is suspended, since the lambda uses
  // members through `this`. The locals captured by reference live in the same frame until the
  // await ends.
  auto self = shared_from_this();
  std::optional<FlagsMap> map;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        map = do_get_email_flags(cx, ids, c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return map;
}

// Applies the additions before the removals, so a flag named in both ends up removed. For a read
// email with UNREAD in both, the change goes +1 then -1, a net 0, and its status entry ends as
// false.
Halcyra::Task<Folder::MarkedFlags> Folder::mark_email_async(IdList ids,
                                                            std::shared_ptr<Mirel::EmailFlags> to_add,
                                                            std::shared_ptr<Mirel::EmailFlags> to_remove,
                                                            Cancellable cancellable) {
  auto self = shared_from_this();
  int change = 0;
  UnreadMap status;
  MarkedFlags marked;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        // The results live outside the lambda, so they are cleared at its start. Should the body
        // run again, the outcome is that of the last run and not a sum of several.
        change = 0;
        status.clear();
        marked = MarkedFlags();
        // The read joins the folder's locations, so every email read is in it.
        auto map = do_get_email_flags(cx, ids, c);
        if (!map) return TransactionOutcome::DONE;
        ImapFlagsMap writes;
        for (auto& [key, before] : *map) {
          auto read = std::dynamic_pointer_cast<Imap::EmailFlags>(before);
          // The round trip through the serialized form makes a separate object. Editing the flags
          // that were read would alter the "before" state handed back to the caller.
          auto flags = Imap::EmailFlags::create(
              Imap::MessageFlags::deserialize(read->get_message_flags()->serialize()));
          bool changed = false;
          if (to_add)
            for (const auto& flag : to_add->get_all()) {
              // A flag already present is skipped, so adding UNREAD to an unread email neither
              // moves the count nor reports a status change.
              if (flags->contains(flag)) continue;
              flags->add(flag);
              changed = true;
              if (flag == Mirel::EmailFlags::get_UNREAD()) {
                change++;
                status[key] = true;
              }
            }
          if (to_remove)
            for (const auto& flag : to_remove->get_all()) {
              if (!flags->contains(flag)) continue;
              flags->remove(flag);
              changed = true;
              if (flag == Mirel::EmailFlags::get_UNREAD()) {
                change--;
                status[key] = false;
              }
            }
          // Only emails with a real change are written, while "after" receives every email read,
          // so both returned maps cover the same emails.
          if (changed) writes.emplace_back(std::dynamic_pointer_cast<EmailIdentifier>(key), flags);
          marked.after.emplace(key, flags);
        }
        // Moved only once the loop is over, because the loop still walks the map and shares its
        // keys with the other maps.
        marked.before = std::move(*map);
        do_write_email_flags(cx, writes, c);
        do_add_to_unread_count(cx, change, c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  // The in-memory count stops at zero: with 1 known and a change of -2 it becomes 0, not -1. It is
  // set before the notification, so a listener that reads it sees the new value.
  properties_->set_status_unseen(std::max(properties_->get_email_unread() + change, 0));
  if (!status.empty()) notify_unread_updated(status);
  co_return marked;
}

// Stores the given flags and derives the unread change from the difference to the stored ones.
// With `move_count` false the flags are still written, but neither the folder row's count nor the
// in-memory one moves.
Halcyra::Task<void> Folder::set_email_flags_async(ImapFlagsMap map, Cancellable cancellable, bool move_count) {
  auto self = shared_from_this();
  int change = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        change = 0;
        IdList ids;
        for (const auto& [id, flags] : map) ids.push_back(id);
        // The old flags must be read before the write below; afterwards old and new would match
        // and the change would always be 0.
        if (auto existing = do_get_email_flags(cx, ids, c))
          for (const auto& [id, flags] : map) {
            auto it = existing->find(id);
            // An email without stored flags in this folder, or with a null entry in the map, adds
            // nothing to the change.
            if (it == existing->end() || !flags) continue;
            // Only transitions count: one email turning unread and two turning read give +1 - 2 =
            // -1, and an email that stays as it was gives 0.
            bool was = it->second->is_unread(), now = flags->is_unread();
            if (!was && now) change++;
            if (was && !now) change--;
          }
        do_set_email_flags(cx, map, c);
        if (move_count) do_add_to_unread_count(cx, change, c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (move_count) properties_->set_status_unseen(std::max(properties_->get_email_unread() + change, 0));
}

// The result tells whether the email carried a remove marker when it was detached. `id` must not
// be null, as it is dereferenced in the transaction.
Halcyra::Task<bool> Folder::detach_single_email_async(std::shared_ptr<EmailIdentifier> id,
                                                      Cancellable cancellable) {
  auto self = shared_from_this();
  bool found = false, unread = false, marked = false;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        auto loc = do_get_location_for_id(cx, *id, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        found = bool(loc);
        if (!loc) return TransactionOutcome::ROLLBACK;
        // Unread state and marker are taken while the location row still exists, since the DELETE
        // below removes it.
        unread = do_get_unread_count_for_ids(cx, {id}, c) > 0;
        if (unread) do_add_to_unread_count(cx, -1, c);
        marked = loc->marked_removed;
        auto stmt = cx.prepare("DELETE FROM MessageLocationTable WHERE folder_id=? AND message_id=?");
        stmt->bind_rowid(0, folder_id_).bind_rowid(1, loc->message_id);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  // The lambda only records that nothing was found; the error is raised here, after the
  // transaction has been rolled back, and before the in-memory count is touched.
  if (!found)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Message %s cannot be removed from %s: not found",
                                       id->to_string().c_str(), to_string().c_str()));
  if (unread) add_to_unseen(-1);
  co_return marked;
}

// Unlike the single detach, ids that have no location here raise no error. If none has one, the
// transaction writes nothing and the count stays 0.
Halcyra::Task<void> Folder::detach_multiple_emails_async(IdList ids, Cancellable cancellable) {
  auto self = shared_from_this();
  int count = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        count = 0;
        auto locs = do_get_locations_for_ids(cx, ids, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        if (!locs) return TransactionOutcome::DONE;
        count = do_get_unread_count_for_ids(cx, ids, c);
        do_add_to_unread_count(cx, -count, c);
        std::vector<int64_t> rows;
        for (const auto& loc : *locs) rows.push_back(loc.message_id);
        // The folder condition matters because a message can have locations in other folders, and
        // those rows must stay.
        auto stmt = cx.prepare("DELETE FROM MessageLocationTable WHERE message_id IN (" + join_ids(rows) +
                               ") AND folder_id=?");
        stmt->bind_rowid(0, folder_id_);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (count > 0) add_to_unseen(-count);
}

// The DELETE filters on the folder alone, so rows with a remove marker go as well, while locations
// of the same messages in other folders stay.
Halcyra::Task<void> Folder::detach_all_emails_async(Cancellable cancellable) {
  auto self = shared_from_this();
  co_await db_->exec_transaction_async(
      TransactionType::WR,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("DELETE FROM MessageLocationTable WHERE folder_id=?");
        stmt->bind_rowid(0, folder_id_);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
}

// Without `ids` it works on all the folder's locations. It returns the emails whose marker really
// changed, or no value if there were none, so repeating a call is harmless to the counts.
Halcyra::Task<std::optional<Folder::IdSet>> Folder::mark_removed_async(std::optional<IdList> ids, bool mark,
                                                                       Cancellable cancellable) {
  auto self = shared_from_this();
  IdSet changed;
  int change = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        changed.clear();
        change = 0;
        auto locs = ids ? do_get_locations_for_ids(cx, *ids, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c)
                        : do_get_all_locations(cx, c);
        if (!locs) return TransactionOutcome::DONE;
        // Only the emails whose marker changes move, and the unread among them leave (or rejoin)
        // the unread count.
        Locations moving;
        std::vector<std::shared_ptr<Imap::UID>> uids;
        for (const auto& loc : *locs) {
          // Skipping emails already in the wanted state prevents double counting. When marking
          // three emails of which one is marked already, two move; if one of these is unread, the
          // change is -1.
          if (loc.marked_removed == mark) continue;
          moving.push_back(loc);
          uids.push_back(loc.uid);
          changed.insert(loc.email_id);
        }
        if (uids.empty()) return TransactionOutcome::DONE;
        int unread = do_count_unread(cx, moving, c);
        change = mark ? -unread : unread;
        do_mark_unmark_removed(cx, uids, mark, c);
        do_add_to_unread_count(cx, change, c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (change != 0) add_to_unseen(change);
  if (changed.empty()) co_return std::nullopt;
  co_return changed;
}

Halcyra::Task<int> Folder::get_marked_for_remove_count_async(Cancellable cancellable) {
  auto self = shared_from_this();
  int count = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        count = do_get_marked_removed_count(cx, c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return count;
}

// Pairs each message's row id with its UID in this folder to form the identifiers. A folder
// without marked emails gives no value instead of an empty set.
Halcyra::Task<std::optional<Folder::IdSet>> Folder::get_marked_ids_async(Cancellable cancellable) {
  auto self = shared_from_this();
  IdSet set;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        set.clear();
        auto stmt = cx.prepare(
            "SELECT message_id, ordering FROM MessageLocationTable WHERE folder_id=? AND remove_marker <> ?");
        stmt->bind_rowid(0, folder_id_).bind_bool(1, false);
        for (auto r = stmt->exec(c); !r->get_finished(); r->next(c))
          set.insert(EmailIdentifier::create(r->rowid_at(0), Imap::UID::create(r->int64_at(1))));
        return TransactionOutcome::DONE;
      },
      cancellable);
  if (set.empty()) co_return std::nullopt;
  co_return set;
}

// Clears the folder's markers except those of the emails in `keep`; a missing or empty `keep`
// clears them all.
Halcyra::Task<void> Folder::clear_remove_markers_async(std::optional<IdList> keep, Cancellable cancellable) {
  auto self = shared_from_this();
  int restored = 0;
  co_await db_->exec_transaction_async(
      TransactionType::WR,
      [&](Connection& cx, const Cancellable& c) {
        std::string except;
        if (keep && !keep->empty()) {
          std::vector<int64_t> rows;
          for (const auto& id : *keep)
            if (id) rows.push_back(id->get_message_id());
          // If `keep` holds nothing but null entries the list is empty. SQLite accepts "NOT IN ()"
          // and finds it true for every row, so all markers are cleared. The clause holds no
          // placeholders, so the bind indexes stay the same.
          except = " AND message_id NOT IN (" + join_ids(rows) + ")";
        }
        // An undone move brings its unread emails back into the count.
        auto select = cx.prepare(
            "SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE folder_id=? AND "
            "remove_marker <> ?" +
            except);
        select->bind_rowid(0, folder_id_).bind_bool(1, false);
        auto result = select->exec(c);
        auto cleared = do_results_to_locations(*result, INT32_MAX, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        // Must come before the UPDATE, after which the cleared rows could no longer be told apart
        // by their marker. Both statements share the same conditions, so with five marked and two
        // kept, the unread are counted among exactly the three being cleared.
        restored = do_count_unread(cx, cleared, c);
        auto stmt = cx.prepare(
            "UPDATE MessageLocationTable SET remove_marker=? WHERE folder_id=? AND remove_marker <> ?" +
            except);
        stmt->bind_bool(0, false).bind_rowid(1, folder_id_).bind_bool(2, false);
        stmt->exec(c);
        do_add_to_unread_count(cx, restored, c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (restored > 0) add_to_unseen(restored);
}

}  // namespace Mirel::ImapDB
