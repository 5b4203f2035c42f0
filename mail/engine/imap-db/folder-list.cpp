// Listing and fetching a local folder's emails: the location rows are chosen in one read transaction,
// then the emails are built from them in chunks of further ones, so a long listing never holds the
// database for long.
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-db/message-row.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// Guards bounds that have just been moved by one: an exclusive bound at either end of the UID
// range steps outside it, and the callers turn that into an empty listing instead of a query.
bool uid_value_valid(int64_t value) { return Imap::UID::is_value_valid(value); }

// Orders by UID, lowest first. Each location is dereferenced through its uid, so a location
// without one must not get here.
void sort_ascending(Folder::Locations& locations) {
  std::stable_sort(locations.begin(), locations.end(),
                   [](const auto& a, const auto& b) { return a.uid->get_value() < b.uid->get_value(); });
}

// Builds the inside of an SQL IN list, so {3, 7} becomes "3,7". Going into the statement text is
// acceptable because the values are integers and cannot carry SQL. An empty vector gives an empty
// string; the caller below passes slices of at least one id.
std::string join(const std::vector<int64_t>& values) {
  std::string out;
  for (auto v : values) {
    if (!out.empty()) out += ",";
    out += Halcyra::format("%lld", static_cast<long long>(v));
  }
  return out;
}

}  // namespace

// The one-email path, used by fetch_emails_async inside its transaction. A message id without a
// row raises NOT_FOUND from do_fetch_message_row, before do_row_to_email sees it. The listings
// skip this method and hand do_row_to_email rows read in bulk.
std::shared_ptr<Email> Folder::do_location_to_email(Connection& cx, const LocationIdentifier& location,
                                                    EmailField required, ListFlags flags,
                                                    const Cancellable& cancellable) const {
  // Stays null in the two cases where do_row_to_email finishes without looking at the row: no
  // fields wanted, or a removed location the flags do not admit. The condition below has to stay
  // in step with the first two checks there.
  std::shared_ptr<MessageRow> row;
  if (required != EmailField::NONE && (!location.marked_removed || include_marked_for_remove(flags)))
    row = do_fetch_message_row(cx, location.message_id, required, nullptr, cancellable);
  return do_row_to_email(cx, location, row, required, flags, cancellable);
}

// Turns a location and its already loaded row into an email, or raises. The order of the checks
// matters: removal first, then the request for no fields, and after these a null row counts as an
// error. NOT_FOUND and MISSING_FIELDS are the two errors a chunked listing takes as "leave this
// one out".
std::shared_ptr<Email> Folder::do_row_to_email(Connection& cx, const LocationIdentifier& location,
                                               const std::shared_ptr<MessageRow>& row, EmailField required,
                                               ListFlags flags, const Cancellable& cancellable) const {
  if (location.marked_removed && !include_marked_for_remove(flags))
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Message %s marked as removed in %s",
                                       location.email_id->to_string().c_str(), to_string().c_str()));
  // An email with nothing but its id needs no row, so this has to come before the null check. It
  // also means the message row's existence is not verified for such a request.
  if (required == EmailField::NONE) return Email::create(location.email_id);
  if (!row)
    raise_engine_error(EngineError::NOT_FOUND, Halcyra::format("No message ID %lld found in database",
                                                               static_cast<long long>(location.message_id)));
  // With PARTIAL_OK the caller takes whatever the row has. Without it, asking for header and body
  // of a row that holds the header alone raises MISSING_FIELDS.
  if (!is_all_set(flags, ListFlags::PARTIAL_OK) && !EmailFieldUtil::is_all_set(row->fields, required))
    raise_engine_error(EngineError::MISSING_FIELDS,
                       Halcyra::format("Message %s in folder %s only fulfills %Xh fields (required: %Xh)",
                                       location.email_id->to_string().c_str(), to_string().c_str(),
                                       unsigned(row->fields), unsigned(required)));
  // Attachments are looked up when the email has both header and body; otherwise
  // do_add_attachments hands it back as it came.
  return do_add_attachments(cx, row->to_email(location.email_id), location.message_id, cancellable);
}

