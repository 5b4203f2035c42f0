#pragma once
// The first step of a move: hides the emails in the source folder's local store and announces them as
// removed. It never reaches the server; the commit does.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class FolderPath;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class MoveEmailPrepare : public SendReplayOperation {
 public:
  // With a `destination`, the move is recorded in the replay journal before the emails are hidden.
  MoveEmailPrepare(std::shared_ptr<MinimalFolder> engine, IdList to_move,
                   Glib::RefPtr<Gio::Cancellable> cancellable = {},
                   std::shared_ptr<FolderPath> destination = {});

  // The emails whose removal mark this operation set; none until the local half ran.
  std::optional<IdList> marked_for_move;
  // The move's journal entry, which the commit or the revoke settles; 0 for none.
  int64_t move_journal_id = 0;

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override { co_return Status::COMPLETED; }
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  IdList to_move_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::shared_ptr<FolderPath> destination_;
};

}  // namespace Mirel::ImapEngine
