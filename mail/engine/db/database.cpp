#include "mail/engine/db/database.h"

#include <glib.h>
#include <giomm/error.h>
#include <sqlite3.h>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <optional>
#include <span>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/detail/worker-pool.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"

namespace Mirel::Db {

namespace {
// How long a worker that ran out of transactions waits for the next before it sleeps.
constexpr int64_t WORKER_SPIN_USEC = 100;
// The caller of a lone transaction expected to take at most SPIN_JOB_USEC waits for it on its own
// thread, at most MAX_SPIN_USEC, rather than sleep in the main loop and be woken by the worker.
constexpr int64_t SPIN_JOB_USEC = 200;
constexpr int64_t MAX_SPIN_USEC = 300;
// A lone writing transaction expected to take at most this long runs on its caller's thread: a stall
// of the main loop too short to see, where the two hops to a worker and back cost more than it does.
constexpr int64_t INLINE_JOB_USEC = 1000;

// Tested by the path SQLite opens, as a file query would answer (false once cancelled): the query
// itself would first load GIO's extension modules, over a millisecond of a process that only opens
// its store.
bool exists(const std::string& path, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (cancellable && cancellable->is_cancelled()) return false;
  return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// Where a job's completion stands between its worker and its waiter; the one that comes second
// schedules the waiter's resumption.
enum JobState : int { PENDING, DONE, PARKED };
}  // namespace

// One asynchronous transaction on its way from the main loop to a worker and back. The worker writes
// the outcome and error before it marks the job done; the waiter reads them after.
struct Database::Job {
  TransactionType type;
  TransactionMethod method;
  Glib::RefPtr<Gio::Cancellable> cancellable;
  TransactionOutcome outcome = TransactionOutcome::ROLLBACK;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  GMainContext* context = nullptr;  // referenced; handed to the worker with the job
  std::atomic<int> state{PENDING};
  // Begun on the caller's thread, whose commit met readers: the worker commits it on this connection,
  // waiting for them as long as its busy time-out allows, and lets go of the writer turn after.
  std::shared_ptr<Connection> held;
  std::optional<Halcyra::Sqlite::WriterQueue::Turn> turn;
  // A caller's thread without a connection of its own, for which the worker opens one after the job.
  std::optional<std::thread::id> connect_for;

  void execute(Connection& connection) {
    if (cancellable && cancellable->is_cancelled()) {
      error = std::make_exception_ptr(Gio::Error(Gio::Error::CANCELLED, "Async transaction cancelled"));
      return;
    }
    try {
      outcome = connection.exec_transaction(type, method, cancellable);
    } catch (const Glib::Error& e) {
      if (!Halcyra::is_cancelled(e))
        HLOG_DEBUG("AsyncJob: transaction completed with error: %s", e.what().c_str());
      error = std::current_exception();
    } catch (...) {
      error = std::current_exception();
    }
  }
};

class Database::JobAwaiter {
 public:
  JobAwaiter(Database& database, std::shared_ptr<Job> job) : database_(database), job_(std::move(job)) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiter) {
    job_->waiter = waiter;
    job_->context = Halcyra::capture_context();
    bool alone;
    {
      std::lock_guard lock(database_.job_lock_);
      alone = ++database_.outstanding_jobs_ == 1;
    }
    const int64_t expected = database_.recent_job_usec_.load(std::memory_order_relaxed);
    const Here here = alone && expected > 0 && expected <= database_.inline_job_usec_
                          ? database_.run_job_here(job_)
                          : Here::NOT_BEGUN;
    if (here == Here::FINISHED) {
      g_main_context_unref(std::exchange(job_->context, nullptr));
      // Still resumed from an idle, never from inside this call.
      Halcyra::resume_later(waiter, G_PRIORITY_DEFAULT_IDLE);
      return;
    }
    // A job whose commit went on to a worker belongs to that worker from the push on: only its state
    // may be looked at here, as the worker may already have finished it.
    if (here == Here::NOT_BEGUN) {
      // Only writers run on the caller's thread: a caller that only reads (a search run as a process
      // of its own, say) never opens a connection for it, and a read-only file takes no writes.
      if (database_.inline_job_usec_ > 0 && job_->type != TransactionType::DEFERRED &&
          !has_flag(database_.get_flags(), DatabaseFlags::READ_ONLY) && !database_.has_own_connection())
        job_->connect_for = std::this_thread::get_id();
      try {
        database_.pool_->push(new std::shared_ptr<Job>(job_));
      } catch (...) {
        database_.job_finished(0);
        g_main_context_unref(std::exchange(job_->context, nullptr));
        throw;
      }
      if (alone && expected <= SPIN_JOB_USEC)
        Detail::spin_until(g_get_monotonic_time() + std::min(2 * expected + 30, MAX_SPIN_USEC),
                           [this] { return job_->state.load(std::memory_order_acquire) != PENDING; });
    }
    int state = PENDING;
    // Done already: resumed from an idle all the same, never from inside this call.
    if (!job_->state.compare_exchange_strong(state, PARKED, std::memory_order_acq_rel))
      Halcyra::resume_later(waiter, G_PRIORITY_DEFAULT_IDLE);
  }

