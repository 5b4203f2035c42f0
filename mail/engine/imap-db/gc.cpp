/*
 * Decides when the mail database needs cleaning and does it, in two jobs that share one running
 * flag and so exclude each other. The decision reads the times and counters kept in row 0 of
 * GarbageCollectionTable, and both jobs write their results back there. Reaping goes in stages:
 * messages without a location lose their rows while their attachment paths are put on a list, the
 * listed files are then deleted in batches, and directories left empty go last. Vacuuming runs on
 * a separate thread and resets the count of reaped messages that helps to trigger it.
 */
#include "mail/engine/imap-db/gc.h"

#include <gio/gio.h>

#include <filesystem>
#include <set>
#include <vector>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/attachment.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// Deeper than the attachments tree ever is (message, attachment, file); anything below counts as
// not empty and stays.
constexpr int MAX_DIRECTORY_DEPTH = 8;

// Given a number, create_now_local converts that Unix time to local time instead of reading the
// clock. Negative values are the mark for a missing time.
std::string time_text(int64_t time_t_value) {
  if (time_t_value < 0) return "never";
  return Glib::DateTime::create_now_local(time_t_value).format("%FT%H:%M:%S%z");
}

std::string decimal(int64_t value) { return Halcyra::format("%lld", static_cast<long long>(value)); }

// Ends whatever runs it the way the awaiters of GIO do, once the error is known.
[[noreturn]] void throw_gerror(GError* error) {
  Glib::Error::throw_exception(error);
  throw Glib::Error();  // not reached: throw_exception always throws
}

// Runs its function when the scope ends, by return or by exception. A coroutine's locals live in
// its frame, so this holds across co_await too. The function must not throw, because destructors
// are noexcept by default.
struct Finally {
  std::function<void()> run;
  ~Finally() { run(); }
};

}  // namespace

// The values of a database whose row is missing: -1 marks an unknown time or count, and
// free_page_bytes stays 0 because it is measured after the row is found.
struct GC::State {
  int64_t last_reap_time_t = -1;
  int64_t last_vacuum_time_t = -1;
  int reaped_messages_since_last_vacuum = -1;
  int64_t free_page_bytes = 0;
};

// The methods call shared_from_this, which needs an object already owned by a shared_ptr, so
// instances should come from here.
std::shared_ptr<GC> GC::create(std::shared_ptr<Database> db, int priority) {
  return std::make_shared<GC>(std::move(db), priority);
}

// data_dir_ reads the member db_, as the parameter has been moved from by then. Members initialize
// in declaration order, so db_ has to stay declared ahead of data_dir_.
GC::GC(std::shared_ptr<Database> db, int priority)
    : db_(std::move(db)), priority_(priority), data_dir_(db_->get_db_file()->get_parent()) {}

std::string GC::to_string() const { return "GC:" + db_->get_path(); }

// The difference is in microseconds and the division drops the fraction: 47 hours count as 1 day.
int GC::elapsed_days(const Glib::DateTime& to, const Glib::DateTime& from) {
  return static_cast<int>(to.difference(from) / G_TIME_SPAN_DAY);
}

Halcyra::Task<GC::State> GC::fetch_gc_info_async(Cancellable cancellable) {
  // Held in the coroutine frame, this keeps the object alive while the task is suspended, even if
  // the caller drops its own pointer.
  auto self = shared_from_this();
  State state;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        // Starting from a fresh State keeps values of an earlier run of the callback out of the
        // result.
        state = State();
        auto r = cx.query(
            "SELECT last_reap_time_t, last_vacuum_time_t, reaped_messages_since_last_vacuum FROM "
            "GarbageCollectionTable WHERE id = 0",
            c);
        if (r->get_finished()) return TransactionOutcome::DONE;
        state.last_reap_time_t = r->is_null_at(0) ? -1 : r->int64_at(0);
        state.last_vacuum_time_t = r->is_null_at(1) ? -1 : r->int64_at(1);
        state.reaped_messages_since_last_vacuum = r->int_at(2);
        // The 64-bit factor matters: 1,000,000 free pages of 4096 bytes make 4,096,000,000, more
        // than a 32-bit int holds.
        state.free_page_bytes = cx.get_free_page_count() * int64_t(cx.get_page_size());
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return state;
}