namespace {

// The rows of a chunk's messages in one statement, by message id.
std::unordered_map<int64_t, std::shared_ptr<MessageRow>> fetch_message_rows(Connection& cx,
                                                                           const std::vector<int64_t>& ids,
                                                                           EmailField required,
                                                                           const Cancellable& cancellable) {
  // An id without a row is simply absent from this map. The caller passes a null row on for it,
  // and do_row_to_email decides whether that is an error.
  std::unordered_map<int64_t, std::shared_ptr<MessageRow>> rows;
  if (ids.empty() || required == EmailField::NONE) return rows;
  std::string sql = "SELECT " + MessageRow::select_columns(required) + " FROM MessageTable WHERE id IN (";
  // One placeholder per id: three ids give "?,?,?". The ids are bound below in the same order,
  // from index 0.
  for (size_t i = 0; i < ids.size(); i++) sql += i ? ",?" : "?";
  sql += ")";
  auto stmt = cx.prepare(sql);
  for (size_t i = 0; i < ids.size(); i++) stmt->bind_rowid(int(i), ids[i]);
  for (auto r = stmt->exec(cancellable); !r->get_finished(); r->next(cancellable)) {
    auto row = MessageRow::create_from_result(required, *r);
    rows.emplace(row->id, std::move(row));
  }
  return rows;
}

}  // namespace

// One of several lanes working through the chunks side by side. A lane starts at its own number
// and strides by the number of lanes: with 7 chunks and 3 lanes, lane 0 takes 0, 3 and 6, lane 1
// takes 1 and 4, lane 2 takes 2 and 5. No two lanes therefore write the same slot of `built`. The
// reference parameters belong to the caller's frame, which must outlast the lane.
Halcyra::Task<void> Folder::list_chunk_lane_async(const Locations& locations, size_t chunk, size_t lane,
                                                  size_t lanes, EmailField required, ListFlags flags,
                                                  const Cancellable& cancellable,
                                                  std::vector<EmailList>& built, bool& stop) {
  for (size_t index = lane; index < built.size() && !stop; index += lanes) {
    // The last chunk may be short: for 250 locations in chunks of 100, index 2 covers 200 up to
    // but not including 250.
    const size_t start = index * chunk;
    const size_t end = std::min(locations.size(), start + chunk);
    EmailList& out = built[index];
    try {
      co_await db_->exec_transaction_async(
          TransactionType::RO,
          [&](Connection& cx, const Cancellable& c) {
            // Starting from empty makes the body repeatable: run a second time, it replaces the
            // chunk's emails instead of doubling them.
            out.clear();
            std::vector<int64_t> wanted;
            for (size_t i = start; i < end; i++) {
              const auto& location = locations[i];
              // Removed locations the flags do not admit are left out of the query. They still go
              // through the loop below, where do_row_to_email raises NOT_FOUND for them before it
              // considers the row.
              if (!location.marked_removed || include_marked_for_remove(flags))
                wanted.push_back(location.message_id);
            }
            const auto rows = fetch_message_rows(cx, wanted, required, c);
            for (size_t i = start; i < end; i++) {
              const auto& location = locations[i];
              auto row = rows.find(location.message_id);
              try {
                out.push_back(do_row_to_email(cx, location, row == rows.end() ? nullptr : row->second,
                                              required, flags, c));
              } catch (const Glib::Error& err) {
                // One unusable email must not cost the listing the others. A message that is gone
                // or marked removed is logged and dropped, one with too few fields is dropped
                // silently, and any other error leaves the transaction and ends the lane.
                if (is_engine_error(err, EngineError::NOT_FOUND))
                  HLOG_DEBUG("Warning: Message not found, dropping: %s", err.what().c_str());
                else if (!is_engine_error(err, EngineError::MISSING_FIELDS))
                  throw;
              }
            }
            return TransactionOutcome::DONE;
          },
          cancellable);
    } catch (...) {
      // Keeps the other lanes from starting another chunk once this one has failed. They test the
      // flag between chunks, so it does not interrupt a transaction already under way.
      stop = true;
      throw;
    }
  }
}

