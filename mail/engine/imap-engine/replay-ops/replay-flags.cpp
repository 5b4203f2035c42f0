/*
 * Carries one message's pushed flags to the owner, following the message's position while it
 * waits. Once the message is expunged the position is dropped, and the remote half then completes
 * without calling the owner.
 */
#include "mail/engine/imap-engine/replay-ops/replay-flags.h"

#include "common/printf.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/sequence-number.h"

namespace Mirel::ImapEngine {

ReplayFlags::ReplayFlags(std::shared_ptr<ReplayQueue::Owner> owner,
                         std::shared_ptr<Imap::SequenceNumber> position, std::shared_ptr<Imap::UID> uid,
                         std::shared_ptr<Imap::MessageFlags> flags)
    : ReplayOperation("FlagsUpdate", Scope::REMOTE_ONLY, OnError::IGNORE),
      owner_(std::move(owner)),
      position_(std::move(position)),
      uid_(std::move(uid)),
      flags_(std::move(flags)) {}

void ReplayFlags::notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) {
  if (!position_ || !removed) return;
  // For position 5, an expunge of 5 clears it, an expunge of 3 makes it 4, and an expunge of 7
  // leaves it alone. A new object is created, so other holders of the old position see no change.
  if (removed->get_value() == position_->get_value())
    position_.reset();
  else if (removed->get_value() < position_->get_value())
    position_ = Imap::SequenceNumber::create(position_->get_value() - 1);
}

Halcyra::Task<ReplayOperation::Status> ReplayFlags::replay_remote_async() {
  if (position_) co_await owner_->do_replay_remote_flags(position_, uid_, flags_);
  co_return Status::COMPLETED;
}

std::string ReplayFlags::describe_state() const {
  return Halcyra::format("position=%s flags=%s", position_ ? position_->to_string().c_str() : "(gone)",
                         flags_->to_string().c_str());
}

}  // namespace Mirel::ImapEngine
