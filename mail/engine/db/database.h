#pragma once
// One SQLite database file: opened under a set of flags, every connection prepared by the caller's
// preparer, one master connection for the main loop, and asynchronous transactions run on the
// database's own worker threads (started as they are needed), their outcome delivered on the main
// loop. Each worker keeps one prepared connection for the transactions it runs while the database
// stays open; a connection whose transaction failed is dropped, and the next one on that worker opens
// afresh. A lone short writer runs on its caller's thread instead, as long as it waits for nobody.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/sqlite/writer-queue.h"
#include "common/task.h"
#include "mail/engine/db/context.h"
#include "mail/engine/db/db.h"

namespace Mirel::Db {

class Connection;
class Result;
class Statement;
namespace Detail {
class WorkerPool;
}

enum class DatabaseFlags : unsigned {
  NONE = 0,
  CREATE_DIRECTORY = 1,
  CREATE_FILE = 2,
  READ_ONLY = 4,
  CHECK_CORRUPTION = 8,
};
constexpr DatabaseFlags operator|(DatabaseFlags a, DatabaseFlags b) {
  return static_cast<DatabaseFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr DatabaseFlags operator&(DatabaseFlags a, DatabaseFlags b) {
  return static_cast<DatabaseFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool has_flag(DatabaseFlags flags, DatabaseFlags flag) { return (flags & flag) == flag; }

// Sets pragmas or registers SQL functions on a new connection; `master` is true for the master
// connection. May throw, which discards the connection. Runs on the thread opening the connection.
using ConnectionPreparer = std::function<void(Connection& connection, bool master)>;

class Database : public Context, public std::enable_shared_from_this<Database> {
 public:
  static std::shared_ptr<Database> create(Glib::RefPtr<Gio::File> db_file);
  // Waits for every queued transaction to finish before the worker threads go.
  ~Database() override;

  Database* get_database() const override { return const_cast<Database*>(this); }

  // Opening an open database does nothing, whatever the flags.
  virtual void open(DatabaseFlags flags, ConnectionPreparer preparer = {},
                    const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // Drops the master connection; connections held elsewhere and queued transactions are left alone
  // (a transaction that reaches its worker after the close fails with NOT_OPEN).
  virtual void close(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

  Glib::RefPtr<Gio::File> get_db_file() const { return db_file_; }
  const std::string& get_path() const { return path_; }
  DatabaseFlags get_flags() const;
  bool get_is_open() const;

  // A new prepared connection, not the master; may be called from a worker thread.
  std::shared_ptr<Connection> open_connection(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // Opened on first use; main loop only.
  std::shared_ptr<Connection> get_master_connection();

  // On the master connection.
  void exec(const std::string& sql, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  void exec_file(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  std::shared_ptr<Statement> prepare(const std::string& sql);
  std::shared_ptr<Result> query(const std::string& sql,
                                const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  TransactionOutcome exec_transaction(TransactionType type, const TransactionMethod& method,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

  // Runs the transaction on a worker thread on that worker's connection and completes on the calling
  // main loop. The method runs on the worker; whatever it captures must live until the task ends.
  // Cancelling skips a transaction not yet started, or rolls back one under way at its next test.
  // The callable becomes a TransactionMethod in here, not inside the caller's co_await expression, where
  // g++ 12 can destroy that temporary twice.
  template <class Method>
  Halcyra::Task<TransactionOutcome> exec_transaction_async(TransactionType type, Method&& method,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return exec_method_async(type, TransactionMethod(std::forward<Method>(method)), std::move(cancellable));
  }

  // The worker threads of each database: the number of parts a long listing or lookup is split into.
  static int worker_count();

  // Every transaction that begins as a writer (IMMEDIATE, EXCLUSIVE) on any connection of this
  // database waits here for its turn before it begins.
  Halcyra::Sqlite::WriterQueue& get_writer_queue() { return writer_queue_; }

  // How long a lone writing transaction may be expected to take and still run on its caller's thread;
  // 0 sends every one to a worker (for tests that are about the workers).
  void set_inline_job_usec(int64_t usec) { inline_job_usec_ = usec; }
  // For tests: the worker threads started so far.
  int get_worker_threads_started() const;

 protected:
  explicit Database(Glib::RefPtr<Gio::File> db_file);

  // The open steps; a versioned database runs the corruption check itself, after its version check.
  void open_database(DatabaseFlags flags, ConnectionPreparer preparer,
                     const Glib::RefPtr<Gio::Cancellable>& cancellable, bool check_corruption);
  // On `connection` when given (its settings are put back afterwards), else on one of its own.
  void check_for_corruption(const Glib::RefPtr<Gio::Cancellable>& cancellable, Connection* connection = nullptr);
  void mark_closed();
  // A prepared connection of this opening that the first worker to need one takes instead of opening
  // its own: the open's, whose schema is read already.
  void keep_for_first_use(std::shared_ptr<Connection> connection);
  // How long the corruption check waits for another connection's lock (none by default: a busy file
  // fails the open at once). A database whose own last transactions may still hold the file just
  // after a close sets its usual busy time-out here.
  void set_check_busy_timeout_msec(int msec) { check_busy_timeout_msec_ = msec; }

 private:
  Halcyra::Task<TransactionOutcome> exec_method_async(TransactionType type, TransactionMethod method,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable);

  struct Job;
  class JobAwaiter;

  static void run_job(void* job, void* database);
  // Runs the job on this thread if it can begin without waiting; a commit that meets readers still
  // holding the file goes on in a worker.
  enum class Here { NOT_BEGUN, FINISHED, COMMITTING_ON_WORKER };
  Here run_job_here(const std::shared_ptr<Job>& job);
  void job_finished(int64_t took_usec);
  // The calling worker's connection, opened on its first transaction since the database opened.
  std::shared_ptr<Connection> worker_connection();
  // `thread`'s connection of this opening, opened on the calling thread when it has none yet.
  std::shared_ptr<Connection> connection_for(std::thread::id thread);
  // `thread`'s connection of this opening, or none; `generation` is the opening it looked in.
  std::shared_ptr<Connection> current_connection_of(std::thread::id thread, uint64_t& generation);
  // Whether the calling thread has a connection of this opening.
  bool has_own_connection();
  // The connection kept for first use, when it belongs to opening `generation`.
  std::shared_ptr<Connection> take_spare(uint64_t generation);
  void drop_worker_connection(const std::shared_ptr<Connection>& connection);
  int sqlite_open_flags(DatabaseFlags flags) const;

  Glib::RefPtr<Gio::File> db_file_;
  std::string path_;

  // Guards what workers read when they open a connection.
  mutable std::recursive_mutex open_lock_;
  bool is_open_ = false;
  // Counts opens and closes, so a worker never reuses a connection of an earlier opening.
  uint64_t generation_ = 0;
  DatabaseFlags flags_ = DatabaseFlags::NONE;
  ConnectionPreparer preparer_;
  int check_busy_timeout_msec_ = 0;

  std::mutex job_lock_;
  int outstanding_jobs_ = 0;
  // How long recent transactions took on their worker, in microseconds (a running average).
  std::atomic<int64_t> recent_job_usec_{0};
  int64_t inline_job_usec_;

  struct WorkerConnection {
    std::shared_ptr<Connection> connection;
    uint64_t generation = 0;
  };
  std::mutex worker_lock_;
  std::map<std::thread::id, WorkerConnection> worker_connections_;
  WorkerConnection spare_;

  Halcyra::Sqlite::WriterQueue writer_queue_;
  std::shared_ptr<Connection> master_;
  std::unique_ptr<Detail::WorkerPool> pool_;
};

}  // namespace Mirel::Db