  TransactionOutcome await_resume() const {
    if (job_->error) std::rethrow_exception(job_->error);
    return job_->outcome;
  }

 private:
  Database& database_;
  std::shared_ptr<Job> job_;
};

int Database::worker_count() {
  // Half the processors, so the program's main loop and the rest of the desktop keep theirs; never
  // fewer than four, and no more than eight, past which a folder's parts grow too small to pay.
  static const int count = std::clamp(int(g_get_num_processors()) / 2, 4, 8);
  return count;
}

Database::Database(Glib::RefPtr<Gio::File> db_file)
    : db_file_(std::move(db_file)), path_(db_file_->get_path()), inline_job_usec_(INLINE_JOB_USEC) {}

std::shared_ptr<Database> Database::create(Glib::RefPtr<Gio::File> db_file) {
  return std::shared_ptr<Database>(new Database(std::move(db_file)));
}

Database::~Database() {
  pool_.reset();
  master_.reset();
}

DatabaseFlags Database::get_flags() const {
  std::lock_guard lock(open_lock_);
  return flags_;
}

bool Database::get_is_open() const {
  std::lock_guard lock(open_lock_);
  return is_open_;
}

int Database::sqlite_open_flags(DatabaseFlags flags) const {
  int open_flags = has_flag(flags, DatabaseFlags::READ_ONLY) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (has_flag(flags, DatabaseFlags::CREATE_FILE)) open_flags |= SQLITE_OPEN_CREATE;
  return open_flags;
}

void Database::open(DatabaseFlags flags, ConnectionPreparer preparer,
                    const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  open_database(flags, std::move(preparer), cancellable, true);
}

void Database::open_database(DatabaseFlags flags, ConnectionPreparer preparer,
                             const Glib::RefPtr<Gio::Cancellable>& cancellable, bool check_corruption) {
  {
    std::lock_guard lock(open_lock_);
    if (is_open_) return;
    flags_ = flags;
    preparer_ = std::move(preparer);
  }

  if (has_flag(flags, DatabaseFlags::CREATE_DIRECTORY)) {
    auto parent = db_file_->get_parent();
    if (parent && !exists(parent->get_path(), cancellable)) parent->make_directory_with_parents(cancellable);
  }

  if (!threadsafe()) {
    HLOG_WARNING("SQLite not thread-safe: asynchronous queries will not be available");
  } else if (!pool_) {
    // Its threads start as transactions need them and serve this database alone.
    pool_ = std::make_unique<Detail::WorkerPool>(worker_count(), &Database::run_job, this, WORKER_SPIN_USEC);
  }

  if (check_corruption && has_flag(flags, DatabaseFlags::CHECK_CORRUPTION)) check_for_corruption(cancellable);

  std::lock_guard lock(open_lock_);
  is_open_ = true;
  ++generation_;
}

void Database::check_for_corruption(const Glib::RefPtr<Gio::Cancellable>& cancellable, Connection* on) {
  DatabaseFlags flags = get_flags();
  if (exists(path_, cancellable)) {
    if (has_flag(flags, DatabaseFlags::READ_ONLY)) return;
    std::shared_ptr<Connection> own;
    Connection* connection = on;
    if (!connection) {
      // Directly, without the preparer, and never creating the file.
      own = Connection::create(*this, SQLITE_OPEN_READWRITE);
      own->keep_log_at_close();
      connection = own.get();
    }
    static const char* const checks[] = {
        "DROP TABLE IF EXISTS CorruptionCheckTable",
        "CREATE TABLE CorruptionCheckTable (text_col TEXT)",
        "INSERT INTO CorruptionCheckTable (text_col) VALUES ('xyzzy')",
        "SELECT * FROM CorruptionCheckTable",
        "DROP TABLE CorruptionCheckTable",
    };
    // The scratch table's life is one transaction rolled back: SQLite still reads the schema, the file's
    // header and its free pages to place it, which is where damage shows, but nothing reaches the disk.
    // An open that writes would sync the log at every start and change the file of every reader (a
    // search run as a process of its own, say).
    try {
      // The caller's connection gets its settings back afterwards.
      const int busy_timeout = connection->get_busy_timeout_msec();
      const SynchronousMode synchronous = on ? connection->get_synchronous() : SynchronousMode::FULL;
      const int autocheckpoint = on ? connection->get_pragma_int("wal_autocheckpoint") : 0;
      connection->set_busy_timeout_msec(check_busy_timeout_msec_);
      // Neither a commit nor the close checkpoints the write-ahead log (what a killed run left in it,
      // say): that waits for the disk while the window waits for this open; the store's own
      // connections checkpoint it as they write.
      connection->set_synchronous(SynchronousMode::NORMAL);
      connection->exec("PRAGMA wal_autocheckpoint=0");
      // Committed, and only when a check that was cut short left the table: otherwise it writes nothing.
      connection->exec(checks[0]);
      connection->exec("BEGIN IMMEDIATE");
      // A caller's connection that fails here is closed by its caller, which ends the transaction.
      for (const char* sql : std::span(checks).subspan(1)) connection->exec(sql);
      connection->exec("ROLLBACK");
      if (on) {
        connection->set_pragma_int("wal_autocheckpoint", autocheckpoint);
        connection->set_synchronous(synchronous);
        connection->set_busy_timeout_msec(busy_timeout);
      }
    } catch (const Glib::Error& error) {
      // A file that another connection holds locked is busy, not damaged: reporting it as corrupt
      // would invite a caller to rebuild it and lose what it holds.
      if (!is_database_error(error, DatabaseError::CORRUPT)) throw;
      raise_database_error(DatabaseError::CORRUPT,
                           Halcyra::format("Possible integrity problem discovered in %s: %s", path_.c_str(),
                                           error.what().c_str()));
    }
  } else if (!has_flag(flags, DatabaseFlags::CREATE_FILE)) {
    raise_database_error(
        DatabaseError::CORRUPT,
        Halcyra::format("Database file %s not found and no CREATE_FILE flag", path_.c_str()));
  }
}

void Database::mark_closed() {
  master_.reset();
  {
    std::lock_guard lock(open_lock_);
    is_open_ = false;
    ++generation_;
  }
  // A worker using its connection right now keeps it until its transaction ends.
  std::map<std::thread::id, WorkerConnection> idle;
  WorkerConnection spare;
  {
    std::lock_guard lock(worker_lock_);
    idle.swap(worker_connections_);
    std::swap(spare, spare_);
  }
}

void Database::keep_for_first_use(std::shared_ptr<Connection> connection) {
  // Its first user closes it as it does any other: checkpointing the log when it is the last.
  connection->keep_log_at_close(false);
  uint64_t generation;
  {
    std::lock_guard lock(open_lock_);
    if (!is_open_) return;
    generation = generation_;
  }
  std::lock_guard lock(worker_lock_);
  spare_ = {std::move(connection), generation};
}

std::shared_ptr<Connection> Database::take_spare(uint64_t generation) {
  std::lock_guard lock(worker_lock_);
  if (!spare_.connection || spare_.generation != generation) return nullptr;
  return std::exchange(spare_, {}).connection;
}

void Database::close(const Glib::RefPtr<Gio::Cancellable>&) {
  if (!get_is_open()) return;
  mark_closed();
}

std::shared_ptr<Connection> Database::open_connection(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  DatabaseFlags flags;
  ConnectionPreparer preparer;
  {
    std::lock_guard lock(open_lock_);
    if (!is_open_)
      raise_database_error(DatabaseError::NOT_OPEN, Halcyra::format("Database %s not open", path_.c_str()));
    flags = flags_;
    preparer = preparer_;
  }
  auto connection = Connection::create(*this, sqlite_open_flags(flags), cancellable);
  if (preparer) preparer(*connection, false);
  return connection;
}

std::shared_ptr<Connection> Database::get_master_connection() {
  if (!master_) {
    DatabaseFlags flags;
    ConnectionPreparer preparer;
    {
      std::lock_guard lock(open_lock_);
      if (!is_open_)
        raise_database_error(DatabaseError::NOT_OPEN, Halcyra::format("Database %s not open", path_.c_str()));
      flags = flags_;
      preparer = preparer_;
    }
    auto connection = Connection::create(*this, sqlite_open_flags(flags));
    if (preparer) preparer(*connection, true);
    master_ = std::move(connection);
  }
  return master_;
}

void Database::exec(const std::string& sql, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  get_master_connection()->exec(sql, cancellable);
}

void Database::exec_file(const Glib::RefPtr<Gio::File>& file,
                         const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  get_master_connection()->exec_file(file, cancellable);
}

std::shared_ptr<Statement> Database::prepare(const std::string& sql) {
  return get_master_connection()->prepare(sql);
}

std::shared_ptr<Result> Database::query(const std::string& sql,
                                        const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  return get_master_connection()->query(sql, cancellable);
}

TransactionOutcome Database::exec_transaction(TransactionType type, const TransactionMethod& method,
                                              const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  return get_master_connection()->exec_transaction(type, method, cancellable);
}

Halcyra::Task<TransactionOutcome> Database::exec_method_async(TransactionType type, TransactionMethod method,
                                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Holds the database until the transaction completes.
  auto self = shared_from_this();
  if (!get_is_open()) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
    raise_database_error(DatabaseError::NOT_OPEN, Halcyra::format("Database %s not open", path_.c_str()));
  }
  if (!pool_) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
    raise_database_error(DatabaseError::GENERAL, "SQLite thread safety disabled, async operations unallowed");
  }
  auto job = std::make_shared<Job>();
  job->type = type;
  job->method = std::move(method);
  // Without one the method gets none, as on the master connection.
  job->cancellable = std::move(cancellable);
  co_return co_await JobAwaiter(*this, std::move(job));
}

