#pragma once
// A database whose schema is brought up to date at every open by numbered upgrade scripts, compiled-in
// resources "version-%03d.sql", one exclusive transaction per version, with hooks around each step for
// progress and code steps of a subclass. Steps of all versioned databases of the process run one at a
// time. The open can run on a thread of its own while the caller's main loop goes on.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <atomic>
#include <memory>

#include "common/task.h"
#include "mail/engine/db/database.h"

namespace Mirel::Db {

class VersionedDatabase : public Database {
 public:
  static std::shared_ptr<VersionedDatabase> create(Glib::RefPtr<Gio::File> db_file,
                                                   Glib::RefPtr<Gio::File> schema_dir);

  // Kept for the owner; upgrade scripts are compiled in and never looked up there.
  Glib::RefPtr<Gio::File> get_schema_dir() const { return schema_dir_; }

  // Opens and upgrades on the calling thread. A file at a version this program has no script for
  // fails with SCHEMA_VERSION, is not touched and is left closed; a failed step leaves the file at
  // the version before it, and the database open, for the caller to decide. Opening again after a
  // failed open starts afresh: the version is read and the upgrade tried again.
  void open(DatabaseFlags flags, ConnectionPreparer preparer = {},
            const Glib::RefPtr<Gio::Cancellable>& cancellable = {}) override;

  // The same open on a new thread; the caller's main loop keeps running meanwhile, and the task
  // completes on it. The hooks run on that thread. Cancelling stops the open at its next test.
  Halcyra::Task<void> open_background(DatabaseFlags flags, ConnectionPreparer preparer = {},
                                      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Upgrade hooks, all on the thread running the open; the base bodies do nothing.
  // Once, before the first step; `new_database` when the file's version was 0 or less.
  virtual void starting_upgrade(int version, bool new_database);
  // Before and after each step, with the upgrade lock held; post only after a step that committed.
  virtual void pre_upgrade(int version);
  virtual void post_upgrade(int version);
  // Inside each step's transaction, on the upgrade's connection, after the script and before the
  // version number is stored: work that must commit with the step or not at all. Throwing rolls the
  // step back and fails the open.
  virtual void upgrade_in_transaction(int version, Connection& connection,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // Once after the last step, with the first version that has no script.
  virtual void completed_upgrade(int version);

 protected:
  VersionedDatabase(Glib::RefPtr<Gio::File> db_file, Glib::RefPtr<Gio::File> schema_dir);

 private:
  bool script_exists(const std::string& path, const Glib::RefPtr<Gio::Cancellable>& cancellable) const;

  Glib::RefPtr<Gio::File> schema_dir_;
  // Set by an open that reached the last step; an open database without it failed part-way.
  std::atomic<bool> upgraded_ = false;
};

}  // namespace Mirel::Db
