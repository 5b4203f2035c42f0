#pragma once
// FLAGS the server pushed for one message (another client changed them): stored and announced in its
// turn among the remote halves. The position follows the expunges reported while it waits.
#include <memory>

#include "mail/engine/imap-engine/replay-queue.h"

namespace Mirel::Imap {
class MessageFlags;
class UID;
}  // namespace Mirel::Imap

namespace Mirel::ImapEngine {

class ReplayFlags : public ReplayOperation {
 public:
  ReplayFlags(std::shared_ptr<ReplayQueue::Owner> owner, std::shared_ptr<Imap::SequenceNumber> position,
              std::shared_ptr<Imap::UID> uid, std::shared_ptr<Imap::MessageFlags> flags);

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) override;
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<ReplayQueue::Owner> owner_;
  // None once the message itself was expunged.
  std::shared_ptr<Imap::SequenceNumber> position_;
  std::shared_ptr<Imap::UID> uid_;
  std::shared_ptr<Imap::MessageFlags> flags_;
};

}  // namespace Mirel::ImapEngine