std::shared_ptr<Connection> Database::worker_connection() {
  return connection_for(std::this_thread::get_id());
}

std::shared_ptr<Connection> Database::current_connection_of(std::thread::id thread, uint64_t& generation) {
  {
    std::lock_guard lock(open_lock_);
    generation = generation_;
  }
  std::lock_guard lock(worker_lock_);
  auto it = worker_connections_.find(thread);
  return it != worker_connections_.end() && it->second.generation == generation ? it->second.connection
                                                                                : nullptr;
}

std::shared_ptr<Connection> Database::connection_for(std::thread::id thread) {
  uint64_t generation;
  if (auto connection = current_connection_of(thread, generation)) return connection;
  // The open's own connection, its schema read already, serves the first; the others are opened here,
  // which raises NOT_OPEN once the database is closed, and prepared by the caller's preparer, once.
  auto connection = take_spare(generation);
  if (!connection) connection = open_connection();
  std::lock_guard open(open_lock_);
  // Opened across a close: used for this transaction only.
  if (generation_ != generation) return connection;
  std::lock_guard lock(worker_lock_);
  WorkerConnection& slot = worker_connections_[thread];
  // Another thread opened this one's meanwhile: that one stays.
  if (!slot.connection || slot.generation != generation) slot = {connection, generation};
  return slot.connection;
}

