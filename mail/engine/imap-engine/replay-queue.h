#pragma once
// The per-folder queue every folder operation passes through. Local halves run one at a time, in
// submission order, at once; remote halves run one at a time in the same order on a second loop that
// first waits for the folder's server side. Server announcements are held until the server has been
// quiet for a while and are then scheduled together. A queue serves one open period of its folder and
// is never reopened once closed; every operation it accepted is marked ready, discarded ones with the
// "not available" error, so no waiter is left behind.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"
#include "mail/engine/nonblocking/mailbox.h"

namespace Mirel::Imap {
class MessageFlags;
class UID;
}  // namespace Mirel::Imap

namespace Mirel::ImapEngine {

class ReplayQueue : public BaseObject, public std::enable_shared_from_this<ReplayQueue> {
 public:
  // What the queue and the server-event and closing operations need of the folder that owns them.
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual std::string to_string() const = 0;
    // Completes when the folder's server side is open, opening it on demand; raises when it will not come.
    virtual Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
    // Fetch the messages new at `positions` and store them; raise nothing (problems are logged).
    virtual Halcyra::Task<void> do_replay_appended_messages(
        int remote_count, std::vector<std::shared_ptr<Imap::SequenceNumber>> positions) = 0;
    // Store the FLAGS the server pushed for the message at `position` (with its UID when the server
    // sent one) and announce them; raise nothing.
    virtual Halcyra::Task<void> do_replay_remote_flags(std::shared_ptr<Imap::SequenceNumber>,
                                                       std::shared_ptr<Imap::UID>,
                                                       std::shared_ptr<Imap::MessageFlags>) {
      co_return;
    }
    // Detach the message expunged at `position`; raise nothing.
    virtual Halcyra::Task<void> do_replay_removed_message(int remote_count,
                                                          std::shared_ptr<Imap::SequenceNumber> position) = 0;
    // Drop the server side, and close completely when nobody holds the folder open; never raises.
    virtual Halcyra::Task<void> close_internal_async(FolderCloseReason local_reason,
                                                     FolderCloseReason remote_reason, bool flush_pending,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
    // One open fewer; true when this was the last and the full close has begun.
    virtual Halcyra::Task<bool> user_close_async(Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
    // An operation with a journal entry is over: `err` is how it ended (none when the server has it).
    virtual void settle_journal_entry(int64_t, const std::exception_ptr&) {}
  };

  enum class State { OPEN = 0, CLOSING = 1, CLOSED = 2 };
  using OpSignal = sigc::signal<void(const std::shared_ptr<ReplayOperation>&)>;
  using OpErrorSignal =
      sigc::signal<void(const std::shared_ptr<ReplayOperation>&, const std::exception_ptr&)>;

  // Starts both loops; they keep the queue alive until the close has gone through them.
  static std::shared_ptr<ReplayQueue> create(std::weak_ptr<Owner> owner);
  ~ReplayQueue() override;

  // False (and the operation stays unscheduled) once closing, except for the queue's own close operation.
  bool schedule(const std::shared_ptr<ReplayOperation>& op);
  // Holds the operation until no notification came for the hold time; false once closing.
  bool schedule_server_notification(const std::shared_ptr<ReplayOperation>& op);

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed);
  void notify_remote_removed_ids(const ReplayOperation::IdList& ids);
  // From the operations waiting for or running their remote half.
  void get_ids_to_be_remote_removed(ReplayOperation::IdList& ids);
  // From every operation not yet through its remote half, whether waiting or running.
  void get_ids_with_pending_flags(ReplayOperation::IdList& ids);
  // Changes `flags`, read from the server, by every such operation in submission order.
  void apply_pending_flags(const ImapDB::EmailIdentifier& id, EmailFlags& flags) const;