// Only recommends; the caller starts the work. The result is a set of flags, so NONE, either
// operation or both can come back. Reaping depends on time alone, while vacuuming needs both
// enough time and enough to gain.
Halcyra::Task<GCRecommendedOperation> GC::should_run_async(Cancellable cancellable) {
  auto self = shared_from_this();
  State state = co_await fetch_gc_info_async(cancellable);
  const std::string name = to_string();
  HLOG_DEBUG(
      "[%s] GC state: last_reap_time=%s last_vacuum_time=%s reaped_messages_since=%d free_page_bytes=%s",
      name.c_str(), time_text(state.last_reap_time_t).c_str(), time_text(state.last_vacuum_time_t).c_str(),
      state.reaped_messages_since_last_vacuum, decimal(state.free_page_bytes).c_str());

  auto now = Glib::DateTime::create_now_local();
  auto op = GCRecommendedOperation::NONE;
  if (state.last_reap_time_t < 0) {
    HLOG_DEBUG("[%s] Recommending reaping: never completed", name.c_str());
    op = op | GCRecommendedOperation::REAP;
  } else {
    int days = elapsed_days(now, Glib::DateTime::create_now_local(state.last_reap_time_t));
    if (days >= REAP_DAYS_SPAN) {
      HLOG_DEBUG("[%s] Recommending reaping: %s days since last run", name.c_str(), decimal(days).c_str());
      op = op | GCRecommendedOperation::REAP;
    } else {
      HLOG_DEBUG("[%s] Reaping last completed on %s (%s days ago)", name.c_str(),
                 time_text(state.last_reap_time_t).c_str(), decimal(days).c_str());
    }
  }

  bool vacuum_permitted = false;
  int vacuum_days = 0;
  if (state.last_vacuum_time_t < 0) {
    HLOG_DEBUG("[%s] Database never vacuumed (%d messages reaped)", name.c_str(),
               state.reaped_messages_since_last_vacuum);
    // No earlier vacuum means no waiting period, but one of the thresholds below must still be
    // met.
    vacuum_permitted = true;
  } else {
    vacuum_days = elapsed_days(now, Glib::DateTime::create_now_local(state.last_vacuum_time_t));
    vacuum_permitted = vacuum_days >= VACUUM_DAYS_SPAN;
    HLOG_DEBUG(
        vacuum_permitted
            ? "[%s] Database vacuuming permitted (%s days since last run, %d messages reaped since)"
            : "[%s] Database vacuuming not permitted (%s days since last run, %d messages reaped since)",
        name.c_str(), decimal(vacuum_days).c_str(), state.reaped_messages_since_last_vacuum);
  }
  // Either measure is enough: many messages reaped since the last vacuum, or many free bytes in
  // the file whatever freed them.
  if (vacuum_permitted &&
      (state.reaped_messages_since_last_vacuum >= REAPED_MESSAGES_SINCE_LAST_VACUUM_THRESHOLD ||
       state.free_page_bytes >= FREE_PAGE_BYTES_THRESHOLD)) {
    HLOG_DEBUG(
        "[%s] Recommending database vacuum: %d messages reaped since last vacuum %s days ago, %s free bytes "
        "in file",
        name.c_str(), state.reaped_messages_since_last_vacuum, decimal(vacuum_days).c_str(),
        decimal(state.free_page_bytes).c_str());
    op = op | GCRecommendedOperation::VACUUM;
  }
  co_return op;
}

// ---- Vacuum

namespace {

// Shared between the waiting coroutine and the worker thread. Its own pointer to the database
// keeps that alive for the thread, and completed stays -1 until VACUUM has succeeded.
struct VacuumJob {
  std::shared_ptr<Database> db;
  int64_t completed = -1;
};

// Runs on a worker thread and reports through the task alone. Exceptions are turned into task
// errors here because none may pass through the C code of GLib that calls this.
void vacuum_in_thread(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
  auto* job = static_cast<VacuumJob*>(data);
  try {
    // The pointer is borrowed from the task, so wrap is told to take a reference of its own.
    auto c = cancellable ? Glib::wrap(cancellable, true) : Cancellable();
    // SQLite refuses VACUUM inside a transaction, so it runs as a plain statement on a connection
    // opened for it, not through exec_transaction_async.
    auto cx = job->db->open_connection(c);
    cx->exec("VACUUM", c);
    // Stored before the task returns, since the waiting side may read the job as soon as it is
    // resumed.
    job->completed = g_get_real_time() / G_USEC_PER_SEC;
    g_task_return_boolean(task, TRUE);
  } catch (const Glib::Error& error) {
    g_task_return_error(task, g_error_copy(error.gobj()));
  } catch (const std::exception& error) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what());
  }
}

}  // namespace

