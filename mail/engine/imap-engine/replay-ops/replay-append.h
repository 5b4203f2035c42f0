#pragma once
// New messages the server announced: fetched and stored in their turn among the remote halves. Their
// positions follow the expunges reported while the operation waits.
#include <memory>
#include <vector>

#include "mail/engine/imap-engine/replay-queue.h"

namespace Mirel::ImapEngine {

class ReplayAppend : public ReplayOperation {
 public:
  using Positions = std::vector<std::shared_ptr<Imap::SequenceNumber>>;
  ReplayAppend(std::shared_ptr<ReplayQueue::Owner> owner, int remote_count, Positions positions);

  const Positions& get_positions() const { return positions_; }

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) override;
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<ReplayQueue::Owner> owner_;
  int remote_count_;
  Positions positions_;
};

}  // namespace Mirel::ImapEngine