  // Without flushing, what is still queued or held is dropped and marked ready with "Folder %s not
  // available" (queued remote halves are backed out first). Raises only a cancellation of the wait; the
  // queue still reaches closed.
  Halcyra::Task<void> close_async(bool flush_pending, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // For a flushing close that the server holds up: what still waits is dropped as in a close without
  // flushing; only the operation running its remote half is left to end.
  Halcyra::Task<void> abandon_pending_async();

  int get_local_count() const { return local_queue_->get_size(); }
  int get_remote_count() const { return remote_queue_->get_size(); }
  State get_state() const { return state_; }
  std::string to_string() const;

  // How long server notifications are held after the last one (1000 ms).
  unsigned get_notification_hold_ms() const { return notification_hold_ms_; }
  void set_notification_hold_ms(unsigned ms) { notification_hold_ms_ = ms; }
  // Remote retries of one operation: at most this many, the first after the base delay, each further
  // one after twice the previous delay (5 retries, 500 ms up to 60000 ms).
  int get_max_remote_retries() const { return max_remote_retries_; }
  void set_max_remote_retries(int count) { max_remote_retries_ = count; }
  unsigned get_retry_delay_ms() const { return retry_delay_ms_; }
  void set_retry_delay_ms(unsigned ms) { retry_delay_ms_ = ms; }

  OpSignal& signal_scheduled() { return scheduled_; }
  OpSignal& signal_locally_executing() { return locally_executing_; }
  sigc::signal<void(const std::shared_ptr<ReplayOperation>&, bool)>& signal_locally_executed() {
    return locally_executed_;
  }
  OpSignal& signal_remotely_executing() { return remotely_executing_; }
  OpSignal& signal_remotely_executed() { return remotely_executed_; }
  OpErrorSignal& signal_backing_out() { return backing_out_; }
  OpErrorSignal& signal_backed_out() { return backed_out_; }
  OpErrorSignal& signal_backout_failed() { return backout_failed_; }
  OpSignal& signal_completed() { return completed_; }
  OpSignal& signal_failed() { return failed_; }
  sigc::signal<void()>& signal_closing() { return closing_; }
  sigc::signal<void()>& signal_closed() { return closed_; }

  explicit ReplayQueue(std::weak_ptr<Owner> owner);

 protected:
  virtual void notify_scheduled(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_locally_executing(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_locally_executed(const std::shared_ptr<ReplayOperation>& op, bool continuing);
  virtual void notify_remotely_executing(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_remotely_executed(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_backing_out(const std::shared_ptr<ReplayOperation>& op, const std::exception_ptr& err);
  virtual void notify_backed_out(const std::shared_ptr<ReplayOperation>& op, const std::exception_ptr& err);
  virtual void notify_backout_failed(const std::shared_ptr<ReplayOperation>& op,
                                     const std::exception_ptr& err);
  virtual void notify_completed(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_failed(const std::shared_ptr<ReplayOperation>& op);
  virtual void notify_closing();
  virtual void notify_closed();

 private:
  class CloseReplayQueue;
  using OpMailbox = Nonblocking::Mailbox<std::shared_ptr<ReplayOperation>>;

  static Halcyra::Task<void> do_replay_local_async(std::shared_ptr<ReplayQueue> self);
  static Halcyra::Task<void> do_replay_remote_async(std::shared_ptr<ReplayQueue> self);
  // One remote pass; false when the operation went back on the remote queue for a retry.
  Halcyra::Task<bool> replay_remote_once(std::shared_ptr<ReplayOperation> op, bool is_close);
  void on_notification_timer();
  void notify_outcome(const std::shared_ptr<ReplayOperation>& op);
  void settle_journal_entry(const ReplayOperation& op, const std::exception_ptr& err);
  Halcyra::Task<void> drop_pending_async();
  // Undoes the operation's local half; how that failed, if it did.
  static Halcyra::Task<std::exception_ptr> backout_async(std::shared_ptr<ReplayOperation> op);
  std::string owner_text() const;
  Glib::Error not_available() const;
  static bool is_close_op(const ReplayOperation& op);

  std::weak_ptr<Owner> owner_;
  std::shared_ptr<OpMailbox> local_queue_;
  std::shared_ptr<OpMailbox> remote_queue_;
  std::shared_ptr<ReplayOperation> local_active_;
  std::shared_ptr<ReplayOperation> remote_active_;
  std::vector<std::shared_ptr<ReplayOperation>> notification_queue_;
  std::shared_ptr<Scheduler::Scheduled> notification_timer_;
  int64_t next_submission_number_ = 0;
  State state_ = State::OPEN;
  bool flushing_ = false;
  // Cut short a retry's back-off once the queue closes.
  Glib::RefPtr<Gio::Cancellable> closing_cancellable_ = Gio::Cancellable::create();
  unsigned notification_hold_ms_ = 1000;
  int max_remote_retries_ = 5;
  unsigned retry_delay_ms_ = 500;

  OpSignal scheduled_;
  OpSignal locally_executing_;
  sigc::signal<void(const std::shared_ptr<ReplayOperation>&, bool)> locally_executed_;
  OpSignal remotely_executing_;
  OpSignal remotely_executed_;
  OpErrorSignal backing_out_;
  OpErrorSignal backed_out_;
  OpErrorSignal backout_failed_;
  OpSignal completed_;
  OpSignal failed_;
  sigc::signal<void()> closing_;
  sigc::signal<void()> closed_;
};

}  // namespace Mirel::ImapEngine
