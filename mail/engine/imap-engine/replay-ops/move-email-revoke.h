/*
 * Works on the local store alone: the scope is local only, so the remote half and the back-out
 * have nothing to do.
 */
#pragma once
// The undo of a move not yet committed: the hidden emails are shown again.
#include <giomm/cancellable.h>

#include <memory>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel::ImapEngine {

class MinimalFolder;

class MoveEmailRevoke : public SendReplayOperation {
 public:
  MoveEmailRevoke(std::shared_ptr<MinimalFolder> engine, IdList to_revoke,
                  Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override { co_return Status::COMPLETED; }
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  // Still open to change until the local half reads it: ids reported gone from the server are
  // removed, so those emails are not shown again.
  IdList to_revoke_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
};

}  // namespace Mirel::ImapEngine