// Two steps: VACUUM on a worker thread, then a short transaction that records it. If the first
// fails, the exception skips the second, so the old time and count stay and vacuuming can be
// recommended again.
Halcyra::Task<void> GC::vacuum_async(Cancellable cancellable) {
  auto self = shared_from_this();
  // The flag is tested and set with no co_await between, so another coroutine on the same thread
  // can't slip in. The refusal comes before the Finally exists; otherwise a refused call would
  // clear the flag of the one still running.
  if (is_running_)
    raise_engine_error(EngineError::ALREADY_OPEN,
                       Halcyra::format("Cannot vacuum %s: already running", to_string().c_str()));
  is_running_ = true;
  Finally done{[self] { self->is_running_ = false; }};
  HLOG_DEBUG("[%s] Starting vacuum of IMAP database", to_string().c_str());

  // The task's data outlives a caller that stops waiting: GTask frees it with the task.
  auto* job = new VacuumJob{db_};
  Glib::RefPtr<Gio::AsyncResult> result = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
    GTask* task = g_task_new(nullptr, cancellable ? cancellable->gobj() : nullptr, cb, data);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<VacuumJob*>(p); });
    // GLib's shared worker pool: VACUUM holds no worker of the database's own.
    g_task_run_in_thread(task, vacuum_in_thread);
    // Drops only this function's reference; GTask holds its own while the thread runs and until
    // the callback has been delivered.
    g_object_unref(task);
  });
  // The async result is the task itself, and result keeps it, and with it the job, alive for the
  // reads below.
  GTask* task = G_TASK(result->gobj());
  GError* error = nullptr;
  int64_t completed = static_cast<VacuumJob*>(g_task_get_task_data(task))->completed;
  // GTask by default reports a cancelled cancellable as an error here even when the thread had
  // finished, and then no vacuum time is recorded.
  if (!g_task_propagate_boolean(task, &error)) throw_gerror(error);
  if (completed < 0) completed = g_get_real_time() / G_USEC_PER_SEC;

  // Gets an empty cancellable in place of the caller's: the vacuum is already done, and a late
  // cancel should not keep it from being recorded.
  co_await db_->exec_transaction_async(
      TransactionType::EXCLUSIVE,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare(
            "UPDATE GarbageCollectionTable SET last_vacuum_time_t = ?, reaped_messages_since_last_vacuum = ? "
            "WHERE id = 0");
        // Parameters count from 0, unlike in SQLite's own interface. The time is the one taken
        // when VACUUM ended, not that of this update.
        stmt->bind_int64(0, completed).bind_int(1, 0);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      {});
  HLOG_DEBUG("[%s] Completed vacuum of IMAP database", to_string().c_str());
}

// ---- Reap

Halcyra::Task<void> GC::reap_async(Cancellable cancellable) {
  auto self = shared_from_this();
  // The same flag as in vacuum_async, so a reap is refused during a vacuum as well as during
  // another reap.
  if (is_running_)
    raise_engine_error(EngineError::ALREADY_OPEN,
                       Halcyra::format("Cannot garbage collect %s: already running", to_string().c_str()));
  is_running_ = true;
  Finally done{[self] { self->is_running_ = false; }};
  HLOG_DEBUG("[%s] Starting garbage collection of IMAP database", to_string().c_str());
  co_await internal_reap_async(cancellable);
  HLOG_DEBUG("[%s] Completed garbage collection of IMAP database", to_string().c_str());
}

