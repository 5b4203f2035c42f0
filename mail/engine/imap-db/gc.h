#pragma once
// The garbage collector of one account database. At every open it says whether a reap or a vacuum is
// due (from the one row of GarbageCollectionTable); a reap deletes the messages that no folder holds
// and that are older than 30 days, one per transaction, listing their attachment files in
// DeleteAttachmentFileTable before any file is touched, then deletes the listed files five per
// transaction and the empty attachment folders; a vacuum runs SQLite's VACUUM on a connection of its
// own on a worker thread. A reap and a vacuum never overlap.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glibmm/datetime.h>

#include <functional>
#include <memory>
#include <string>

#include "common/task.h"
#include "mail/engine/imap-db/database.h"

namespace Mirel::ImapDB {

class GC : public Database::Collector, public std::enable_shared_from_this<GC> {
 public:
  static constexpr int REAP_DAYS_SPAN = 10;
  static constexpr int VACUUM_DAYS_SPAN = 30;
  static constexpr int REAPED_MESSAGES_SINCE_LAST_VACUUM_THRESHOLD = 10000;
  static constexpr int64_t FREE_PAGE_BYTES_THRESHOLD = 524288000;
  static constexpr int ATTACHMENT_FILES_PER_TRANSACTION = 5;
  static constexpr int PAUSE_EVERY = 10;
  static constexpr unsigned PAUSE_MS = 15;
  static constexpr int ENUMERATE_CHUNK = 10;

  static std::shared_ptr<GC> create(std::shared_ptr<Database> db, int priority);
  GC(std::shared_ptr<Database> db, int priority);

  Halcyra::Task<GCRecommendedOperation> should_run_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;
  // ALREADY_OPEN of the engine's errors while a reap or a vacuum runs.
  Halcyra::Task<void> vacuum_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<void> reap_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;

  bool get_is_running() const { return is_running_; }
  // "GC:" and the database file's path.
  std::string to_string() const;

  // Whole days from `from` to `to`, truncated toward zero.
  static int elapsed_days(const Glib::DateTime& to, const Glib::DateTime& from);

  // A seam for tests: called on the main loop after each transaction of a reap has committed, with
  // what it recorded ("message", "files", "reaped").
  void set_commit_hook(std::function<void(const char* point)> hook) { commit_hook_ = std::move(hook); }

 private:
  struct State;
  Halcyra::Task<State> fetch_gc_info_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> internal_reap_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  // False when a folder holds the message (nothing changed).
  Halcyra::Task<bool> reap_message_async(int64_t message_id, Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<int> reap_attachment_files_async(int limit, Glib::RefPtr<Gio::Cancellable> cancellable);
  // The directories deleted below `dir`, and through `empty` whether it holds nothing else.
  Halcyra::Task<int> delete_empty_attachment_directories_async(Glib::RefPtr<Gio::File> dir, int depth,
                                                               bool& empty,
                                                               Glib::RefPtr<Gio::Cancellable> cancellable);
  // Whether a path listed for deletion names a file inside the attachments folder, through no
  // symbolic link; resolves paths relative to the account folder.
  Glib::RefPtr<Gio::File> file_to_delete(const std::string& listed) const;
  void committed(const char* point) {
    if (commit_hook_) commit_hook_(point);
  }

  bool is_running_ = false;
  std::shared_ptr<Database> db_;
  int priority_;
  Glib::RefPtr<Gio::File> data_dir_;
  std::function<void(const char*)> commit_hook_;
};

}  // namespace Mirel::ImapDB
