#include "mail/engine/imap-db/database.h"

#include <gio/gio.h>
#include <glib.h>
#include <sqlite3.h>

#include <array>
#include <utility>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/imap-db/gc.h"
#include "mail/engine/imap-db/unicodesn-tokenizer.h"
#include "mail/engine/nonblocking/mutex.h"

// The compiled-in upgrade scripts (mail/engine/sql); naming the bundle links it into every program
// that opens a store.
extern "C" GResource* mail_engine_sql_get_resource(void);

namespace Mirel::ImapDB {

namespace {

constexpr int BUSY_TIMEOUT_MSEC = 60 * 1000;
// Garbage collection runs below everything else of the main loop.
constexpr int GC_PRIORITY = 300;

struct StemmerCode {
  const char* code;
  const char* stemmer;
};
constexpr std::array<StemmerCode, 15> STEMMER_CODES{{
    {"da", "danish"},
    {"nl", "dutch"},
    {"en", "english"},
    {"fi", "finnish"},
    {"fr", "french"},
    {"de", "german"},
    {"hu", "hungarian"},
    {"it", "italian"},
    {"no", "norwegian"},
    {"pt", "portuguese"},
    {"ro", "romanian"},
    {"ru", "russian"},
    {"es", "spanish"},
    {"sv", "swedish"},
    {"tr", "turkish"},
}};

}  // namespace

Database::Database(Glib::RefPtr<Gio::File> db_dir, Glib::RefPtr<Gio::File> schema_dir,
                   std::shared_ptr<ProgressMonitor> upgrade_monitor,
                   std::shared_ptr<ProgressMonitor> vacuum_monitor, std::string account_owner_email)
    : Db::VersionedDatabase(get_db_file(db_dir), std::move(schema_dir)),
      upgrade_monitor_(std::move(upgrade_monitor)),
      vacuum_monitor_(std::move(vacuum_monitor)),
      account_owner_email_(std::move(account_owner_email)),
      gc_cancellable_(Gio::Cancellable::create()),
      search_flush_lock_(Nonblocking::Mutex::create()) {
  (void)mail_engine_sql_get_resource();
  // A reopen right after a close can meet the last transaction of the earlier opening (a reap, say).
  set_check_busy_timeout_msec(BUSY_TIMEOUT_MSEC);
}

std::shared_ptr<Database> Database::create(Glib::RefPtr<Gio::File> db_dir, Glib::RefPtr<Gio::File> schema_dir,
                                           std::shared_ptr<ProgressMonitor> upgrade_monitor,
                                           std::shared_ptr<ProgressMonitor> vacuum_monitor,
                                           std::string account_owner_email) {
  if (!db_dir || !schema_dir || !upgrade_monitor || !vacuum_monitor) {
    HLOG_CRITICAL("ImapDB.Database.create: a required argument is missing");
    return nullptr;
  }
  auto db = std::shared_ptr<Database>(new Database(std::move(db_dir), std::move(schema_dir),
                                                   std::move(upgrade_monitor), std::move(vacuum_monitor),
                                                   std::move(account_owner_email)));
  db->set_collector_factory([](std::shared_ptr<Database> database, int priority) {
    return GC::create(std::move(database), priority);
  });
  return db;
}

Glib::RefPtr<Gio::File> Database::get_db_file(const Glib::RefPtr<Gio::File>& db_dir) {
  return db_dir->get_child("mirel.db");
}

void Database::on_prepare_database_connection(Db::Connection& connection) {
  connection.set_busy_timeout_msec(BUSY_TIMEOUT_MSEC);
  connection.set_foreign_keys(true);
  connection.set_recursive_triggers(true);
  connection.set_synchronous(Db::SynchronousMode::NORMAL);
  // SQL text may not hand SQLite a tokenizer address (this SQLite allows it by default); the
  // registration below binds its address, which SQLite takes all the same.
  sqlite3_db_config(connection.get_handle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  // Without it only the full-text tables fail, and they say so themselves.
  int rc = sqlite3_unicodesn_register_tokenizer(connection.get_handle());
  if (rc != SQLITE_OK)
    HLOG_WARNING("Unable to register the unicodesn tokenizer on %s: %s", connection.to_string().c_str(),
                 sqlite3_errstr(rc));
}

std::string Database::find_appropriate_search_stemmer(const std::vector<std::string>& language_names) {
  for (const std::string& name : language_names) {
    for (const StemmerCode& entry : STEMMER_CODES) {
      if (name == entry.code) return entry.stemmer;
    }
  }
  return "english";
}

std::string Database::find_appropriate_search_stemmer() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) names.emplace_back(*name);
  return find_appropriate_search_stemmer(names);
}

