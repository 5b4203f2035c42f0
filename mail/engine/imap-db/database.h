#pragma once
// The database of one account's local store, the file "mirel.db" in the account's folder: a
// versioned database of the store's schema whose every connection gets the same set-up (busy
// time-out, foreign keys, recursive triggers, synchronous mode, the "unicodesn" tokenizer), whose
// upgrades run the code steps of their versions, report progress of an upgrade and of a vacuum on two
// monitors, and whose open ends with the garbage collector's recommendation.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/task.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/db/versioned-database.h"

namespace Mirel::ImapDB {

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
};

}  // namespace Mirel::ImapDB
