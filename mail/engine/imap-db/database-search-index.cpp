// The full-text index's staged rows: merged by message while they wait, written in one transaction of
// their own each time, in rising row order.
#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::ImapDB {

namespace {

// The position of a name is also its index in SearchIndexRow::columns and its bit in
// update_columns: a mask of 5 (1 + 4) means body and subject. Reordering this list alone would
// write text into the wrong columns.
constexpr std::array<const char*, SearchIndexRow::COLUMN_COUNT> COLUMN_NAMES = {
    "body", "attachment", "subject", "from_field", "receivers", "cc", "bcc"};

void bind_text(Db::Statement& stmt, int index, const std::optional<std::string>& text) {
  if (text)
    stmt.bind_string(index, *text);
  else
    stmt.bind_null(index);
}

bool has_row(Db::Connection& cx, const char* sql, int64_t id, const Glib::RefPtr<Gio::Cancellable>& c) {
  auto stmt = cx.prepare(sql);
  stmt->bind_rowid(0, id);
  return !stmt->exec(c)->get_finished();
}

// The transaction that writes `rows`, which must outlive it.
Db::TransactionMethod rows_writer(const std::vector<SearchIndexRow>& rows) {
  return [&rows](Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
    Database::write_search_rows(cx, rows, c);
    return Db::TransactionOutcome::COMMIT;
  };
}

void warn_unwritten(size_t rows, const std::string& path, const Glib::Error& error) {
  HLOG_WARNING("Unable to write %zu rows of the search index of %s: %s", rows, path.c_str(),
               error.what().c_str());
}

}  // namespace

// An estimate of the memory a waiting row takes: the struct itself plus the length of each text
// present. stage_search_rows keeps its running total with it, so it must be measured again
// whenever a row changes.
size_t SearchIndexRow::bytes() const {
  size_t n = sizeof(*this);
  for (const auto& column : columns)
    if (column) n += column->size();
  return n;
}

// Folds a newer row for the same message into this one. A newer row covering all columns replaces
// it outright; otherwise only the columns whose bit is set are taken over, a null among them
// included. Mask 1 merged with mask 4 gives 5, so both changes are written.
void SearchIndexRow::merge(SearchIndexRow later) {
  if (later.update_columns == ALL_COLUMNS) {
    *this = std::move(later);
    return;
  }
  for (unsigned i = 0; i < COLUMN_COUNT; i++)
    if (later.update_columns & (1u << i)) columns[i] = std::move(later.columns[i]);
  update_columns |= later.update_columns;
}

void Database::write_search_rows(Db::Connection& cx, const std::vector<SearchIndexRow>& rows,
                                 const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  write_search_rows(cx, rows, 0, [] { return false; }, cancellable);
}

// Returns the index of the first row not handled, from which the caller can go on. `stop` is not
// asked before the first row, so each call gets at least one row done: from 3, with `stop` true at
// once, row 3 is handled and 4 returned.
size_t Database::write_search_rows(Db::Connection& cx, const std::vector<SearchIndexRow>& rows, size_t from,
                                   const std::function<bool()>& stop,
                                   const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  std::string insert_sql = "INSERT INTO MessageSearchTable (docid";
  for (const char* name : COLUMN_NAMES) insert_sql += std::string(", ") + name;
  insert_sql += ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  size_t at = from;
  for (; at < rows.size(); ++at) {
    if (at > from && stop()) break;
    const auto& row = rows[at];
    // A message removed while its row waited gets none.
    if (!has_row(cx, "SELECT 1 FROM MessageTable WHERE id=?", row.docid, cancellable)) continue;
    // A message with no index row yet gets one with all seven columns bound, whatever
    // update_columns says.
    if (!has_row(cx, "SELECT 1 FROM MessageSearchTable WHERE docid=?", row.docid, cancellable)) {
      auto insert = cx.prepare(insert_sql);
      insert->bind_rowid(0, row.docid);
      for (unsigned i = 0; i < SearchIndexRow::COLUMN_COUNT; i++) bind_text(*insert, int(i) + 1, row.columns[i]);
      insert->exec(cancellable);
      continue;
    }
    // With no column to update, a row only asks to be inserted if missing, and it is already
    // there.
    if (!row.update_columns) continue;
    std::string sql;
    for (unsigned i = 0; i < SearchIndexRow::COLUMN_COUNT; i++)
      if (row.update_columns & (1u << i)) sql += std::string(sql.empty() ? "" : ", ") + COLUMN_NAMES[i] + "=?";
    auto update = cx.prepare("UPDATE MessageSearchTable SET " + sql + " WHERE docid=?");
    // The values must be bound in the order the names were appended above. Mask 5 gives "body=?,
    // subject=?", which uses indexes 0 and 1 and leaves 2 for the docid.
    int index = 0;
    for (unsigned i = 0; i < SearchIndexRow::COLUMN_COUNT; i++)
      if (row.update_columns & (1u << i)) bind_text(*update, index++, row.columns[i]);
    update->bind_rowid(index, row.docid);
    update->exec(cancellable);
  }
  return at;
}

