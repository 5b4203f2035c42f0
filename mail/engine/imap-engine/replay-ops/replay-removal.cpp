/*
 * Carries an expunge through the replay queue as an operation whose local half does nothing: the
 * remote half passes the count and position on to the owner, and an error thrown there is ignored
 * by the queue instead of being backed out.
 */
#include "mail/engine/imap-engine/replay-ops/replay-removal.h"

#include "common/printf.h"
#include "mail/engine/imap/message/sequence-number.h"

namespace Mirel::ImapEngine {

ReplayRemoval::ReplayRemoval(std::shared_ptr<ReplayQueue::Owner> owner, int remote_count,
                             std::shared_ptr<Imap::SequenceNumber> position)
    : ReplayOperation("Removal", Scope::LOCAL_AND_REMOTE, OnError::IGNORE),
      owner_(std::move(owner)),
      remote_count_(remote_count),
      position_(std::move(position)) {}

Halcyra::Task<ReplayOperation::Status> ReplayRemoval::replay_remote_async() {
  co_await owner_->do_replay_removed_message(remote_count_, position_);
  co_return Status::CONTINUE;
}

std::string ReplayRemoval::describe_state() const {
  return Halcyra::format("position=%s", position_->to_string().c_str());
}

}  // namespace Mirel::ImapEngine
