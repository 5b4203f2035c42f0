/*
 * Takes operations from schedule() through two mailboxes, each drained by its own coroutine: the
 * local loop runs the local half and passes the operation on unless it is finished, and the remote
 * loop waits for the folder, runs the remote half and retries, backs out or completes it. Server
 * notifications wait in a separate list until a timer schedules them. Closing refuses new work,
 * either flushes or drops what is pending, and sends a last operation through both loops to stop
 * them. The state and the two active slots are shared by the loops, the close and the queries
 * about pending work.
 */
#include "mail/engine/imap-engine/replay-queue.h"

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap-engine/imap-engine.h"

namespace Mirel::ImapEngine {

namespace {
const char* yes_no(bool value) { return value ? "true" : "false"; }

// The operation's journal entry outlives this failure (the server was not reached, the request was
// not refused): the journal carries the operation out later, so what the user sees of it stays. One
// cancelled here is given up and backed out.
bool journal_keeps(const ReplayOperation& op, const std::exception_ptr& err) {
  // Id 0 stands for an operation without a journal entry, and a null error for one that did not
  // fail; both give false.
  return op.get_journal_id() != 0 && err && !is_cancellation(err) && !ends_journalled_action(err);
}
}  // namespace

// The last operation of every queue: it passes through both loops behind everything queued before it,
// and its readiness ends the close.
class ReplayQueue::CloseReplayQueue : public ReplayOperation {
 public:
  CloseReplayQueue() : ReplayOperation("CloseReplayQueue", Scope::LOCAL_AND_REMOTE, OnError::IGNORE) {}
  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>&) override {}
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  // CONTINUE makes the local loop hand the operation on without marking it ready, so a waiting
  // close is released only by the remote loop.
  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override { return ""; }
};

// Builds the mailboxes but starts nothing; operations sent to a queue that was not made by
// create() would just sit there.
ReplayQueue::ReplayQueue(std::weak_ptr<Owner> owner)
    : owner_(std::move(owner)), local_queue_(OpMailbox::create()), remote_queue_(OpMailbox::create()) {}

std::shared_ptr<ReplayQueue> ReplayQueue::create(std::weak_ptr<Owner> owner) {
  auto queue = std::make_shared<ReplayQueue>(std::move(owner));
  // Both loops are static and take the pointer by value, so each coroutine frame owns a reference
  // while it is suspended.
  Halcyra::spawn(do_replay_local_async(queue), "ReplayQueue.do_replay_local_async");
  Halcyra::spawn(do_replay_remote_async(queue), "ReplayQueue.do_replay_remote_async");
  return queue;
}

ReplayQueue::~ReplayQueue() {
  if (notification_timer_) notification_timer_->cancel();
}

// The class is private to the queue, so no operation from outside can pass this test and slip in
// after closing has begun.
bool ReplayQueue::is_close_op(const ReplayOperation& op) {
  return dynamic_cast<const CloseReplayQueue*>(&op);
}

// The queue holds its owner weakly and may still log after the folder is gone, hence the
// substitute text.
std::string ReplayQueue::owner_text() const {
  auto owner = owner_.lock();
  return owner ? owner->to_string() : std::string("(released folder)");
}

Glib::Error ReplayQueue::not_available() const {
  return make_engine_error(EngineError::NOT_AVAILABLE,
                           Halcyra::format("Folder %s not available", owner_text().c_str()));
}

std::string ReplayQueue::to_string() const {
  return Halcyra::format(
      "ReplayQueue:%s (notification=%d local=%d local_active=%s remote=%d remote_active=%s)",
      owner_text().c_str(), int(notification_queue_.size()), local_queue_->get_size(),
      yes_no(bool(local_active_)), remote_queue_->get_size(), yes_no(bool(remote_active_)));
}

bool ReplayQueue::schedule(const std::shared_ptr<ReplayOperation>& op) {
  // The close operation is scheduled when the state is already CLOSING, so it has to be let
  // through here.
  if (state_ != State::OPEN && !is_close_op(*op)) {
    HLOG_DEBUG("Unable to schedule replay operation %s on %s: replay queue closed", op->to_string().c_str(),
               to_string().c_str());
    return false;
  }
  // The number is used up even if the mailbox refuses the operation: numbers rise in submission
  // order but may have gaps.
  op->set_submission_number(next_submission_number_++);
  bool sent = local_queue_->send(op);
  if (sent) notify_scheduled(op);
  return sent;
}

