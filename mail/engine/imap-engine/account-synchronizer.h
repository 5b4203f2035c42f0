#pragma once
// Fills the local copy of an account's server folders back in time. Folders that become available (open
// ones too), closed ones whose contents changed, or all of them when the download period changes, wait
// in a queue (inbox first, spam last); one background task takes them in turn, and for a folder whose
// local copy does not reach back to the account's download epoch it opens the folder, widens the window
// of stored mail a month at a time (the first month that brings mail is prefetched before the next),
// waits for the folder's body prefetcher and closes it again.
//
// The task runs from the account's "opened" to its "closed", and again from its next "opened": an
// account closed and reopened in one run keeps being synchronized. Only stop_async() ends it for good.
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/account.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/nonblocking/mailbox.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::ImapEngine {

class GenericAccount;
class MinimalFolder;

class AccountSynchronizer : public BaseObject, public std::enable_shared_from_this<AccountSynchronizer> {
 public:
  using FolderList = Account::FolderList;

  // Follows the account's signals from now on; the background task starts at its "opened".
  static std::shared_ptr<AccountSynchronizer> create(std::shared_ptr<GenericAccount> account);
  explicit AccountSynchronizer(std::shared_ptr<GenericAccount> account);
  ~AccountSynchronizer() override;

  const std::shared_ptr<GenericAccount>& get_account() const { return account_; }
  // Ends the background task for good and completes when it has ended (at once when none runs).
  // Raises nothing.
  Halcyra::Task<void> stop_async();

  // The folder being worked on, if any.
  const std::shared_ptr<MinimalFolder>& get_current_folder() const { return current_folder_; }
  // No folder waits in the queue or is being worked on.
  bool is_idle() const { return outstanding_ == 0; }
  // Whether a background task exists (from "opened" until it ended).
  bool is_running() const { return task_ended_ && !task_ended_->is_passed(); }

  // The pacing. Announced folders are queued after the queue delay (10 s), failed ones again after
  // the retry delay (60 s); the window widens a month per step with a pause between steps (200 ms).
  unsigned get_queue_delay_msec() const { return queue_delay_msec_; }
  void set_queue_delay_msec(unsigned msec) { queue_delay_msec_ = msec; }
  unsigned get_retry_delay_msec() const { return retry_delay_msec_; }
  void set_retry_delay_msec(unsigned msec) { retry_delay_msec_ = msec; }
  unsigned get_step_pause_msec() const { return step_pause_msec_; }
  void set_step_pause_msec(unsigned msec) { step_pause_msec_ = msec; }

  // Lower is synchronized earlier: inbox -70 up to spam 10.
  static int score_folder(const Folder& folder);
  // Negative when `a` is taken before `b`: by score, then by path.
  static int bg_queue_comparator(const std::shared_ptr<MinimalFolder>& a,
                                 const std::shared_ptr<MinimalFolder>& b);
  // How far back a prefetch period reaches from `now`: below 0 is the max epoch, else that many days.
  static Glib::DateTime epoch_for(int prefetch_period_days, const Glib::DateTime& now);
  // 1 January 2000, 00:00 local time.
  static Glib::DateTime max_epoch();

 private:
  using FolderSet = std::unordered_set<std::shared_ptr<MinimalFolder>>;

  void init();
  void on_account_opened();
  void on_account_closed();
  void on_account_prefetch_changed();
  void on_folders_available_unavailable(const std::optional<FolderList>& available,
                                        const std::optional<FolderList>& unavailable);
  void on_folders_contents_altered(const FolderList& altered);
  void on_email_sent();

  void send_all(const FolderList& folders, bool reason_available);
  void delayed_send_all(FolderList folders, bool reason_available, unsigned msec);
  // Tells the account whether mail is still being brought in; `running` folders of the queue's count
  // are being finished with.
  void note_downloading(int running = 0);
  void revoke_all(const FolderList& folders);
  void clear_queue();
  // Whether the open account holds this very folder object.
  bool is_account_folder(const std::shared_ptr<MinimalFolder>& folder) const;

  // The task of one open of the account; it starts once the task of the open before has ended.
  static Halcyra::Task<void> process_queue_async(std::shared_ptr<AccountSynchronizer> self,
                                                 std::shared_ptr<Nonblocking::Semaphore> previous_ended,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable,
                                                 std::shared_ptr<Nonblocking::Semaphore> ended);
  // False when the work was cancelled.
  Halcyra::Task<bool> process_folder_async(std::shared_ptr<MinimalFolder> folder, bool availability_check,
                                           Glib::DateTime epoch, Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> sync_folder_async(std::shared_ptr<MinimalFolder> folder, Glib::DateTime epoch,
                                        std::optional<Glib::DateTime> oldest_local,
                                        std::shared_ptr<EmailIdentifier> oldest_local_id,
                                        Glib::RefPtr<Gio::Cancellable> cancellable);
  // Until the folder's prefetcher has nothing left to fetch; raises only a cancellation.
  static Halcyra::Task<void> wait_for_prefetcher_async(std::shared_ptr<MinimalFolder> folder,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable);

  std::shared_ptr<GenericAccount> account_;
  std::shared_ptr<Nonblocking::Mailbox<std::shared_ptr<MinimalFolder>>> bg_queue_;
  FolderSet made_available_;
  std::shared_ptr<MinimalFolder> current_folder_;
  Glib::RefPtr<Gio::Cancellable> bg_cancellable_;
  // The current task's end; none before the first "opened".
  std::shared_ptr<Nonblocking::Semaphore> task_ended_;
  std::unordered_set<std::shared_ptr<FolderPath>, ImapDB::Account::PathHash, ImapDB::Account::PathEqual>
      unavailable_paths_;
  // Counts the account's closes: a delayed queuing armed before a close is dropped, since the folder
  // objects it holds are not the reopened account's.
  unsigned generation_ = 0;
  // Folders queued, or taken from the queue and not yet done with.
  int outstanding_ = 0;
  bool stopped_ = false;
  // Availability checks scheduled and not yet queued; the account is "downloading" while any is, or
  // while folders are queued.
  int pending_checks_ = 0;
  unsigned queue_delay_msec_ = 10000;
  unsigned retry_delay_msec_ = 60000;
  unsigned step_pause_msec_ = 200;
  Halcyra::Connections connections_;
  Halcyra::ScopedConnection prefetch_connection_;
};

}  // namespace Mirel::ImapEngine