bool Database::has_own_connection() {
  uint64_t generation;
  return current_connection_of(std::this_thread::get_id(), generation) != nullptr;
}

int Database::get_worker_threads_started() const { return pool_ ? pool_->thread_count() : 0; }

// Also the caller's thread's connection, when a worker finished a transaction begun there.
void Database::drop_worker_connection(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(worker_lock_);
  for (auto it = worker_connections_.begin(); it != worker_connections_.end(); ++it)
    if (it->second.connection == connection) {
      worker_connections_.erase(it);
      return;
    }
}

void Database::job_finished(int64_t took_usec) {
  if (took_usec > 0) {
    const int64_t recent = recent_job_usec_.load(std::memory_order_relaxed);
    recent_job_usec_.store((3 * recent + took_usec) / 4, std::memory_order_relaxed);
  }
  std::lock_guard lock(job_lock_);
  --outstanding_jobs_;
}

Database::Here Database::run_job_here(const std::shared_ptr<Job>& job) {
  // A deferred transaction takes its locks inside the method, where a busy file would stall this
  // thread; another writer of this process holding the file or queued for it would too.
  if (job->type == TransactionType::DEFERRED || (job->cancellable && job->cancellable->is_cancelled()))
    return Here::NOT_BEGUN;
  // Opening a connection looks the file and its log up in their folder and truncates the log's
  // index, each of which a busy disk can hold for a tenth of a second: this thread's is opened by
  // the worker that runs this job.
  if (!has_own_connection()) return Here::NOT_BEGUN;
  job->turn.emplace(writer_queue_, std::try_to_lock);
  if (!job->turn->holds()) {
    job->turn.reset();
    return Here::NOT_BEGUN;
  }
  std::shared_ptr<Connection> connection;
  try {
    connection = worker_connection();
  } catch (const Glib::Error&) {
    job->turn.reset();
    return Here::NOT_BEGUN;  // a worker tries again and reports it
  }
  const int64_t start = g_get_monotonic_time();
  // The file's lock is only tried here: another process writing sends the job to a worker, which
  // waits out the busy time-out off this thread. Once the transaction holds the lock, its method
  // waits as on a worker (only a cache spill needs more); its commit, which needs every reader gone,
  // only tries again.
  const int timeout = connection->get_busy_timeout_msec();
  try {
    connection->set_busy_timeout_msec(0);
    connection->begin_transaction(job->type, job->cancellable);
    connection->set_busy_timeout_msec(timeout);
  } catch (const Glib::Error&) {
    try {
      connection->set_busy_timeout_msec(timeout);
    } catch (const Glib::Error&) {
      drop_worker_connection(connection);
    }
    job->turn.reset();
    return Here::NOT_BEGUN;
  }
  try {
    job->outcome = job->method(*connection, job->cancellable);
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e))
      HLOG_DEBUG("Connection.exec_transaction: transaction threw error: %s", e.what().c_str());
    job->error = std::current_exception();
  } catch (...) {
    job->error = std::current_exception();
  }
  try {
    if (job->error) {
      connection->roll_back_transaction();
    } else {
      connection->set_busy_timeout_msec(0);
      const bool ended = connection->end_transaction(job->outcome, true);
      connection->set_busy_timeout_msec(timeout);
      if (!ended) {
        job->held = connection;
        HLOG_DEBUG("AsyncJob: commit waits for readers on a worker");
        try {
          pool_->push(new std::shared_ptr<Job>(job));
          return Here::COMMITTING_ON_WORKER;
        } catch (const Glib::Error&) {
          job->held.reset();
          // No worker to wait on: wait here rather than lose the method's work.
          connection->end_transaction(job->outcome);
        }
      }
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("AsyncJob: transaction completed with error: %s", e.what().c_str());
    job->error = std::current_exception();
  }
  job->turn.reset();
  if (job->error) drop_worker_connection(connection);
  job->state.store(DONE, std::memory_order_release);
  job_finished(g_get_monotonic_time() - start);
  return Here::FINISHED;
}