bool ReplayQueue::schedule_server_notification(const std::shared_ptr<ReplayOperation>& op) {
  if (state_ != State::OPEN) {
    HLOG_DEBUG("Unable to schedule notification operation %s on %s: replay queue closed",
               op->to_string().c_str(), to_string().c_str());
    return false;
  }
  notification_queue_.push_back(op);
  // Each arrival restarts the hold. With 1000 ms, notifications arriving at 0, 400 and 900 ms are
  // scheduled together at about 1900 ms.
  if (notification_timer_) notification_timer_->cancel();
  // A strong reference in the callback would let the timer keep a released queue alive.
  std::weak_ptr<ReplayQueue> weak = weak_from_this();
  notification_timer_ = Scheduler::after_msec(
      notification_hold_ms_,
      [weak] {
        if (auto self = weak.lock()) self->on_notification_timer();
        return false;
      },
      G_PRIORITY_DEFAULT);
  return true;
}

// Called by the timer and also directly by a flushing close, which may find nothing held. The
// operations get their submission numbers only now, behind whatever was scheduled during the hold.
void ReplayQueue::on_notification_timer() {
  notification_timer_.reset();
  if (notification_queue_.empty()) return;
  HLOG_DEBUG("%s: Scheduling %d held server notification operations", owner_text().c_str(),
             int(notification_queue_.size()));
  // The list is emptied before scheduling, because a handler of the scheduled signal may add new
  // notifications while the loop runs.
  auto held = std::move(notification_queue_);
  notification_queue_.clear();
  for (auto& op : held)
    if (!schedule(op))
      HLOG_DEBUG("Unable to schedule notification operation %s on %s", op->to_string().c_str(),
                 to_string().c_str());
}

void ReplayQueue::notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) {
  // Snapshots: an operation may react by changing what the queue holds.
  auto held = notification_queue_;
  for (auto& op : held) op->notify_remote_removed_position(removed);
  for (auto& op : std::vector(local_queue_->get_all().begin(), local_queue_->get_all().end()))
    op->notify_remote_removed_position(removed);
  // A running operation is no longer in its mailbox, so it is told separately; the copied pointer
  // keeps it alive if its reaction leads to the slot being cleared.
  if (auto op = local_active_) op->notify_remote_removed_position(removed);
  for (auto& op : std::vector(remote_queue_->get_all().begin(), remote_queue_->get_all().end()))
    op->notify_remote_removed_position(removed);
  if (auto op = remote_active_) op->notify_remote_removed_position(removed);
}

void ReplayQueue::notify_remote_removed_ids(const ReplayOperation::IdList& ids) {
  auto held = notification_queue_;
  for (auto& op : held) op->notify_remote_removed_ids(ids);
  for (auto& op : std::vector(local_queue_->get_all().begin(), local_queue_->get_all().end()))
    op->notify_remote_removed_ids(ids);
  if (auto op = local_active_) op->notify_remote_removed_ids(ids);
  for (auto& op : std::vector(remote_queue_->get_all().begin(), remote_queue_->get_all().end()))
    op->notify_remote_removed_ids(ids);
  if (auto op = remote_active_) op->notify_remote_removed_ids(ids);
}

void ReplayQueue::get_ids_to_be_remote_removed(ReplayOperation::IdList& ids) {
  // This and the two queries below walk the live mailboxes without a snapshot, so an operation's
  // answer must not add to or remove from the queue.
  for (auto& op : remote_queue_->get_all()) op->get_ids_to_be_remote_removed(ids);
  if (remote_active_) remote_active_->get_ids_to_be_remote_removed(ids);
}

void ReplayQueue::get_ids_with_pending_flags(ReplayOperation::IdList& ids) {
  for (auto& op : local_queue_->get_all()) op->get_ids_with_pending_flags(ids);
  if (local_active_) local_active_->get_ids_with_pending_flags(ids);
  for (auto& op : remote_queue_->get_all()) op->get_ids_with_pending_flags(ids);
  if (remote_active_) remote_active_->get_ids_with_pending_flags(ids);
}

