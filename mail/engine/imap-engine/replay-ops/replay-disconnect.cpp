/*
 * Turns the reason for a lost connection into a folder close reason and schedules the close on the
 * idle queue. The operation itself completes without waiting for that close, so its being ready
 * does not mean that the folder is closed.
 */
#include "mail/engine/imap-engine/replay-ops/replay-disconnect.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/common/scheduler.h"

namespace Mirel::ImapEngine {

namespace {
// The parameters are taken by value and so live in the coroutine's frame. They keep the owner
// alive across the wait, even when the idle callback and its captures are gone.
Halcyra::Task<void> close_owner(std::shared_ptr<ReplayQueue::Owner> owner, FolderCloseReason remote_reason,
                                bool flush_pending, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await owner->close_internal_async(FolderCloseReason::LOCAL_CLOSE, remote_reason, flush_pending,
                                       std::move(cancellable));
}
}  // namespace

ReplayDisconnect::ReplayDisconnect(std::shared_ptr<ReplayQueue::Owner> owner, Reason reason,
                                   bool flush_pending, Glib::RefPtr<Gio::Cancellable> cancellable)
    : ReplayOperation("Disconnect", Scope::LOCAL_ONLY, OnError::THROW),
      owner_(std::move(owner)),
      reason_(reason),
      flush_pending_(flush_pending),
      cancellable_(std::move(cancellable)) {}

Halcyra::Task<ReplayOperation::Status> ReplayDisconnect::replay_local_async() {
  HLOG_DEBUG("%s ReplayDisconnect reason=%s", owner_->to_string().c_str(),
             Imap::ClientSession::disconnect_reason_to_string(reason_));
  auto remote_reason = Imap::ClientSession::disconnect_reason_is_error(reason_)
                           ? FolderCloseReason::REMOTE_ERROR
                           : FolderCloseReason::REMOTE_CLOSE;
  // The callback runs after this coroutine has returned, so it holds a shared pointer to the
  // operation whose members it reads.
  auto self = std::static_pointer_cast<ReplayDisconnect>(shared_from_this());
  Scheduler::on_idle(
      [self, remote_reason] {
        Halcyra::spawn(close_owner(self->owner_, remote_reason, self->flush_pending_, self->cancellable_),
                       "ReplayDisconnect close");
        // False removes the idle source, so the close is started once.
        return false;
      },
      G_PRIORITY_DEFAULT_IDLE);
  co_return Status::COMPLETED;
}

std::string ReplayDisconnect::describe_state() const {
  return Halcyra::format("reason=%s", Imap::ClientSession::disconnect_reason_to_string(reason_));
}

}  // namespace Mirel::ImapEngine