void Database::open(Db::DatabaseFlags flags, Db::ConnectionPreparer preparer,
                    const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  Db::VersionedDatabase::open(
      flags,
      [preparer = std::move(preparer)](Db::Connection& connection, bool master) {
        on_prepare_database_connection(connection);
        if (preparer) preparer(connection, master);
      },
      cancellable);
  // A write-ahead log once the file is at its current version: readers no longer hold writers up, a
  // commit writes no journal file and, with synchronous "normal", waits for no disk flush, and a crash
  // still loses no committed transaction. The file keeps the mode; without it the store works as before.
  if ((flags & Db::DatabaseFlags::READ_ONLY) != Db::DatabaseFlags::NONE) return;
  try {
    auto mode = get_master_connection()->query("PRAGMA journal_mode=WAL");
    if (mode->get_finished() || std::string(mode->nonnull_string_at(0)) != "wal")
      HLOG_DEBUG("%s keeps its rollback journal", get_path().c_str());
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Unable to use a write-ahead log for %s: %s", get_path().c_str(), error.what().c_str());
  }
}

Halcyra::Task<void> Database::open_async(Db::DatabaseFlags flags,
                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = std::static_pointer_cast<Database>(shared_from_this());
  co_await open_background(flags, {}, cancellable);
  if (!collector_factory_) co_return;

  // The caller's cancellation reaches the collector's work through gc_cancellable.
  struct CancelLink {
    Glib::RefPtr<Gio::Cancellable> cancellable;
    gulong handler = 0;
    ~CancelLink() {
      if (cancellable) cancellable->disconnect(handler);
    }
  } link{cancellable};
  if (cancellable) link.handler = cancellable->connect([self] { self->cancel_gc(); });

  auto collector = collector_factory_(self, GC_PRIORITY);
  auto gc_cancellable = get_gc_cancellable();
  GCRecommendedOperation recommended = co_await collector->should_run_async(gc_cancellable);

  if (has_operation(recommended, GCRecommendedOperation::VACUUM)) {
    if (!vacuum_monitor_->get_is_in_progress()) vacuum_monitor_->notify_start();
    std::exception_ptr failure;
    try {
      auto vacuum_cancellable = get_gc_cancellable();
      co_await collector->vacuum_async(vacuum_cancellable);
    } catch (...) {
      failure = std::current_exception();
    }
    if (vacuum_monitor_->get_is_in_progress()) vacuum_monitor_->notify_finish();
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const Glib::Error& error) {
        HLOG_MESSAGE("Vacuum of IMAP database %s failed: %s", get_path().c_str(), error.what().c_str());
        throw;
      }
    }
  }

  // Only after a vacuum has ended, so the two never overlap.
  if (has_operation(recommended, GCRecommendedOperation::REAP)) {
    background_gc_running_++;
    Halcyra::spawn(reap_in_background(self, collector, get_gc_cancellable()), "ImapDB.Database.reap");
  }
}

Halcyra::Task<void> Database::reap_in_background(std::shared_ptr<Database> self,
                                                 std::shared_ptr<Collector> collector,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  struct Done {
    Database& db;
    ~Done() { db.background_gc_running_--; }
  } done{*self};
  try {
    co_await collector->reap_async(std::move(cancellable));
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error))
      HLOG_MESSAGE("Garbage collection of IMAP database %s failed: %s", self->get_path().c_str(),
                   error.what().c_str());
  }
}

Halcyra::Task<void> Database::wait_for_background_gc() {
  auto self = shared_from_this();
  while (background_gc_running_ > 0) co_await Halcyra::idle(G_PRIORITY_LOW);
}

void Database::close(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  write_staged_search_rows_now();
  cancel_gc();
  Db::VersionedDatabase::close(cancellable);
}