// Runs the stages in the order they depend on each other: messages first, which fills the list of
// files, then the files, then the directories those leave empty. The reap time is written last, so
// a run that is cancelled or fails on the way leaves the old time and reaping stays due.
Halcyra::Task<void> GC::internal_reap_async(Cancellable cancellable) {
  auto self = shared_from_this();
  const std::string name = to_string();
  auto reaping_date = Glib::DateTime::create_now_local().add_days(-VACUUM_DAYS_SPAN);
  const int64_t reaping_time_t = reaping_date.to_unix();
  HLOG_DEBUG("[%s] Garbage collector reaping date: %s (%s)", name.c_str(), time_text(reaping_time_t).c_str(),
             decimal(reaping_time_t).c_str());

  // Ids are collected first and handled one by one later, so no single transaction spans the whole
  // reap. The list can go stale meanwhile, which is why reap_message_async checks each message
  // again.
  std::set<int64_t> candidates;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        candidates.clear();
        // A message qualifies if no folder location refers to it and its date is missing or not
        // after the cutoff.
        auto stmt = cx.prepare(
            "SELECT id FROM MessageTable WHERE (internaldate_time_t IS NULL OR internaldate_time_t <= ?) AND "
            "NOT EXISTS (SELECT 1 FROM MessageLocationTable WHERE MessageLocationTable.message_id = "
            "MessageTable.id)");
        stmt->bind_int64(0, reaping_time_t);
        for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) candidates.insert(r->rowid_at(0));
        return TransactionOutcome::DONE;
      },
      cancellable);
  HLOG_MESSAGE("[%s] Found %d email messages ready for reaping", name.c_str(), int(candidates.size()));

  int count = 0;
  for (int64_t id : candidates) {
    try {
      co_await reap_message_async(id, cancellable);
      count++;
    } catch (const Glib::Error& error) {
      // Cancellation ends the whole run. Other GLib errors cost only this message, which keeps its
      // place in the database for a later reap.
      if (Halcyra::is_cancelled(error)) throw;
      HLOG_MESSAGE("[%s] Unable to reap message #%s: %s", name.c_str(), decimal(id).c_str(),
                   error.what().c_str());
    }
    // The pause leaves room for other users of the database between the many small transactions.
    if (count > 0 && count % PAUSE_EVERY == 0) co_await Halcyra::sleep_ms(PAUSE_MS, cancellable);
    if (count > 0 && count % 5000 == 0) HLOG_DEBUG("[%s] Reaped %d messages", name.c_str(), count);
  }
  HLOG_MESSAGE("[%s] Reaped completed: %d messages", name.c_str(), count);

  count = 0;
  // Goes on until a batch handles no rows. That also picks up files listed by an earlier run that
  // stopped before reaching them.
  for (;;) {
    int deleted = co_await reap_attachment_files_async(ATTACHMENT_FILES_PER_TRANSACTION, cancellable);
    if (deleted == 0) break;
    // Pauses and progress fall on the multiples the count crosses, whatever the batch's size.
    int before = count;
    count += deleted;
    if (count / PAUSE_EVERY != before / PAUSE_EVERY) co_await Halcyra::sleep_ms(PAUSE_MS, cancellable);
    // Going from 980 to 1020, the quotients are 0 and 1, so the line is logged; a test for count %
    // 1000 == 0 would miss it.
    if (count / 1000 != before / 1000) HLOG_DEBUG("[%s] Reaped %d attachment files", name.c_str(), count);
  }
  HLOG_MESSAGE("[%s] Completed: Reaped %d attachment files", name.c_str(), count);

  bool empty = true;
  // An empty file pointer stands for the attachments folder itself. What comes back in empty is
  // not used, so that folder stays even with nothing in it.
  int directories = co_await delete_empty_attachment_directories_async({}, 0, empty, cancellable);
  HLOG_MESSAGE("[%s] Deleted %d empty attachment directories", name.c_str(), directories);

  co_await db_->exec_transaction_async(
      TransactionType::EXCLUSIVE,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("UPDATE GarbageCollectionTable SET last_reap_time_t = ? WHERE id = 0");
        stmt->bind_int64(0, g_get_real_time() / G_USEC_PER_SEC);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  committed("reaped");
}