void ReplayQueue::apply_pending_flags(const ImapDB::EmailIdentifier& id, EmailFlags& flags) const {
  // The walk goes from the oldest submission to the newest, so the later change wins: if a waiting
  // remote operation sets a flag and a newer one in the local queue clears it, the flag ends up
  // cleared. Any other order could show the user an outdated state.
  if (remote_active_) remote_active_->apply_pending_flags(id, flags);
  for (auto& op : remote_queue_->get_all()) op->apply_pending_flags(id, flags);
  if (local_active_) local_active_->apply_pending_flags(id, flags);
  for (auto& op : local_queue_->get_all()) op->apply_pending_flags(id, flags);
}

Halcyra::Task<void> ReplayQueue::close_async(bool flush_pending, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // A second close returns at once and does not wait for the first one to end.
  if (state_ != State::OPEN) co_return;
  // Keeps the queue alive across the waits below, even if the caller lets go of it.
  auto self = shared_from_this();
  if (notification_timer_) {
    notification_timer_->cancel();
    notification_timer_.reset();
  }
  // Has to come before the state changes, since schedule() refuses ordinary operations once the
  // queue is no longer OPEN.
  if (flush_pending) on_notification_timer();
  state_ = State::CLOSING;
  flushing_ = flush_pending;
  // Wakes a remote operation sleeping before its retry; it then ends with its error and does not
  // hold up the close for as long as 60 seconds.
  closing_cancellable_->cancel();
  notify_closing();

  // Dropping comes before the close operation is queued, so the loops have little left to run
  // ahead of it.
  if (!flush_pending) co_await drop_pending_async();

  auto close_op = std::make_shared<CloseReplayQueue>();
  if (!schedule(close_op)) HLOG_CRITICAL("%s: the close operation was refused", to_string().c_str());
  // The remote loop marks the queue closed when the close operation has passed, so a cancelled wait
  // here leaves nothing half-closed.
  co_await close_op->wait_for_ready_async(std::move(cancellable));
}

Halcyra::Task<void> ReplayQueue::abandon_pending_async() {
  // Does nothing while the queue is open or once it is closed; the close operation already under
  // way still ends the loops.
  if (state_ != State::CLOSING) co_return;
  auto self = shared_from_this();
  co_await drop_pending_async();
}

Halcyra::Task<void> ReplayQueue::drop_pending_async() {
  // Dropped work still has waiters: each learns that the folder went away under it. The close
  // operation itself stays queued.
  auto err = std::make_exception_ptr(not_available());
  auto held = std::move(notification_queue_);
  notification_queue_.clear();
  // Held notifications were not scheduled yet, so their waiters get the error but no failed signal
  // is sent.
  for (auto& op : held) op->notify_ready(err);
  auto take = [](OpMailbox& mailbox) {
    return mailbox.revoke_matching(
        [](const std::shared_ptr<ReplayOperation>& op) { return !is_close_op(*op); });
  };
  // The local half of these has not started, so there is nothing to back out.
  for (auto& op : take(*local_queue_)) {
    op->notify_ready(err);
    notify_failed(op);
  }
  // The whole batch is taken out before the first wait, so the remote loop cannot pick up an
  // operation that is being backed out here. Backing out comes before the waiters are told, so
  // they see the store as it is after the undo.
  for (auto& op : take(*remote_queue_)) {
    if (!journal_keeps(*op, err)) {
      auto backout_err = co_await backout_async(op);
      if (backout_err)
        HLOG_DEBUG("Error backing out operation %s: %s", op->to_string().c_str(),
                   error_message(backout_err).c_str());
    }
    // Whatever the server has not confirmed stays in the journal for the next replay.
    settle_journal_entry(*op, err);
    op->notify_ready(err);
    notify_failed(op);
  }
}