// The second stage shared by the listings: locations in, emails out in the same order. It takes
// the locations by value, so they live in this coroutine's frame while the lanes refer to them. No
// locations and no usable emails both give nullopt, never an empty list.
Halcyra::Task<std::optional<Folder::EmailList>> Folder::list_email_in_chunks_async(
    std::optional<Locations> locations, EmailField required, ListFlags flags, Cancellable cancellable) {
  if (!locations || locations->empty()) co_return std::nullopt;
  // Holds a reference to the folder while the coroutine is suspended, since the lanes use its
  // members after each await.
  auto self = shared_from_this();
  // Rows with a header or body are heavy, so a request for either puts 10 emails in a transaction
  // against 100 for light fields. The number of chunks is rounded up: 250 light emails make 3, the
  // last with 50.
  const size_t chunk = EmailFieldUtil::is_any_set(required, EmailField::HEADER | EmailField::BODY) ? 10 : 100;
  // The chunks go to the store's workers side by side, a few at a time, each in a transaction of its
  // own: a long listing takes a fraction of the time on one worker, and other transactions still
  // find a worker between its chunks. The emails keep the locations' order.
  std::vector<EmailList> built((locations->size() + chunk - 1) / chunk);
  // As many chunk transactions in flight at once as the store has workers.
  const size_t lanes = std::min(built.size(), size_t(Db::Database::worker_count()));
  // Shared by the lanes by reference, like `built`, so both have to be declared before the tasks
  // and stay alive until these have finished.
  bool stop = false;
  std::vector<Halcyra::Task<void>> work;
  for (size_t lane = 0; lane < lanes; ++lane)
    work.push_back(
        list_chunk_lane_async(*locations, chunk, lane, lanes, required, flags, cancellable, built, stop));
  co_await Halcyra::when_all(std::move(work));
  EmailList emails;
  // Joined by chunk index and not by time of completion, which is what preserves the order of the
  // locations.
  for (auto& part : built)
    emails.insert(emails.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  // A shorter result is normal, as the lanes drop messages they cannot deliver, so the difference
  // is logged and not raised.
  if (emails.size() != locations->size())
    HLOG_DEBUG("list_email_in_chunks_async: Requested %d email, returned %d", int(locations->size()),
               int(emails.size()));
  if (emails.empty()) co_return std::nullopt;
  co_return emails;
}

// Keeps the locations whose message row still lacks some field, in their given order. It asks the
// database for the incomplete ids of up to 500 locations at a time, each slice in its own read
// transaction. A location whose message row is missing is not among the ids found and so drops out
// with the complete ones.
Halcyra::Task<std::optional<Folder::Locations>> Folder::remove_complete_locations_in_chunks_async(
    std::optional<Locations> locations, Cancellable cancellable) {
  if (!locations || locations->empty()) co_return locations;
  auto self = shared_from_this();
  Locations incomplete;
  constexpr size_t SLICE = 500;
  for (size_t start = 0; start < locations->size(); start += SLICE) {
    const size_t end = std::min(locations->size(), start + SLICE);
    std::unordered_set<int64_t> ids;
    co_await db_->exec_transaction_async(
        TransactionType::RO,
        [&](Connection& cx, const Cancellable& c) {
          // The set outlives the transaction body because it is read after the transaction, so a
          // repeated run has to empty it first.
          ids.clear();
          std::vector<int64_t> rows;
          for (size_t i = start; i < end; i++) rows.push_back((*locations)[i].message_id);
          // The ids are written into the text and the field mask is the one bound value, hence its
          // index 0.
          auto stmt =
              cx.prepare("SELECT id FROM MessageTable WHERE id IN (" + join(rows) + ") AND fields <> ?");
          stmt->bind_uint(0, unsigned(EmailField::ALL));
          for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) ids.insert(r->rowid_at(0));
          return TransactionOutcome::DONE;
        },
        cancellable);
    // Walks the locations and not the set, which has no order of its own.
    for (size_t i = start; i < end; i++)
      if (ids.count((*locations)[i].message_id)) incomplete.push_back((*locations)[i]);
  }
  if (incomplete.empty()) co_return std::nullopt;
  co_return incomplete;
}