void Database::cancel_gc() {
  Glib::RefPtr<Gio::Cancellable> cancelled;
  {
    std::lock_guard lock(gc_lock_);
    cancelled = std::exchange(gc_cancellable_, Gio::Cancellable::create());
  }
  cancelled->cancel();
}

Glib::RefPtr<Gio::Cancellable> Database::get_gc_cancellable() {
  std::lock_guard lock(gc_lock_);
  return gc_cancellable_;
}

void Database::post_to_main(std::function<void()> call) {
  struct Posted {
    std::shared_ptr<Database> self;
    std::function<void()> call;
  };
  auto* posted = new Posted{std::static_pointer_cast<Database>(shared_from_this()), std::move(call)};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        try {
          static_cast<Posted*>(data)->call();
        } catch (const std::exception& error) {
          HLOG_WARNING("ImapDB.Database: upgrade progress: %s", error.what());
        } catch (const Glib::Error& error) {
          HLOG_WARNING("ImapDB.Database: upgrade progress: %s", error.what().c_str());
        }
        return G_SOURCE_REMOVE;
      },
      posted, [](gpointer data) { delete static_cast<Posted*>(data); });
  g_source_attach(source, main_context_.get());
  g_source_unref(source);
}

void Database::starting_upgrade(int, bool new_db) {
  new_db_ = new_db;
  // A new file takes its write-ahead log before the first step rather than after the last: its many
  // steps' commits then wait for no disk flush each. (An older file keeps its journal until it is at
  // the current version: a step may still change its page size, which a write-ahead log would keep.)
  if (new_db) {
    try {
      get_master_connection()->query("PRAGMA journal_mode=WAL");
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Unable to use a write-ahead log for %s: %s", get_path().c_str(), error.what().c_str());
    }
  }
  // A new file's creation is no upgrade the user needs to see.
  post_to_main([this] {
    if (!new_db_ && !upgrade_monitor_->get_is_in_progress()) upgrade_monitor_->notify_start();
  });
}

void Database::completed_upgrade(int) {
  post_to_main([this] {
    if (!new_db_ && upgrade_monitor_->get_is_in_progress()) upgrade_monitor_->notify_finish();
  });
}

// The steps that create tables run inside their version's transaction: a failure leaves the file at
// the version before, so the next open tries the step again instead of going on without the table.
void Database::upgrade_in_transaction(int version, Db::Connection& connection,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (version == 11) {
    std::string stemmer = find_appropriate_search_stemmer();
    HLOG_DEBUG("Creating search table using %s stemmer", stemmer.c_str());
    try {
      connection.exec(Halcyra::format("CREATE VIRTUAL TABLE MessageSearchTable USING fts4("
                                      "body, attachment, subject, from_field, receivers, cc, bcc, "
                                      "tokenize=unicodesn \"stemmer=%s\", prefix=\"2,4,6,8,10\")",
                                      stemmer.c_str()),
                      cancellable);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error creating search table: %s", error.what().c_str());
      throw;
    }
  } else if (version == 23) {
    std::string stemmer = find_appropriate_search_stemmer();
    HLOG_DEBUG("Creating tokenizer table using %s stemmer", stemmer.c_str());
    try {
      connection.exec(Halcyra::format("CREATE VIRTUAL TABLE TokenizerTable USING fts3tokenize("
                                      "unicodesn, \"stemmer=%s\")",
                                      stemmer.c_str()),
                      cancellable);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error creating tokenizer table: %s", error.what().c_str());
      throw;
    }
  }
}

// The data steps of the versions that change stored data as well as the schema; over a new file's
// empty tables they change nothing.
void Database::post_upgrade(int version) {
  switch (version) {
    case 5:
      post_upgrade_populate_autocomplete();
      break;
    case 6:
      post_upgrade_encode_folder_names();
      break;
    case 12:
    case 18:
      post_upgrade_populate_internal_date_time_t();
      break;
    case 13:
      post_upgrade_populate_additional_attachments();
      break;
    case 14:
      post_upgrade_expand_page_size();
      break;
    case 15:
      post_upgrade_fix_localized_internaldates();
      break;
    case 19:
      post_upgrade_validate_contacts();
      break;
    case 22:
      post_upgrade_rebuild_attachments();
      break;
    default:
      break;
  }
}

}  // namespace Mirel::ImapDB