Halcyra::Task<void> ReplayQueue::do_replay_local_async(std::shared_ptr<ReplayQueue> self) {
  for (;;) {
    std::shared_ptr<ReplayOperation> op;
    try {
      op = co_await self->local_queue_->recv_async();
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to receive next replay operation on local queue %s: %s", self->to_string().c_str(),
                 e.what().c_str());
      break;
    }
    // Set before anything is awaited, so removals and flag queries arriving during the local half
    // still reach the operation.
    self->local_active_ = op;
    bool is_close = is_close_op(*op);
    auto scope = op->get_scope();
    // The scope picks the halves: REMOTE_ONLY skips the local half and its two signals, and
    // LOCAL_ONLY is not sent on to the remote queue.
    bool run_local = scope != ReplayOperation::Scope::REMOTE_ONLY;
    bool enqueue = scope != ReplayOperation::Scope::LOCAL_ONLY;

    if (run_local) {
      self->notify_locally_executing(op);
      std::exception_ptr local_err;
      auto status = ReplayOperation::Status::CONTINUE;
      try {
        status = co_await op->replay_local_async();
      } catch (...) {
        local_err = std::current_exception();
      }
      if (local_err) {
        HLOG_DEBUG("Replay local error for %s on %s: %s", op->to_string().c_str(), self->to_string().c_str(),
                   error_message(local_err).c_str());
        // A local error ends the operation whatever its scope; the remote half does not run, and
        // no backout is made.
        op->notify_ready(local_err);
        enqueue = false;
      } else if (status == ReplayOperation::Status::COMPLETED) {
        // COMPLETED cuts short even a LOCAL_AND_REMOTE operation whose answer was found locally.
        enqueue = false;
        op->notify_ready(nullptr);
      } else if (!enqueue) {
        // A LOCAL_ONLY operation that returned CONTINUE has no further half to run, so it is
        // finished as well.
        op->notify_ready(nullptr);
      }
    }
    if (enqueue && !self->remote_queue_->send(op)) {
      HLOG_DEBUG("Unable to enqueue operation %s for %s remote operation", op->to_string().c_str(),
                 self->to_string().c_str());
    }
    if (run_local) self->notify_locally_executed(op, enqueue);
    if (!enqueue) {
      // Only operations that end here are settled and reported; those passed on get this from the
      // remote loop.
      self->settle_journal_entry(*op, op->get_err());
      self->notify_outcome(op);
    }
    self->local_active_.reset();
    // Nothing can be queued behind the close operation, because schedule() has been refusing other
    // work since before it was sent.
    if (is_close) break;
  }
  HLOG_DEBUG("ReplayQueue.do_replay_local_async %s exiting", self->to_string().c_str());
}

Halcyra::Task<void> ReplayQueue::do_replay_remote_async(std::shared_ptr<ReplayQueue> self) {
  for (;;) {
    std::shared_ptr<ReplayOperation> op;
    try {
      op = co_await self->remote_queue_->recv_async();
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to receive next replay operation on remote queue %s: %s", self->to_string().c_str(),
                 e.what().c_str());
      break;
    }
    self->remote_active_ = op;
    bool is_close = is_close_op(*op);
    bool finished = co_await self->replay_remote_once(op, is_close);
    // Cleared after a retry was arranged too, since the operation is then found in the remote
    // queue again.
    self->remote_active_.reset();
    if (is_close && finished) {
      // Set before the signal, so handlers of closed already see the final state.
      self->state_ = State::CLOSED;
      self->notify_closed();
      break;
    }
  }
  HLOG_DEBUG("ReplayQueue.do_replay_remote_async %s exiting", self->to_string().c_str());
}