void Database::stage_search_rows(std::vector<SearchIndexRow> rows) {
  // A closed store's rows are left to the next open's population job.
  if (!get_is_open()) return;
  for (auto& row : rows) {
    auto [at, fresh] = staged_search_rows_.try_emplace(row.docid);
    if (fresh) {
      at->second = std::move(row);
    } else {
      // The old size comes off before the merge changes the row; the new size is added below for
      // merged and fresh rows alike.
      staged_search_bytes_ -= at->second.bytes();
      at->second.merge(std::move(row));
    }
    staged_search_bytes_ += at->second.bytes();
  }
  if (staged_search_rows_.empty()) return;
  // Rows staged in quick succession are mail being stored: their writing waits until it pauses, or
  // until they take too much memory.
  const bool storing = storing_mail();
  // Set after `storing` was read, so a batch that follows a quiet spell does not count itself, and
  // the row limit can still start a flush at once. An empty call leaves the time alone but checks
  // the limits for rows already waiting.
  if (!rows.empty()) last_staged_usec_ = g_get_monotonic_time();
  auto self = std::static_pointer_cast<Database>(shared_from_this());
  if (staged_search_bytes_ >= search_flush_bytes_ ||
      (!storing && staged_search_rows_.size() >= search_flush_rows_)) {
    if (search_flush_timer_) std::exchange(search_flush_timer_, {})->cancel();
    // Keeps a second flush from being spawned until take_staged_search_rows clears the flag.
    if (!search_flush_spawned_) {
      search_flush_spawned_ = true;
      Halcyra::spawn(flush_search_index_async(), "ImapDB.Database.flush_search_index");
    }
  } else if (!search_flush_timer_ && !search_flush_spawned_) {
    // A timer already running is not restarted by later rows, so steady staging cannot push the
    // flush's start back.
    search_flush_timer_ = Gio::Cancellable::create();
    Halcyra::spawn(flush_search_index_later(self, search_flush_timer_), "ImapDB.Database.flush_search_index");
  }
}

Halcyra::Task<void> Database::flush_search_index_later(std::shared_ptr<Database> self,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  try {
    co_await Halcyra::sleep_ms(self->search_flush_msec_, cancellable);
  } catch (const Glib::Error& error) {
    if (Halcyra::is_cancelled(error)) co_return;
    throw;
  }
  if (cancellable->is_cancelled()) co_return;
  // The flush will cancel this timer when it takes the rows. That does not stop it, since the
  // sleep is over and the flush is not given the cancellable.
  co_await self->flush_search_index_async(true);
}

// True while the last staging is less than the quiet time ago, 0 meaning nothing was staged yet.
// Milliseconds become microseconds: with 500 ms after scaling, a staging 400000 µs ago still
// counts.
bool Database::storing_mail() const {
  const gint64 quiet = gint64(Halcyra::scaled_ms(search_quiet_msec_)) * 1000;
  return last_staged_usec_ != 0 && g_get_monotonic_time() - last_staged_usec_ < quiet;
}