// Lists up to `count` emails from an anchor, upwards or downwards by UID. Without an anchor it
// starts at the lowest or the highest UID, depending on the direction. An anchor that has no
// location in the folder gives nullopt.
Halcyra::Task<std::optional<Folder::EmailList>> Folder::list_email_by_id_async(
    std::shared_ptr<EmailIdentifier> initial, int count, EmailField required, ListFlags flags,
    Cancellable cancellable) {
  if (count <= 0) co_return std::nullopt;
  auto self = shared_from_this();
  const bool ascending = is_all_set(flags, ListFlags::OLDEST_TO_NEWEST);
  std::optional<Locations> locations;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        int64_t start;
        if (initial) {
          // The anchor is found even if it is marked for removal: it marks a place in the order,
          // and a listing can continue from there although the message itself is on its way out.
          auto loc = do_get_location_for_id(cx, *initial, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
          if (!loc) return TransactionOutcome::DONE;
          start = loc->uid->get_value();
          // An exclusive anchor moves one step in the direction of the listing. From UID 40 it
          // starts at 41 going up and at 39 going down; neither UID has to exist, because the
          // query compares by range.
          if (!is_all_set(flags, ListFlags::INCLUDING_ID)) start += ascending ? 1 : -1;
        } else {
          start = ascending ? Imap::UID::MIN : Imap::UID::MAX;
        }
        if (!uid_value_valid(start)) return TransactionOutcome::DONE;
        // The rows the flags leave out are left out here, before the LIMIT: a limited listing of
        // incomplete rows must not stop at complete ones.
        const bool only_incomplete = is_all_set(flags, ListFlags::ONLY_INCOMPLETE);
        std::string sql =
            "SELECT l.message_id AS message_id, l.ordering AS ordering, l.remove_marker AS remove_marker "
            "FROM MessageLocationTable l ";
        sql += only_incomplete ? "JOIN MessageTable m ON m.id = l.message_id WHERE l.folder_id = ? AND m.fields <> ? "
                               : "WHERE l.folder_id = ? ";
        if (!include_marked_for_remove(flags)) sql += "AND l.remove_marker = 0 ";
        sql += ascending ? "AND l.ordering >= ? " : "AND l.ordering <= ? ";
        sql += ascending ? "ORDER BY l.ordering ASC " : "ORDER BY l.ordering DESC ";
        if (count != INT_MAX) sql += "LIMIT ? ";
        auto stmt = cx.prepare(sql);
        // The optional placeholders shift the later ones, so the position is counted. The start
        // goes to index 1, or to 2 when the field mask is bound before it. The LIMIT placeholder
        // and its binding hang on the same test of `count`, and INT_MAX means no limit.
        int index = 0;
        stmt->bind_rowid(index++, folder_id_);
        if (only_incomplete) stmt->bind_uint(index++, unsigned(EmailField::ALL));
        stmt->bind_int64(index++, start);
        if (count != INT_MAX) stmt->bind_int(index, count);
        auto result = stmt->exec(c);
        locations = do_results_to_locations(*result, count, flags, c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  // The chunks read in later transactions, so a message deleted since the locations were chosen is
  // found missing there and dropped.
  co_return co_await list_email_in_chunks_async(std::move(locations), required, flags, cancellable);
}

// Lists what lies between two emails of the folder, lowest UID first. Both must be non-null and
// have a location here, or the result is nullopt. `first` is the lower end: given the wrong way
// round, the range is empty.
Halcyra::Task<std::optional<Folder::EmailList>> Folder::list_email_by_range_async(
    std::shared_ptr<EmailIdentifier> first, std::shared_ptr<EmailIdentifier> last, EmailField required,
    ListFlags flags, Cancellable cancellable) {
  auto self = shared_from_this();
  std::optional<Locations> locations;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto low = do_get_location_for_id(cx, *first, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        auto high = do_get_location_for_id(cx, *last, ListFlags::INCLUDE_MARKED_FOR_REMOVE, c);
        if (!low || !high) return TransactionOutcome::DONE;
        int64_t from = low->uid->get_value(), to = high->uid->get_value();
        // Both ends move inwards when they are excluded. UIDs 10 and 12 leave 11 alone; 10 and 11
        // become 11 to 10, which the check below treats as nothing to list.
        if (!is_all_set(flags, ListFlags::INCLUDING_ID)) {
          from++;
          to--;
        }
        if (!uid_value_valid(from) || !uid_value_valid(to) || from > to) return TransactionOutcome::DONE;
        auto stmt = cx.prepare(
            "SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE folder_id = ? AND "
            "ordering "
            ">= ? AND ordering <= ? ORDER BY ordering ASC");
        stmt->bind_rowid(0, folder_id_).bind_int64(1, from).bind_int64(2, to);
        auto result = stmt->exec(c);
        locations = do_results_to_locations(*result, INT_MAX, flags, c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return co_await list_email_in_chunks_async(std::move(locations), required, flags, cancellable);
}

// Unlike the listing by emails, the bounds are plain UIDs and need not belong to any stored
// message. That lets the range be checked before a transaction is started.
Halcyra::Task<std::optional<Folder::EmailList>> Folder::list_email_by_uid_range_async(
    std::shared_ptr<Imap::UID> first, std::shared_ptr<Imap::UID> last, EmailField required, ListFlags flags,
    Cancellable cancellable) {
  int64_t from = first->get_value(), to = last->get_value();
  if (!is_all_set(flags, ListFlags::INCLUDING_ID)) {
    from++;
    to--;
  }
  if (!uid_value_valid(from) || !uid_value_valid(to) || from > to) co_return std::nullopt;
  auto self = shared_from_this();
  std::optional<Locations> locations;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare(
            "SELECT message_id, ordering, remove_marker FROM MessageLocationTable WHERE folder_id = ? AND "
            "ordering "
            ">= ? AND ordering <= ? ORDER BY ordering ASC");
        stmt->bind_rowid(0, folder_id_).bind_int64(1, from).bind_int64(2, to);
        auto result = stmt->exec(c);
        locations = do_results_to_locations(*result, INT_MAX, flags, c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  // This query has no LIMIT, so complete rows can be taken out afterwards without shortening the
  // result wrongly. A missing list passes through unchanged.
  if (is_all_set(flags, ListFlags::ONLY_INCOMPLETE))
    locations = co_await remove_complete_locations_in_chunks_async(std::move(locations), cancellable);
  co_return co_await list_email_in_chunks_async(std::move(locations), required, flags, cancellable);
}

// Lists chosen emails by ascending UID, whatever order the ids were given in.
Halcyra::Task<std::optional<Folder::EmailList>> Folder::list_email_by_sparse_id_async(
    IdList ids, EmailField required, ListFlags flags, Cancellable cancellable) {
  if (ids.empty()) co_return std::nullopt;
  auto self = shared_from_this();
  std::optional<Locations> locations;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        locations = do_get_locations_for_ids(cx, ids, flags, c);
        if (locations) sort_ascending(*locations);
        return TransactionOutcome::DONE;
      },
      cancellable);
  if (is_all_set(flags, ListFlags::ONLY_INCOMPLETE))
    locations = co_await remove_complete_locations_in_chunks_async(std::move(locations), cancellable);
  co_return co_await list_email_in_chunks_async(std::move(locations), required, flags, cancellable);
}

// front() is valid because fetch_emails_async returns one email per id or raises.
Halcyra::Task<std::shared_ptr<Email>> Folder::fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                                EmailField required, ListFlags flags,
                                                                Cancellable cancellable) {
  std::vector<std::shared_ptr<EmailIdentifier>> ids(1, std::move(id));
  auto emails = co_await fetch_emails_async(std::move(ids), required, flags, std::move(cancellable));
  co_return emails.front();
}

// All or nothing, in a single transaction: the result has one email per id, in the order given.
// Where a listing drops a message that is missing or lacks fields, this raises for it.
Halcyra::Task<std::vector<std::shared_ptr<Email>>> Folder::fetch_emails_async(
    std::vector<std::shared_ptr<EmailIdentifier>> ids, EmailField required, ListFlags flags,
    Cancellable cancellable) {
  auto self = shared_from_this();
  std::vector<std::shared_ptr<Email>> emails;
  // Carried out of the transaction body so the error is raised after the transaction has ended.
  // The loop stops at the first id without a location, and that is the one named.
  std::shared_ptr<EmailIdentifier> missing;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        emails.clear();
        missing.reset();
        for (const auto& id : ids) {
          auto loc = do_get_location_for_id(cx, *id, flags, c);
          if (!loc) {
            missing = id;
            break;
          }
          emails.push_back(do_location_to_email(cx, *loc, required, flags, c));
        }
        return TransactionOutcome::DONE;
      },
      cancellable);
  if (missing)
    raise_engine_error(
        EngineError::NOT_FOUND,
        Halcyra::format("No message ID %s in folder %s", missing->to_string().c_str(), to_string().c_str()));
  co_return emails;
}

}  // namespace Mirel::ImapDB