Halcyra::Task<bool> ReplayQueue::replay_remote_once(std::shared_ptr<ReplayOperation> op, bool is_close) {
  // Decided for each operation: an outage that one operation met says nothing about the next, which
  // waits for the server side again (the folder reconnects meanwhile).
  bool folder_open = true;
  // A flush waits for the server side too: an operation the queue had not taken yet when the close
  // came may find it not up.
  if (!is_close && (state_ == State::OPEN || (state_ == State::CLOSING && flushing_))) {
    std::exception_ptr wait_err;
    // The locked pointer keeps the folder alive for the whole wait.
    if (auto owner = owner_.lock()) {
      try {
        co_await owner->wait_for_open_async();
      } catch (...) {
        wait_err = std::current_exception();
      }
    } else {
      wait_err = std::make_exception_ptr(not_available());
    }
    if (wait_err) {
      HLOG_DEBUG("Folder %s closed or failed to open, remote replay queue closing: %s", to_string().c_str(),
                 error_message(wait_err).c_str());
      folder_open = false;
    }
  }

  // Sent on each pass: an operation retried twice is announced three times as executing but once
  // as executed.
  notify_remotely_executing(op);
  std::exception_ptr remote_err;
  if (folder_open || is_close) {
    if (op->get_remote_retry_count() > 0)
      HLOG_DEBUG("Retrying op %s on %s", op->to_string().c_str(), to_string().c_str());
    std::exception_ptr err;
    try {
      // The returned status is not looked at, as there is no further half to go on to.
      co_await op->replay_remote_async();
    } catch (...) {
      // Only stored here, because C++ does not allow co_await inside a handler and both the retry
      // and the backout have to wait.
      err = std::current_exception();
    }
    if (err) {
      auto policy = op->get_on_remote_error();
      HLOG_DEBUG("Replay remote error for %s on %s: %s (%s)", op->to_string().c_str(), to_string().c_str(),
                 error_message(err).c_str(), ReplayOperation::value_name(policy));
      // A lost connection is worth another try once the server side is back; a refusal by the server
      // is the operation's answer, and tries are capped and spaced so a fault cannot loop for ever.
      int retries = op->get_remote_retry_count();
      if (policy == ReplayOperation::OnError::RETRY && state_ == State::OPEN && is_hard_failure(err) &&
          !is_server_refusal(err) && retries < max_remote_retries_) {
        HLOG_DEBUG("Schedule op retry %s on %s", op->to_string().c_str(), to_string().c_str());
        op->set_remote_retry_count(retries + 1);
        // With the default 500 ms the five retries wait 500, 1000, 2000, 4000 and 8000 ms. A
        // higher limit would reach the 60000 ms cap at the eighth, where 500 << 7 is 64000; the
        // shift stops at 20 so that a large count cannot overflow it.
        uint64_t delay = std::min<uint64_t>(uint64_t(retry_delay_ms_) << std::min(retries, 20), 60000);
        bool waited = true;
        try {
          // The remote loop sleeps along with the operation, so the remote halves behind it wait
          // too.
          co_await Halcyra::sleep_ms(delay, closing_cancellable_);
        } catch (const Glib::Error&) {
          waited = false;
        }
        // The queue may have begun to close during the sleep; then the operation is not sent again
        // and falls through to end with its error.
        if (waited && state_ == State::OPEN) {
          remote_queue_->send(op);
          // The operation is not marked ready, so its waiters go on waiting for the next pass.
          co_return false;
        }
      }
      // An ignored error leaves remote_err empty: the operation is not backed out, its journal
      // entry is settled as a success and it is reported as completed.
      if (policy == ReplayOperation::OnError::IGNORE) {
        HLOG_DEBUG("Ignoring op %s on %s", op->to_string().c_str(), to_string().c_str());
      } else {
        HLOG_DEBUG("Throwing remote error for op %s on %s: %s", op->to_string().c_str(), to_string().c_str(),
                   error_message(err).c_str());
        // RETRY ends up here as well when its tries are used up or the error does not qualify, and
        // then behaves like THROW.
        remote_err = err;
      }
    }
  } else {
    // The error policy is not consulted when the folder did not open, so even an IGNORE operation
    // ends with "not available".
    remote_err = std::make_exception_ptr(not_available());
  }

  if (remote_err && !is_close && !journal_keeps(*op, remote_err)) {
    // The local change is undone before the waiters hear of the failure. If the undo itself fails,
    // that error goes only to the backout-failed signal; waiters still get the remote error.
    notify_backing_out(op, remote_err);
    auto backout_err = co_await backout_async(op);
    if (backout_err)
      notify_backout_failed(op, backout_err);
    else
      notify_backed_out(op, remote_err);
  }
  settle_journal_entry(*op, remote_err);
  op->notify_ready(remote_err);
  notify_remotely_executed(op);
  // Reads the operation's error, so it has to follow notify_ready().
  notify_outcome(op);
  co_return true;
}