void Database::run_job(void* data, void* user_data) {
  std::unique_ptr<std::shared_ptr<Job>> queued(static_cast<std::shared_ptr<Job>*>(data));
  std::shared_ptr<Job> job = std::move(*queued);
  auto* database = static_cast<Database*>(user_data);
  const int64_t start = g_get_monotonic_time();
  const bool held = job->held != nullptr;

  std::shared_ptr<Connection> connection;
  if (job->held) {
    connection = std::move(job->held);
    try {
      connection->end_transaction(job->outcome);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("AsyncJob: transaction completed with error: %s", e.what().c_str());
      job->error = std::current_exception();
    }
    job->turn.reset();
  } else {
    try {
      connection = database->worker_connection();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Warning: unable to open database connection to %s, cancelling AsyncJob: %s",
                 database->path_.c_str(), error.what().c_str());
      job->error = std::current_exception();
    } catch (...) {
      job->error = std::current_exception();
    }
    if (connection) job->execute(*connection);
  }
  // A connection whose transaction failed may be what failed; it is closed here, on this worker,
  // before the caller hears of the outcome.
  if (connection && job->error) database->drop_worker_connection(connection);
  connection.reset();
  // A commit that waited for readers tells nothing of how long the transactions themselves take.
  const int64_t took = held ? 0 : g_get_monotonic_time() - start;
  if (job->connect_for) try {
      database->connection_for(*job->connect_for);
    } catch (const Glib::Error&) {
      // The thread's next transaction goes to a worker again, which says why.
    }
  database->job_finished(took);

  // The waiter keeps the job (and what its method captured) alive until it resumes; letting go of
  // it here first means nothing of the caller's is destroyed on this thread. Once the job is marked
  // done, the waiter may resume at any moment: nothing of it is touched after.
  std::coroutine_handle<> waiter = job->waiter;
  GMainContext* context = std::exchange(job->context, nullptr);
  Job* raw = job.get();
  job.reset();
  int state = PENDING;
  if (!raw->state.compare_exchange_strong(state, DONE, std::memory_order_acq_rel))
    Halcyra::resume_later(waiter, G_PRIORITY_DEFAULT_IDLE, context);
  g_main_context_unref(context);
}

}  // namespace Mirel::Db