// Removes one message and its dependent rows in a single transaction and returns whether it did.
// Files on disk are not touched here: their paths are stored in the same commit, so an
// interruption leaves either the complete message or a full list of files still to delete.
Halcyra::Task<bool> GC::reap_message_async(int64_t message_id, Cancellable cancellable) {
  auto self = shared_from_this();
  bool reaped = false;
  auto data_dir = data_dir_;
  const std::string name = to_string();
  co_await db_->exec_transaction_async(
      TransactionType::IMMEDIATE,
      [&](Connection& cx, const Cancellable& c) {
        reaped = false;
        auto linked = cx.prepare("SELECT id FROM MessageLocationTable WHERE message_id = ?");
        linked->bind_rowid(0, message_id);
        // A result that isn't finished has a row, so the message gained a location after it was
        // picked and must stay.
        if (!linked->exec(c)->get_finished()) {
          HLOG_DEBUG("[%s] Not reaping message #%s: found linked in MessageLocationTable", name.c_str(),
                     decimal(message_id).c_str());
          return TransactionOutcome::ROLLBACK;
        }
        std::vector<std::string> files;
        // The paths are built from the attachment rows, so they must be read before those rows are
        // deleted.
        auto attachments = cx.prepare("SELECT id, filename FROM MessageAttachmentTable WHERE message_id = ?");
        attachments->bind_rowid(0, message_id);
        for (auto r = attachments->exec(c); !r->get_finished(); r->next(c)) {
          const char* filename = r->string_at(1);
          auto file =
              Attachment::generate_file(data_dir, message_id, r->rowid_at(0),
                                        filename ? std::optional<std::string>(filename) : std::nullopt);
          // Relative to the account folder, as every stored path is.
          files.push_back(data_dir->get_relative_path(file));
        }
        // The message row goes last, after the rows that refer to it by id.
        for (const char* sql : {"DELETE FROM MessageSearchTable WHERE docid = ?",
                                "DELETE FROM MessageAttachmentTable WHERE message_id = ?",
                                "DELETE FROM MessageTable WHERE id = ?"}) {
          auto stmt = cx.prepare(sql);
          stmt->bind_rowid(0, message_id);
          stmt->exec(c);
        }
        auto record = cx.prepare("INSERT INTO DeleteAttachmentFileTable (filename) VALUES (?)");
        for (const auto& file : files) {
          // One prepared statement serves all files; it has to be reset before it can be bound and
          // run again.
          record->reset(Db::ResetScope::CLEAR_BINDINGS);
          record->bind_string(0, file);
          record->exec(c);
        }
        // Counted in the same transaction as the deletes, so the number that leads to a vacuum
        // matches what was committed.
        cx.exec(
            "UPDATE GarbageCollectionTable SET reaped_messages_since_last_vacuum = "
            "reaped_messages_since_last_vacuum + 1 WHERE id = 0",
            c);
        reaped = true;
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (reaped) committed("message");
  co_return reaped;
}

// Turns a stored path into the file to remove, or an empty pointer if it must not be removed. The
// first check looks at the path relative to the attachments folder, the second at where its parent
// directory really leads once links are resolved.
Glib::RefPtr<Gio::File> GC::file_to_delete(const std::string& listed) const {
  if (listed.empty()) return {};
  auto file = g_path_is_absolute(listed.c_str()) ? Gio::File::create_for_path(listed)
                                                 : data_dir_->resolve_relative_path(listed);
  if (!Attachment::is_inside_attachments_dir(data_dir_, file)) return {};
  // A symbolic link on the way would lead the deletion out of the folder; the file itself may be a
  // link, which deleting removes without following.
  std::error_code ec;
  // The weak form resolves the part that exists and accepts a missing tail, so a directory that is
  // already gone is not an error.
  auto root = std::filesystem::weakly_canonical(Attachment::get_attachments_dir(data_dir_)->get_path(), ec);
  if (ec) return {};
  auto parent = std::filesystem::weakly_canonical(file->get_parent()->get_path(), ec);
  if (ec) return {};
  // With root /a/attachments, the parent /a/attachments/5/7 gives "5/7" and passes, while /a/other
  // gives "../other" and is refused. The root itself gives "." and passes. An empty result means
  // that no relative path exists.
  auto rel = parent.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return {};
  // Built from the resolved parent, so the deletion gets the path that was checked, not the one
  // that was stored.
  return Gio::File::create_for_path((parent / file->get_basename()).string());
}

// Handles up to limit listed files and returns the number of rows taken off the list, which can
// exceed the number of files deleted. Zero tells the loop in internal_reap_async that nothing is
// left.
Halcyra::Task<int> GC::reap_attachment_files_async(int limit, Cancellable cancellable) {
  if (limit <= 0) co_return 0;
  auto self = shared_from_this();
  const std::string name = to_string();
  int done = 0;
  co_await db_->exec_transaction_async(
      TransactionType::IMMEDIATE,
      [&](Connection& cx, const Cancellable& c) {
        done = 0;
        auto select = cx.prepare("SELECT id, filename FROM DeleteAttachmentFileTable LIMIT ?");
        select->bind_int(0, limit);
        std::vector<int64_t> ids;
        for (auto r = select->exec(c); !r->get_finished(); r->next(c)) {
          std::string listed = r->nonnull_string_at(1);
          // Noted before the file is checked or removed, so its row goes even when the path is
          // refused or the removal fails. Rows left behind would come back in the next batch and
          // keep the caller's loop from ending.
          ids.push_back(r->rowid_at(0));
          auto file = file_to_delete(listed);
          if (!file) {
            HLOG_WARNING("[%s] Not deleting reaped attachment file \"%s\": outside the attachments folder",
                         name.c_str(), listed.c_str());
            continue;
          }
          try {
            file->remove(c);
          } catch (const Glib::Error& error) {
            if (Halcyra::is_cancelled(error)) throw;
            HLOG_DEBUG("[%s] Unable to delete reaped attachment file \"%s\": %s", name.c_str(),
                       file->get_path().c_str(), error.what().c_str());
          }
        }
        if (ids.empty()) return TransactionOutcome::ROLLBACK;
        std::string list;
        // Ids 3, 7 and 9 give "3,7,9". They are integers formatted here, so the text needs no
        // quoting.
        for (int64_t id : ids) list += (list.empty() ? "" : ",") + decimal(id);
        // Rows go after the files. If the process stops in between, the next run finds the files
        // missing, logs that and drops the rows.
        cx.exec("DELETE FROM DeleteAttachmentFileTable WHERE id IN (" + list + ")", c);
        done = int(ids.size());
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (done > 0) committed("files");
  co_return done;
}

// Works from the bottom up: each call clears out the directories below dir and reports through
// empty whether anything remains, and the caller then removes dir itself. The return value counts
// the whole subtree, so an empty directory holding one empty directory adds 2 in one pass. The
// reference empty must outlive the task.
Halcyra::Task<int> GC::delete_empty_attachment_directories_async(Glib::RefPtr<Gio::File> dir, int depth,
                                                                 bool& empty, Cancellable cancellable) {
  auto self = shared_from_this();
  const bool top = !dir;
  if (top) dir = Attachment::get_attachments_dir(data_dir_);
  // Assumed until an entry that stays proves otherwise.
  empty = true;
  int deleted = 0;
  Glib::RefPtr<Gio::FileEnumerator> enumerator;
  try {
    auto res = co_await Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) {
          dir->enumerate_children_async(slot, cancellable,
                                        G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                        Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, priority_);
        },
        priority_);
    enumerator = dir->enumerate_children_finish(res);
  } catch (const Gio::Error& error) {
    // No attachments folder yet: nothing to delete.
    if (top && error.code() == Gio::Error::NOT_FOUND) co_return 0;
    throw;
  }
  // Entries arrive in chunks; an empty chunk marks the end of the listing.
  for (;;) {
    auto res = co_await Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) {
          enumerator->next_files_async(slot, cancellable, ENUMERATE_CHUNK, priority_);
        },
        priority_);
    auto infos = enumerator->next_files_finish(res);
    std::vector<Glib::RefPtr<Gio::FileInfo>> list(infos.begin(), infos.end());
    if (list.empty()) break;
    for (const auto& info : list) {
      // Links are not followed, so a link to a directory has its own type, counts as content and
      // is not entered. Depth starts at 0 for the attachments folder; in a directory at depth 8
      // any entry counts as content, which bounds the recursion.
      if (info->get_file_type() != Gio::FILE_TYPE_DIRECTORY || depth >= MAX_DIRECTORY_DEPTH) {
        empty = false;
        continue;
      }
      auto child = dir->get_child(info->get_name());
      bool child_empty = true;
      deleted +=
          co_await delete_empty_attachment_directories_async(child, depth + 1, child_empty, cancellable);
      // Something below stays, so this directory can't be empty either.
      if (!child_empty) {
        empty = false;
        continue;
      }
      // Deleting a directory that has content fails in GIO, so a file saved there since the
      // listing is kept. The failure marks this directory as not empty, which stops the caller
      // from trying to remove it.
      try {
        auto removed = co_await Halcyra::gio(
            [&](const Gio::SlotAsyncReady& slot) { child->remove_async(slot, cancellable, priority_); },
            priority_);
        if (!child->remove_finish(removed)) {
          HLOG_MESSAGE("[%s] Unable to delete empty attachment directory \"%s\": %s", to_string().c_str(),
                       child->get_path().c_str(), "delete indicates not empty");
          empty = false;
        } else {
          deleted++;
        }
      } catch (const Glib::Error& error) {
        if (Halcyra::is_cancelled(error)) throw;
        HLOG_MESSAGE("[%s] Unable to delete empty attachment directory \"%s\": %s", to_string().c_str(),
                     child->get_path().c_str(), error.what().c_str());
        empty = false;
      }
    }
  }
  try {
    // The listing is already complete, so a failed close changes nothing in the result; only
    // cancellation is passed on.
    enumerator->close(cancellable);
  } catch (const Glib::Error& error) {
    if (Halcyra::is_cancelled(error)) throw;
  }
  co_return deleted;
}

}  // namespace Mirel::ImapDB
