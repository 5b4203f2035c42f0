#pragma once
// A message the server expunged: detached from the local store in its turn among the remote halves,
// at the position and count reported with the expunge.
#include <memory>

#include "mail/engine/imap-engine/replay-queue.h"

namespace Mirel::ImapEngine {

class ReplayRemoval : public ReplayOperation {
 public:
  ReplayRemoval(std::shared_ptr<ReplayQueue::Owner> owner, int remote_count,
                std::shared_ptr<Imap::SequenceNumber> position);

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>&) override {}
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<ReplayQueue::Owner> owner_;
  int remote_count_;
  std::shared_ptr<Imap::SequenceNumber> position_;
};

}  // namespace Mirel::ImapEngine
