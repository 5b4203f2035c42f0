/*
 * Gives up one open of the folder as a local-only operation; the owner's answer is in is_closing
 * before waiters are released, and stays false if the owner throws.
 */
#include "mail/engine/imap-engine/replay-ops/user-close.h"

namespace Mirel::ImapEngine {

UserClose::UserClose(std::shared_ptr<ReplayQueue::Owner> owner, Glib::RefPtr<Gio::Cancellable> cancellable)
    : ReplayOperation("UserClose", Scope::LOCAL_ONLY, OnError::THROW),
      owner_(std::move(owner)),
      cancellable_(std::move(cancellable)) {}

Halcyra::Task<ReplayOperation::Status> UserClose::replay_local_async() {
  is_closing = co_await owner_->user_close_async(cancellable_);
  co_return Status::COMPLETED;
}

}  // namespace Mirel::ImapEngine