// Any one of these ends a background flush's wait: mail has paused, someone waits for a flush, the
// waiting rows reach the byte limit, or the store was closed.
bool Database::may_wait_for_storing() const {
  return storing_mail() && search_flush_wanted_ == 0 && staged_search_bytes_ < search_flush_bytes_ &&
         get_is_open();
}

Halcyra::Task<void> Database::wait_while_storing_mail() {
  // In short steps, so a quiet time set shorter meanwhile (or a time scale) takes effect soon.
  const unsigned step = std::clamp(search_quiet_msec_ / 4, 1u, 50u);
  while (may_wait_for_storing()) co_await Halcyra::sleep_ms(step);
}

// Empties the stage and resets the flag, timer and byte count with it, so rows staged while these
// are being written can start a flush of their own.
std::vector<SearchIndexRow> Database::take_staged_search_rows() {
  search_flush_spawned_ = false;
  if (search_flush_timer_) std::exchange(search_flush_timer_, {})->cancel();
  std::vector<SearchIndexRow> rows;
  rows.reserve(staged_search_rows_.size());
  for (auto& [docid, row] : staged_search_rows_) rows.push_back(std::move(row));
  staged_search_rows_.clear();
  staged_search_bytes_ = 0;
  return rows;
}

Halcyra::Task<void> Database::flush_search_index_async() { return flush_search_index_async(false); }

Halcyra::Task<void> Database::flush_search_index_async(bool background) {
  auto self = std::static_pointer_cast<Database>(shared_from_this());
  auto lock = search_flush_lock_;
  // A flush that someone waits for ends the background one's pauses.
  if (!background) ++search_flush_wanted_;
  // Takes the count back on every way out, exceptions included; a count left too high would keep
  // background flushes from pausing again.
  struct Wanted {
    int& count;
    bool counted;
    ~Wanted() {
      if (counted) --count;
    }
  } wanted{search_flush_wanted_, !background};
  int token;
  for (;;) {
    if (background) co_await wait_while_storing_mail();
    token = co_await lock->claim_async();
    // Woken by a flush asked for, which wrote the rows while this one waited for the lock: storing mail
    // goes first again.
    if (!background || !may_wait_for_storing()) break;
    lock->release(token);
  }
  struct Release {
    Nonblocking::Mutex& lock;
    int& token;
    ~Release() { lock.release(token); }
  } release{*lock, token};
  // The store may have closed during the waits above; close writes the staged rows itself before
  // it shuts the connection.
  if (!get_is_open()) co_return;
  auto rows = take_staged_search_rows();
  size_t written = 0, next = 0;
  auto& writers = get_writer_queue();
  auto part = [&](Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
    // Stops early when another writer is waiting, so a long flush lets it in between transactions.
    // With 10 rows and a writer showing up after 4, `next` is 4 and the following transaction
    // starts at row 4.
    next = write_search_rows(cx, rows, written, [&] { return writers.waiting() > 0; }, c);
    return Db::TransactionOutcome::COMMIT;
  };
  try {
    while (written < rows.size()) {
      if (background && written > 0) co_await wait_while_storing_mail();
      co_await exec_transaction_async(Db::TransactionType::IMMEDIATE, part);
      // Moved on only after the commit, so the warning below counts the rows of a failed
      // transaction as unwritten.
      written = next;
    }
  } catch (const Glib::Error& error) {
    warn_unwritten(rows.size() - written, get_path(), error);
  }
}

// The blocking way to write what is staged, in a single transaction without pauses.
// Database::close calls it first, while the connection is still open; a failure is logged and does
// not hold up the close.
void Database::write_staged_search_rows_now() {
  if (!get_is_open()) return;
  auto rows = take_staged_search_rows();
  if (rows.empty()) return;
  try {
    exec_transaction(Db::TransactionType::IMMEDIATE, rows_writer(rows));
  } catch (const Glib::Error& error) {
    warn_unwritten(rows.size(), get_path(), error);
  }
}

}  // namespace Mirel::ImapDB
