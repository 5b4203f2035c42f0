/*
 * Holds the positions of newly announced messages until the remote half hands them to the owner.
 * Each expunge reported meanwhile rebuilds the list, so the owner gets positions that match the
 * server's current numbering.
 */
#include "mail/engine/imap-engine/replay-ops/replay-append.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/imap/message/sequence-number.h"

namespace Mirel::ImapEngine {

ReplayAppend::ReplayAppend(std::shared_ptr<ReplayQueue::Owner> owner, int remote_count, Positions positions)
    : ReplayOperation("Append", Scope::REMOTE_ONLY, OnError::IGNORE),
      owner_(std::move(owner)),
      remote_count_(remote_count),
      positions_(std::move(positions)) {}

// By IMAP's numbering, expunging message 3 turns position 5 into 4. A position with no shifted
// value is left out of the new list.
void ReplayAppend::notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) {
  Positions shifted;
  for (auto& position : positions_) {
    auto moved = position->shift_for_removed(*removed);
    HLOG_DEBUG("%s: ReplayAppend remote unsolicited remove: %s -> %s", owner_->to_string().c_str(),
               position->to_string().c_str(), moved ? moved->to_string().c_str() : "(null)");
    // Must follow the log line, which still reads `moved`; the move empties it.
    if (moved) shifted.push_back(std::move(moved));
  }
  positions_ = std::move(shifted);
}

Halcyra::Task<ReplayOperation::Status> ReplayAppend::replay_remote_async() {
  if (!positions_.empty()) co_await owner_->do_replay_appended_messages(remote_count_, positions_);
  co_return Status::CONTINUE;
}

std::string ReplayAppend::describe_state() const {
  return Halcyra::format("remote_count=%d positions.size=%d", remote_count_, int(positions_.size()));
}

}  // namespace Mirel::ImapEngine
