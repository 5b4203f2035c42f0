#include "mail/engine/db/versioned-database.h"

#include <gio/gio.h>
#include <giomm/error.h>
#include <pthread.h>

#include <coroutine>
#include <exception>
#include <mutex>
#include <string>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"

namespace Mirel::Db {

namespace {

// Lets one upgrade step of any database of the process run at a time.
std::mutex upgrade_lock;

// The upgrade script's path among the compiled-in resources.
std::string script_path(int version) {
  return Halcyra::format("/io/orvane/halcyra-mail/sql/version-%03d.sql", version);
}

}  // namespace

VersionedDatabase::VersionedDatabase(Glib::RefPtr<Gio::File> db_file, Glib::RefPtr<Gio::File> schema_dir)
    : Database(std::move(db_file)), schema_dir_(std::move(schema_dir)) {}

std::shared_ptr<VersionedDatabase> VersionedDatabase::create(Glib::RefPtr<Gio::File> db_file,
                                                             Glib::RefPtr<Gio::File> schema_dir) {
  return std::shared_ptr<VersionedDatabase>(new VersionedDatabase(std::move(db_file), std::move(schema_dir)));
}

void VersionedDatabase::starting_upgrade(int, bool) {}
void VersionedDatabase::pre_upgrade(int) {}
void VersionedDatabase::post_upgrade(int) {}
void VersionedDatabase::completed_upgrade(int) {}
void VersionedDatabase::upgrade_in_transaction(int, Connection&, const Glib::RefPtr<Gio::Cancellable>&) {}

bool VersionedDatabase::script_exists(const std::string& path,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable) const {
  HLOG_DEBUG("Looking for schema file: resource://%s", path.c_str());
  // A lookup that is cancelled must not read as "no further script", which would end the upgrade
  // early as if it had succeeded.
  check_cancelled("VersionedDatabase.open", cancellable);
  // Asked of the compiled-in resources directly: a file for its URI would load GIO's extension
  // modules, over a millisecond of every open that finds its store up to date.
  return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

void VersionedDatabase::open(DatabaseFlags flags, ConnectionPreparer preparer,
                             const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (get_is_open()) {
    if (upgraded_) return;
    // An earlier open failed part-way and left the database open for its caller: this one starts
    // afresh and checks and upgrades again, instead of reporting a schema that was never reached.
    mark_closed();
  }
  upgraded_ = false;
  const bool check = has_flag(flags, DatabaseFlags::CHECK_CORRUPTION);
  // The corruption check writes a scratch table; it waits until the version is known to be one of
  // ours, so a file of a newer program is left exactly as it was.
  open_database(flags, std::move(preparer), cancellable, false);
  auto fail_open = [&] {
    std::exception_ptr error = std::current_exception();
    if (check) {
      try {
        check_for_corruption(cancellable);
      } catch (...) {
        error = std::current_exception();
      }
    }
    mark_closed();
    std::rethrow_exception(error);
  };

  std::shared_ptr<Connection> connection;
  int version = 0;
  try {
    connection = open_connection(cancellable);
    connection->keep_log_at_close();
    version = connection->get_user_version_number();
  } catch (...) {
    // A damaged file fails here already; the check then names it as such.
    fail_open();
  }
  HLOG_DEBUG("VersionedDatabase.upgrade: current database schema for %s: %d", get_path().c_str(), version);
  const bool new_database = version <= 0;
  if (version < 0) version = 0;
  if (version > 0 && !script_exists(script_path(version), cancellable)) {
    // A newer program's file: nothing here may use it.
    connection.reset();
    mark_closed();
    raise_database_error(
        DatabaseError::SCHEMA_VERSION,
        Halcyra::format("%s schema %d unknown to current schema plan", get_path().c_str(), version));
  }

  if (check) {
    try {
      // On the version's connection, whose schema is read already.
      check_for_corruption(cancellable, connection.get());
    } catch (...) {
      connection.reset();
      mark_closed();
      throw;
    }
  }

  bool stepped = false;
  for (;;) {
    ++version;
    const std::string path = script_path(version);
    if (!script_exists(path, cancellable)) break;
    auto script = Gio::File::create_for_uri("resource://" + path);
    if (!stepped) starting_upgrade(version, new_database);
    stepped = true;

    std::lock_guard lock(upgrade_lock);
    pre_upgrade(version);
    check_cancelled("VersionedDatabase.open", cancellable);
    HLOG_DEBUG("Upgrading database to version %d with %s", version, script->get_uri().c_str());
    try {
      connection->exec_transaction(
          TransactionType::EXCLUSIVE,
          [&](Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
            cx.exec_file(script, c);
            upgrade_in_transaction(version, cx, c);
            cx.set_user_version_number(version);
            return TransactionOutcome::COMMIT;
          },
          cancellable);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error upgrading database to version %d: %s", version, error.what().c_str());
      throw;
    }
    post_upgrade(version);
  }
  if (stepped) completed_upgrade(version);
  upgraded_ = true;
  keep_for_first_use(std::move(connection));
}

namespace {

constexpr const char* THREAD_NAME = "Mirel.Db.VersionedDatabase.open()";

// The open thread's share: what it needs to run the open, and where it leaves the outcome. Lives in
// the awaiting frame, which stays suspended until the thread has scheduled its resumption.
struct BackgroundOpen {
  std::shared_ptr<VersionedDatabase> database;
  DatabaseFlags flags;
  ConnectionPreparer preparer;
  Glib::RefPtr<Gio::Cancellable> cancellable;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  GMainContext* context = nullptr;

  static gpointer run(gpointer data) {
    // GLib leaves a name longer than the system's 15 bytes unset; the truncated one still shows in
    // debuggers and process listings.
    pthread_setname_np(pthread_self(), std::string(THREAD_NAME).substr(0, 15).c_str());
    auto* self = static_cast<BackgroundOpen*>(data);
    try {
      self->database->open(self->flags, self->preparer, self->cancellable);
    } catch (...) {
      self->error = std::current_exception();
    }
    // The frame may resume, and this record go, as soon as the idle is attached.
    std::coroutine_handle<> waiter = self->waiter;
    GMainContext* context = std::exchange(self->context, nullptr);
    Halcyra::resume_later(waiter, G_PRIORITY_DEFAULT_IDLE, context);
    g_main_context_unref(context);
    return nullptr;
  }
};

struct BackgroundOpenAwaiter {
  BackgroundOpen& state;
  std::exception_ptr start_error;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiter) {
    state.waiter = waiter;
    state.context = Halcyra::capture_context();
    GError* error = nullptr;
    GThread* thread = g_thread_try_new(THREAD_NAME, &BackgroundOpen::run, &state, &error);
    if (!thread) {
      g_main_context_unref(std::exchange(state.context, nullptr));
      start_error = std::make_exception_ptr(Glib::Error(error));
      return false;
    }
    // Not joined: the thread ends by itself once it has handed back the outcome.
    g_thread_unref(thread);
    return true;
  }
  void await_resume() const {
    if (start_error) std::rethrow_exception(start_error);
  }
};

}  // namespace

Halcyra::Task<void> VersionedDatabase::open_background(DatabaseFlags flags, ConnectionPreparer preparer,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  BackgroundOpen state{std::static_pointer_cast<VersionedDatabase>(shared_from_this()),
                       flags,
                       std::move(preparer),
                       std::move(cancellable),
                       {},
                       {},
                       nullptr};
  BackgroundOpenAwaiter opening{state, {}};
  co_await opening;
  if (state.error) std::rethrow_exception(state.error);
}

}  // namespace Mirel::Db
