#pragma once
// The database of one account's local store, the file "mirel.db" in the account's folder: a
// versioned database of the store's schema whose every connection gets the same set-up (busy
// time-out, foreign keys, recursive triggers, synchronous mode, the "unicodesn" tokenizer), whose
// upgrades run the code steps of their versions, report progress of an upgrade and of a vacuum on two
// monitors, and whose open ends with the garbage collector's recommendation. Rows of the full-text
// index are staged here and written in a few large transactions of their own (a write of the index
// flushes its pending terms at every commit, which a transaction per chunk of stored emails made
// costly): every 2 s or 2,000 rows (while mail is stored chunk after chunk, once that pauses), before
// a search, and at the close. A crash loses what is staged;
// the store's index population job writes those rows again at the next open.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/task.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/db/versioned-database.h"

namespace Mirel::Nonblocking {
class Mutex;
}

namespace Mirel::ImapDB {

// One message's row of "MessageSearchTable", its texts taken when the message was stored.
struct SearchIndexRow {
  // The table's columns, in its order.
  enum Column : unsigned { BODY, ATTACHMENT, SUBJECT, FROM_FIELD, RECEIVERS, CC, BCC, COLUMN_COUNT };
  static constexpr unsigned ALL_COLUMNS = (1u << COLUMN_COUNT) - 1;

  int64_t docid = 0;
  std::array<std::optional<std::string>, COLUMN_COUNT> columns;
  // The columns written over a row the table holds already (bits by Column); a row it lacks is written
  // whole.
  unsigned update_columns = ALL_COLUMNS;

  // A later row of the same message laid over this one.
  void merge(SearchIndexRow later);
  // What the row takes in memory, about.
  size_t bytes() const;
};

// What the garbage collector advises after an open; a set of these bits.
enum class GCRecommendedOperation : unsigned { NONE = 0, REAP = 1, VACUUM = 2 };
constexpr GCRecommendedOperation operator|(GCRecommendedOperation a, GCRecommendedOperation b) {
  return static_cast<GCRecommendedOperation>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_operation(GCRecommendedOperation set, GCRecommendedOperation op) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(op)) != 0;
}