// Returns the failure as a value instead of throwing, so a failed undo cannot stop the remaining
// steps of the caller.
Halcyra::Task<std::exception_ptr> ReplayQueue::backout_async(std::shared_ptr<ReplayOperation> op) {
  try {
    co_await op->backout_local_async();
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

void ReplayQueue::settle_journal_entry(const ReplayOperation& op, const std::exception_ptr& err) {
  if (op.get_journal_id() == 0) return;
  // If the folder is already gone, nobody is told and the entry is left as it was.
  if (auto owner = owner_.lock()) owner->settle_journal_entry(op.get_journal_id(), err);
}

void ReplayQueue::notify_outcome(const std::shared_ptr<ReplayOperation>& op) {
  if (op->get_err())
    notify_failed(op);
  else
    notify_completed(op);
}

#define REPLAY_LINE(...) MIREL_LOG_DEBUG(LoggingFlag::REPLAY, __VA_ARGS__)

// These methods emit the signal first and then log; they are virtual, and an override that does
// not call the base version silences the signal for its listeners.
void ReplayQueue::notify_scheduled(const std::shared_ptr<ReplayOperation>& op) {
  scheduled_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::scheduled: %s", to_string().c_str(), op->to_string().c_str());
}
void ReplayQueue::notify_locally_executing(const std::shared_ptr<ReplayOperation>& op) {
  locally_executing_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::locally-executing: %s", to_string().c_str(), op->to_string().c_str());
}
// `continuing` is true when the operation goes on to its remote half, false when it ended locally.
void ReplayQueue::notify_locally_executed(const std::shared_ptr<ReplayOperation>& op, bool continuing) {
  locally_executed_.emit(op, continuing);
  REPLAY_LINE("[%s] ReplayQueue::locally-executed: %s continuing=%s", to_string().c_str(),
              op->to_string().c_str(), yes_no(continuing));
}
void ReplayQueue::notify_remotely_executing(const std::shared_ptr<ReplayOperation>& op) {
  remotely_executing_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::remotely-executing: %s", to_string().c_str(), op->to_string().c_str());
}
void ReplayQueue::notify_remotely_executed(const std::shared_ptr<ReplayOperation>& op) {
  remotely_executed_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::remotely-executed: %s", to_string().c_str(), op->to_string().c_str());
}
void ReplayQueue::notify_backing_out(const std::shared_ptr<ReplayOperation>& op,
                                     const std::exception_ptr& err) {
  backing_out_.emit(op, err);
  REPLAY_LINE("[%s] ReplayQueue::backout-out: %s err=%s", to_string().c_str(), op->to_string().c_str(),
              error_message(err).c_str());
}
// `err` is the remote error that led to the undo, whereas notify_backout_failed() gets the error
// of the undo itself.
void ReplayQueue::notify_backed_out(const std::shared_ptr<ReplayOperation>& op,
                                    const std::exception_ptr& err) {
  backed_out_.emit(op, err);
  REPLAY_LINE("[%s] ReplayQueue::backed-out: %s err=%s", to_string().c_str(), op->to_string().c_str(),
              error_message(err).c_str());
}
void ReplayQueue::notify_backout_failed(const std::shared_ptr<ReplayOperation>& op,
                                        const std::exception_ptr& err) {
  backout_failed_.emit(op, err);
  REPLAY_LINE("[%s] ReplayQueue::backout-failed: %s err=%s", to_string().c_str(), op->to_string().c_str(),
              error_message(err).c_str());
}
void ReplayQueue::notify_completed(const std::shared_ptr<ReplayOperation>& op) {
  completed_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::completed: %s", to_string().c_str(), op->to_string().c_str());
}
// Also sent for operations dropped by a close, which do not pass through notify_outcome().
void ReplayQueue::notify_failed(const std::shared_ptr<ReplayOperation>& op) {
  failed_.emit(op);
  REPLAY_LINE("[%s] ReplayQueue::failed: %s", to_string().c_str(), op->to_string().c_str());
}
// By now the state is CLOSING, so an ordinary operation scheduled from a handler is refused.
void ReplayQueue::notify_closing() {
  closing_.emit();
  REPLAY_LINE("[%s] ReplayQueue::closing", to_string().c_str());
}
void ReplayQueue::notify_closed() {
  closed_.emit();
  REPLAY_LINE("[%s] ReplayQueue::closed", to_string().c_str());
}

}  // namespace Mirel::ImapEngine
