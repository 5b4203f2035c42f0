#pragma once
// The folder object of an IMAP account: joins the folder's local store, always there, to its server
// folder, there only while the server side is open. Opens are counted; the first one starts the real
// opening, the server side after a delay unless asked for at once. A broken server side is reopened
// with a growing back-off while anyone holds the folder open. Every operation goes through the
// folder's replay queue, which a full close replaces.
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/aggregated-folder-properties.h"
#include "mail/engine/api/folder-support-copy.h"
#include "mail/engine/api/folder-support-mark.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/reentrant-progress-monitor.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-engine/email-flag-watcher.h"
#include "mail/engine/imap-engine/email-prefetcher.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/replay-queue.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/nonblocking/reporting-semaphore.h"

namespace Mirel::Imap {
class Account;
class Folder;
class MessageFlags;
class UID;
}  // namespace Mirel::Imap
namespace Mirel::RFC822 {
class Message;
}
namespace Mirel::Memory {
class Buffer;
}
namespace Mirel::ImapDB {
class Account;
class Folder;
}  // namespace Mirel::ImapDB

namespace Mirel::ImapEngine {

class GenericAccount;

class MinimalFolder : public Mirel::Folder,
                      public FolderSupportCopy,
                      public FolderSupportMark,
                      public FolderSupportMove,
                      public ReplayQueue::Owner {
 public:
  using FinalOps = std::vector<std::shared_ptr<ReplayOperation>>;

  // Builds the folder with its replay queue, flag watcher and email prefetcher.
  template <class T, class... Args>
  static std::shared_ptr<T> create(Args&&... args) {
    auto folder = std::make_shared<T>(std::forward<Args>(args)...);
    folder->init();
    return folder;
  }
  MinimalFolder(std::shared_ptr<GenericAccount> account, std::shared_ptr<Imap::Account> remote,
                std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                SpecialFolderType special_folder_type);
  ~MinimalFolder() override;

  FolderOpenState get_open_state() const override;
  // True when this call opened a closed folder. Never raises.
  Halcyra::Task<bool> open_async(FolderOpenFlags flags,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Completes when the server side is ready. NOT_OPEN before an open; NOT_USABLE "%s failed to open"
  // when it will not come; a failure of the local store is raised as it is.
  Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // True when this close began the full close.
  Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Completes when no close is under way: a close's flush of the replay queue is over (given up on a
  // silent server after the flush's stall period). At once when none runs.
  Halcyra::Task<void> wait_for_close_under_way_async();

  // Of `ids`, the lowest and highest that this folder holds (hidden ones left out); also while the
  // folder is closed. The listings and the fetch are in minimal-folder-operations.cpp.
  Halcyra::Task<Boundaries> find_boundaries_async(IdList ids,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField required_fields,
      FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<FieldMap>> list_local_email_fields_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  // "%s (open_count=%d remote_opened=%s)" after the base folder's text.
  std::string to_string() const override;
  std::shared_ptr<Account> get_account() const override;
  std::shared_ptr<FolderProperties> get_properties() const override { return properties_; }
  std::shared_ptr<FolderPath> get_path() const override;
  SpecialFolderType get_special_folder_type() const override { return special_folder_type_; }
  std::shared_ptr<ProgressMonitor> get_opening_monitor() const override { return opening_monitor_; }
  void set_special_folder_type(SpecialFolderType new_type);

  const std::shared_ptr<ImapDB::Folder>& get_local_folder() const { return local_folder_; }
  const std::shared_ptr<Imap::Folder>& get_remote_folder() const { return remote_folder_; }
  const std::shared_ptr<ReplayQueue>& get_replay_queue() const { return replay_queue_; }
  // Marks of an earlier run (or of an operation of this one that gave up) that the journal holds for
  // this folder and the server has not been given yet. The store has them already, so they are newer
  // than any flags a listing or a push brings from the server: the UIDs they cover, and the marks
  // applied in their order to `flags` of `uid`.
  std::vector<int64_t> get_journalled_mark_uids() const;
  void apply_journalled_marks(int64_t uid, EmailFlags& flags) const;
  const std::shared_ptr<EmailFlagWatcher>& get_email_flag_watcher() const { return email_flag_watcher_; }
  const std::shared_ptr<EmailPrefetcher>& get_email_prefetcher() const { return email_prefetcher_; }
  // The server's count as last reported (-1 while unknown), else the count last seen in the local
  // store's properties; `remote_count` and `last_seen_count` receive both.
  int get_remote_counts(int* remote_count, int* last_seen_count) const;

  // ---- Email operations (minimal-folder-operations.cpp): each checks the folder is open and its
  // identifiers are the local store's, runs one replay operation and reads its result.

  // Accepts identifiers of any kind; only the local store's emails are changed.
  Halcyra::Task<void> mark_email_async(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                       std::shared_ptr<EmailFlags> flags_to_remove,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Hides the emails at once; the returned revokable undoes or commits the move (none when nothing
  // was hidden, or the destination is this folder).
  Halcyra::Task<std::shared_ptr<Revokable>> move_email_async(
      IdList ids, std::shared_ptr<FolderPath> destination,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Hidden at once, expunged on the server in the folder's turn.
  Halcyra::Task<void> expunge_email_async(IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Every email the local store holds, hidden at once; exactly those are expunged on the server.
  Halcyra::Task<void> expunge_all_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> copy_email_async(IdList ids, std::shared_ptr<FolderPath> destination,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // The copies' UIDs in the destination (from COPYUID); none when there are none.
  Halcyra::Task<std::optional<std::vector<std::shared_ptr<Imap::UID>>>> copy_email_uids_async(
      IdList ids, std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Appends `message`; the new email's identifier (none when the server reports no UID). A replaced
  // email is removed afterwards through the folder's removal, when it has one.
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> message, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id_to_replace,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The stored email with the lowest UID among those the server finds received since `since` (and
  // below `before_id` when given), discovering them on the server; none without hits.
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> find_earliest_email_async(
      Glib::DateTime since, std::shared_ptr<EmailIdentifier> before_id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // What replay operations announce through the folder's signals.
  void replay_notify_email_inserted(const IdList& ids) { notify_email_inserted(ids); }
  void replay_notify_email_locally_inserted(const IdList& ids) { notify_email_locally_inserted(ids); }
  void replay_notify_email_removed(const IdList& ids) { notify_email_removed(ids); }
  void replay_notify_email_count_changed(int new_count, FolderCountChangeReason reason) {
    notify_email_count_changed(new_count, reason);
  }
  void replay_notify_email_flags_changed(const FlagMap& flags) { notify_email_flags_changed(flags); }

  // The server folder for a remote half; NOT_AVAILABLE "Folder %s not available" when the server side
  // went away after the queue started the half.
  std::shared_ptr<Imap::Folder> require_remote_folder() const;
  // NOT_OPEN "%s failed: folder %s is not open" when closed.
  void check_open(const char* method) const;
  // INVALID_ARGUMENT "%s %s failed: LOCAL_ONLY and FORCE_UPDATE are mutually exclusive".
  void check_flags(const char* method, FolderListFlags flags) const;
  // INVALID_ARGUMENT "Email ID %s is not IMAP Email ID" for an identifier not of the local store.
  static std::shared_ptr<ImapDB::EmailIdentifier> check_id(const char* method,
                                                           const std::shared_ptr<EmailIdentifier>& id);
  static std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> check_ids(const char* method,
                                                                         const IdList& ids);

  // ---- The replay journal (minimal-folder-journal.cpp)
  // The account's journal; none while the account is closed.
  std::shared_ptr<ReplayJournal> get_replay_journal() const;
  // Whether the folder has marks, removals or moves the server has not confirmed yet.
  bool has_unconfirmed_changes() const;
  // Whether the flag changes being announced are the server's, already in any count it gives now.
  bool announcing_server_counted_flags() const { return announcing_counted_flags_; }
  // Records `entry` for the stored messages of `ids` (their UIDs under the folder's UIDVALIDITY) and
  // returns its id; 0 when there is nothing to record or no journal.
  Halcyra::Task<int64_t> journal_async(ReplayJournal::Entry entry, ReplayOperation::IdList ids,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The same for UIDs already known.
  int64_t journal_uids(ReplayJournal::Entry entry, const std::vector<std::shared_ptr<Imap::UID>>& uids);
  // Notes in a CREATE entry that its append is about to go out on `remote`, and from which UID on.
  static void note_append_attempt(ReplayJournal& journal, ReplayJournal::Entry& entry, const Imap::Folder& remote);
  // Whether an append of the entry's `message` that went out before a crash reached the server: a
  // message from the UID the attempt noted on with the same Message-ID and size, or only the same
  // size when `message` has no Message-ID.
  static Halcyra::Task<bool> was_appended_async(const ReplayJournal::Entry& entry,
                                                std::shared_ptr<const Memory::Buffer> message,
                                                std::shared_ptr<Imap::Folder> remote,
                                                Glib::RefPtr<Gio::Cancellable> cancellable);
  // Records a new message for this folder, its bytes written to a file of the journal's first; 0 when
  // there is no journal or the file cannot be written (logged).
  Halcyra::Task<int64_t> journal_message_async(std::shared_ptr<RFC822::Message> message,
                                               std::shared_ptr<EmailFlags> flags,
                                               std::optional<Glib::DateTime> date_received);
  // Dropped when the server has the operation or refused it; otherwise left to the next replay.
  void settle_journal_entry(int64_t id, const std::exception_ptr& err) override;
  // Adds the stored emails that journal entries of any owner will remove from this folder.
  Halcyra::Task<void> add_journalled_removals_async(ReplayOperation::IdList& ids,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The server has removed these UIDs of the folder (under `uid_validity`) for a replayed entry: their
  // rows, hidden since the entry was made, leave the store.
  Halcyra::Task<void> detach_replayed_async(int64_t uid_validity, std::vector<int64_t> uids,
                                            Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Open, or still flushing its last close: the folder replays its own journal entries whenever its
  // server side comes up.
  bool is_in_use() const { return open_count_ > 0 || flushing_; }
  // Cuts short a wait before reconnecting a broken server side: the server is reachable again.
  void reconnect_now();
  // The flag names of a journal entry, and back.
  static std::vector<std::string> flag_names(const std::shared_ptr<EmailFlags>& flags);
  static std::shared_ptr<EmailFlags> flags_from_names(const std::vector<std::string>& names);

  // Schedules `op`; NOT_OPEN "%s failed: folder %s is not open" while closed.
  void schedule_op(const std::shared_ptr<ReplayOperation>& op);
  Halcyra::Task<void> exec_op_async(std::shared_ptr<ReplayOperation> op,
                                    Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The replay queue's view of the folder.
  Halcyra::Task<void> do_replay_appended_messages(
      int remote_count, std::vector<std::shared_ptr<Imap::SequenceNumber>> positions) override;
  Halcyra::Task<void> do_replay_removed_message(int remote_count,
                                                std::shared_ptr<Imap::SequenceNumber> position) override;
  Halcyra::Task<void> do_replay_remote_flags(std::shared_ptr<Imap::SequenceNumber> position,
                                             std::shared_ptr<Imap::UID> uid,
                                             std::shared_ptr<Imap::MessageFlags> flags) override;
  Halcyra::Task<void> close_internal_async(FolderCloseReason local_reason, FolderCloseReason remote_reason,
                                           bool flush_pending,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<bool> user_close_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;

  // Emitted when a clean close that flushes begins; operations a handler appends run before the
  // queue closes.
  sigc::signal<void(FinalOps&)>& signal_closing() { return closing_; }
  sigc::signal<void(const IdList&)>& signal_marked_email_removed() { return marked_email_removed_; }

  // The delay before the server side opens after a first open without no-delay (10 s).
  unsigned get_remote_open_delay_sec() const { return remote_open_delay_sec_; }
  void set_remote_open_delay_sec(unsigned sec) { remote_open_delay_sec_ = sec; }
  int get_reestablish_delay_msec() const { return reestablish_delay_msec_; }
  // How long a closing flush waits for a server that answers nothing before the close goes on without
  // it (1000 ms); what was not flushed stays in the replay journal.
  unsigned get_flush_stall_msec() const { return flush_stall_msec_; }
  void set_flush_stall_msec(unsigned msec) { flush_stall_msec_ = msec; }

  static constexpr int FLAG_WATCH_SECONDS = 180;
  static constexpr unsigned PREFETCH_START_DELAY_SEC = 1;
  static constexpr int MIN_REESTABLISH_DELAY_MSEC = 500;
  static constexpr int MAX_REESTABLISH_DELAY_MSEC = 60000;

 protected:
  void init();
  virtual void notify_closing(FinalOps& final_ops) { closing_.emit(final_ops); }
  virtual void notify_marked_email_removed(const IdList& ids) { marked_email_removed_.emit(ids); }
  // Brings the local store in line with the server folder just selected; false when that failed.
  virtual Halcyra::Task<bool> normalize_folders(std::shared_ptr<Imap::Folder> remote_folder,
                                                Glib::RefPtr<Gio::Cancellable> cancellable);
  // At an open: the flags the server holds now for the stored messages (after a reconnect, only those
  // changed since the last selection where the server keeps mod-sequences) go into the store at once.
  // `move_count` as for store_server_flags_async.
  Halcyra::Task<void> resync_flags_async(std::shared_ptr<Imap::Folder> remote_folder,
                                         Glib::RefPtr<Gio::Cancellable> cancellable, bool move_count);
  // Stores the server's FLAGS of these UIDs, with the changes of ours not yet on the server on top,
  // and announces those that changed. `move_count` false leaves the unread count to the server's
  // next count, which the announcement brings about: the count held already has these changes.
  Halcyra::Task<void> store_server_flags_async(
      std::vector<std::pair<std::shared_ptr<Imap::UID>, std::shared_ptr<Imap::MessageFlags>>> flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}, bool move_count = true);
  // Empties the local store of this folder, announcing every email it held as removed.
  Halcyra::Task<void> detach_all_emails_async(Glib::RefPtr<Gio::Cancellable> cancellable);

 private:
  std::shared_ptr<MinimalFolder> self() {
    return std::static_pointer_cast<MinimalFolder>(shared_from_this());
  }
  std::shared_ptr<ReplayQueue::Owner> as_owner() {
    return std::static_pointer_cast<MinimalFolder>(shared_from_this());
  }
  void start_remote_open_timer();
  void cancel_remote_open_timer();
  void start_remote_open_now();
  static Halcyra::Task<void> open_remote_async(std::shared_ptr<MinimalFolder> self,
                                               Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> open_remote_locked_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  // Replays the folder's journal through a server side selected after its users had gone.
  Halcyra::Task<void> replay_for_departed_async(std::shared_ptr<Imap::Folder> opening);
  static Halcyra::Task<void> close_internal_spawned(std::shared_ptr<MinimalFolder> self,
                                                    FolderCloseReason local_reason,
                                                    FolderCloseReason remote_reason, bool flush_pending,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> close_internal_locked_async(FolderCloseReason local_reason,
                                                  FolderCloseReason remote_reason, bool flush_pending,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable);
  std::shared_ptr<Imap::Folder> clear_remote_folder();
  // Closes the queue flushing it, dropping what is left once the server has been silent for the stall
  // time.
  Halcyra::Task<void> flush_queue_async(std::shared_ptr<ReplayQueue> closing_queue);
  static Halcyra::Task<void> close_remote_folder_async(std::shared_ptr<MinimalFolder> self,
                                                       std::shared_ptr<Imap::Folder> remote_folder);
  void on_remote_disconnected(Imap::ClientSession::DisconnectReason reason);
  void on_remote_appended(int total);
  void on_remote_removed(const std::shared_ptr<Imap::SequenceNumber>& position, int total);
  void on_remote_flags_pushed(const std::shared_ptr<Imap::SequenceNumber>& position,
                              const std::shared_ptr<Imap::UID>& uid,
                              const std::shared_ptr<Imap::MessageFlags>& flags);
  void set_remote_folder(std::shared_ptr<Imap::Folder> folder);
  void notify_remote_ready(bool ready, std::optional<Glib::Error> err);
  [[noreturn]] void raise_not_open(const char* method) const;

  std::weak_ptr<GenericAccount> account_;
  std::shared_ptr<Imap::Account> remote_;
  std::shared_ptr<ImapDB::Account> local_;
  std::shared_ptr<ImapDB::Folder> local_folder_;
  std::shared_ptr<Imap::Folder> remote_folder_;
  std::shared_ptr<EmailFlagWatcher> email_flag_watcher_;
  std::shared_ptr<EmailPrefetcher> email_prefetcher_;
  SpecialFolderType special_folder_type_;
  std::shared_ptr<ReentrantProgressMonitor> opening_monitor_;
  std::shared_ptr<AggregatedFolderProperties> properties_;
  int open_count_ = 0;
  bool remote_opened_ = false;
  // The last close is flushing the replay queue: the server side may still open, for the queue only.
  bool flushing_ = false;
  int remote_count_ = -1;
  std::shared_ptr<Nonblocking::ReportingSemaphore<bool>> remote_semaphore_;
  std::shared_ptr<Nonblocking::Semaphore> closed_semaphore_;
  std::shared_ptr<ReplayQueue> replay_queue_;
  std::shared_ptr<Scheduler::Scheduled> open_remote_timer_;
  int reestablish_delay_msec_ = MIN_REESTABLISH_DELAY_MSEC;
  // The server side was up before in this open: the next time it comes up is a reconnect.
  bool was_connected_ = false;
  // Whether an open of this run of the account has read the server's flags of the stored messages.
  bool flags_read_ = false;
  bool announcing_counted_flags_ = false;
  // HIGHESTMODSEQ of the last selection (0 when none).
  uint64_t last_modseq_ = 0;
  // Ends the wait before a reconnect early.
  Glib::RefPtr<Gio::Cancellable> reestablish_wait_;
  std::shared_ptr<Nonblocking::Mutex> open_mutex_ = Nonblocking::Mutex::create();
  std::shared_ptr<Nonblocking::Mutex> close_mutex_ = Nonblocking::Mutex::create();
  unsigned remote_open_delay_sec_ = 10;
  unsigned flush_stall_msec_ = 1000;

  sigc::signal<void(FinalOps&)> closing_;
  sigc::signal<void(const IdList&)> marked_email_removed_;
  Halcyra::Connections local_connections_;
  Halcyra::Connections remote_connections_;
  Halcyra::ScopedConnection watcher_connection_;
};

}  // namespace Mirel::ImapEngine