class Database : public Db::VersionedDatabase {
 public:
  // The garbage collector as the open uses it; a database made by create() gets the store's own
  // collector, one made otherwise collects nothing until given one.
  class Collector {
   public:
    virtual ~Collector() = default;
    virtual Halcyra::Task<GCRecommendedOperation> should_run_async(
        Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
    virtual Halcyra::Task<void> vacuum_async(Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
    virtual Halcyra::Task<void> reap_async(Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  };
  // Makes the collector of one open for the database, working at the given main-loop priority.
  using CollectorFactory = std::function<std::shared_ptr<Collector>(std::shared_ptr<Database>, int priority)>;

  // A closed database of "mirel.db" in `db_dir`; no object when a monitor is missing.
  static std::shared_ptr<Database> create(Glib::RefPtr<Gio::File> db_dir, Glib::RefPtr<Gio::File> schema_dir,
                                          std::shared_ptr<ProgressMonitor> upgrade_monitor,
                                          std::shared_ptr<ProgressMonitor> vacuum_monitor,
                                          std::string account_owner_email);

  // The database file of an account folder, without opening anything.
  static Glib::RefPtr<Gio::File> get_db_file(const Glib::RefPtr<Gio::File>& db_dir);
  using Db::Database::get_db_file;

  // Opens and upgrades on a thread of its own while the main loop runs on, then asks the collector:
  // a recommended vacuum runs before the open completes, a reap goes on in the background. Errors of
  // the open, of a code step that creates a table, of the recommendation or of the vacuum fail it.
  Halcyra::Task<void> open_async(Db::DatabaseFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Every connection gets the store's set-up before `preparer`, whichever way the file is opened.
  void open(Db::DatabaseFlags flags, Db::ConnectionPreparer preparer = {},
            const Glib::RefPtr<Gio::Cancellable>& cancellable = {}) override;
  // Cancels garbage collection still running, then closes.
  void close(const Glib::RefPtr<Gio::Cancellable>& cancellable = {}) override;
  // Cancels the collector's work; later work gets a fresh cancellable.
  void cancel_gc();

  void set_collector_factory(CollectorFactory factory) { collector_factory_ = std::move(factory); }
  // Completes once no reap started by an open is running any more (for tests and tools).
  Halcyra::Task<void> wait_for_background_gc();

  const std::string& get_account_owner_email() const { return account_owner_email_; }
  // Whether the file held no schema when the last upgrade started.
  bool get_new_db() const { return new_db_; }

  // The set-up every connection of the file gets, in this order: busy time-out 60 s, foreign keys,
  // recursive triggers, synchronous "normal", and the "unicodesn" tokenizer.
  static void on_prepare_database_connection(Db::Connection& connection);

  // Stages index rows to be written later (main loop only); a message's later row is laid over its
  // earlier one.
  void stage_search_rows(std::vector<SearchIndexRow> rows);
  // Writes every row staged; completes once the rows staged before the call are in the index (or
  // failed to be written, which is logged: the next open's population job writes them). Rows of
  // messages no longer stored are dropped. The rows go in one transaction while no other writer of
  // the store waits; one that comes meanwhile gets the store after the row under way, and the rest
  // follow in the next transaction, so a long index write never holds up the storing of mail.
  Halcyra::Task<void> flush_search_index_async();
  size_t get_staged_search_row_count() const { return staged_search_rows_.size(); }
  // When the staged rows are written without being asked: once `rows` are staged, or `msec` (at the
  // time scale) after the first of them. While mail is being stored (rows were staged less than the
  // quiet time, at the time scale, before), neither: the rows wait until storing pauses for that long,
  // or until they take `bytes` of memory. The index's writes and the storing of mail share the store's
  // one writer, and each time the index gives way it commits, which costs it more than a row; so mail
  // stored chunk after chunk goes first, and the index is written in a few large transactions after.
  size_t get_search_flush_rows() const { return search_flush_rows_; }
  unsigned get_search_flush_msec() const { return search_flush_msec_; }
  void set_search_flush_limits(size_t rows, unsigned msec) {
    search_flush_rows_ = rows;
    search_flush_msec_ = msec;
  }
  unsigned get_search_quiet_msec() const { return search_quiet_msec_; }
  void set_search_quiet_msec(unsigned msec) { search_quiet_msec_ = msec; }
  void set_search_flush_bytes(size_t bytes) { search_flush_bytes_ = bytes; }
  // Writes staged rows on `cx`, in rising row order (the order in which the index writes fewest
  // segments).
  static void write_search_rows(Db::Connection& cx, const std::vector<SearchIndexRow>& rows,
                                const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // The same from row `from` on, stopping early once a row is written and `stop()` is true; the
  // index of the first row not written.
  static size_t write_search_rows(Db::Connection& cx, const std::vector<SearchIndexRow>& rows, size_t from,
                                  const std::function<bool()>& stop,
                                  const Glib::RefPtr<Gio::Cancellable>& cancellable);

  // The Snowball stemmer for language names, most preferred first ("pt_BR", "pt", "C", ...):
  // the first name that is exactly one of the known language codes names it; "english" otherwise.
  static std::string find_appropriate_search_stemmer(const std::vector<std::string>& language_names);
  // The same for the user's language names as GLib lists them.
  static std::string find_appropriate_search_stemmer();

 protected:
  Database(Glib::RefPtr<Gio::File> db_dir, Glib::RefPtr<Gio::File> schema_dir,
           std::shared_ptr<ProgressMonitor> upgrade_monitor, std::shared_ptr<ProgressMonitor> vacuum_monitor,
           std::string account_owner_email);

  void starting_upgrade(int version, bool new_db) override;
  void upgrade_in_transaction(int version, Db::Connection& connection,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable) override;
  void post_upgrade(int version) override;
  void completed_upgrade(int version) override;

 private:
  static Halcyra::Task<void> reap_in_background(std::shared_ptr<Database> self,
                                                std::shared_ptr<Collector> collector,
                                                Glib::RefPtr<Gio::Cancellable> cancellable);
  Glib::RefPtr<Gio::Cancellable> get_gc_cancellable();
  // Runs `call` from an idle of the main loop the database was made on, holding the database.
  void post_to_main(std::function<void()> call);
  // The data steps of upgrades (database-data-steps.cpp): each logs its failure and never fails the
  // open.
  void post_upgrade_populate_autocomplete();
  void post_upgrade_encode_folder_names();
  void post_upgrade_populate_internal_date_time_t();
  void post_upgrade_populate_additional_attachments();
  void post_upgrade_expand_page_size();
  void post_upgrade_fix_localized_internaldates();
  void post_upgrade_validate_contacts();
  void post_upgrade_rebuild_attachments();
  static Halcyra::Task<void> flush_search_index_later(std::shared_ptr<Database> self,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable);
  // The timed flush (`background`) leaves the store to mail being stored: it starts, and goes on after
  // giving way, only once storing pauses, unless a flush is asked for meanwhile or the staged rows
  // reach their memory limit.
  Halcyra::Task<void> flush_search_index_async(bool background);
  // Whether rows were staged within the quiet time: mail is being stored, chunk after chunk.
  bool storing_mail() const;
  // Whether the timed flush leaves the store to mail being stored now.
  bool may_wait_for_storing() const;
  Halcyra::Task<void> wait_while_storing_mail();
  std::vector<SearchIndexRow> take_staged_search_rows();
  // Writes what is staged on the master connection, before a close.
  void write_staged_search_rows_now();

  std::shared_ptr<ProgressMonitor> upgrade_monitor_;
  std::shared_ptr<ProgressMonitor> vacuum_monitor_;
  std::string account_owner_email_;
  std::atomic<bool> new_db_{false};
  Halcyra::ContextRef main_context_;
  CollectorFactory collector_factory_;

  std::mutex gc_lock_;
  Glib::RefPtr<Gio::Cancellable> gc_cancellable_;
  // Main loop only.
  int background_gc_running_ = 0;

  // The index rows staged, by message (main loop only); one flush at a time.
  std::map<int64_t, SearchIndexRow> staged_search_rows_;
  std::shared_ptr<Nonblocking::Mutex> search_flush_lock_;
  // Cancels the timed flush armed, if any.
  Glib::RefPtr<Gio::Cancellable> search_flush_timer_;
  // A flush is spawned that has not taken the rows yet.
  bool search_flush_spawned_ = false;
  // When rows were last staged (monotonic µs), and how many flushes are waited for.
  gint64 last_staged_usec_ = 0;
  int search_flush_wanted_ = 0;
  size_t staged_search_bytes_ = 0;
  size_t search_flush_bytes_ = 32 << 20;
  size_t search_flush_rows_ = 2000;
  unsigned search_flush_msec_ = 2000;
  unsigned search_quiet_msec_ = 200;
};

}  // namespace Mirel::ImapDB
