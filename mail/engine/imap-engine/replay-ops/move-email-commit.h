#pragma once
// The server half of a move: each UID set moved with MOVE where the server offers it, else copied to
// the destination and then removed at the source, one set after another; a retry goes on with the sets left,
// and a failure shows again only the emails that were not moved.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <vector>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class FolderPath;
}
namespace Mirel::Imap {
class MessageSet;
class UID;
}  // namespace Mirel::Imap

namespace Mirel::ImapEngine {

class MinimalFolder;

class MoveEmailCommit : public SendReplayOperation {
 public:
  MoveEmailCommit(std::shared_ptr<MinimalFolder> engine, IdList to_move,
                  std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The copies' UIDs in the destination, from COPYUID.
  std::vector<std::shared_ptr<Imap::UID>> destination_uids;

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList& ids) override;
  Halcyra::Task<Status> replay_local_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override;
  std::string describe_state() const override;

 private:
  struct PendingSet {
    std::shared_ptr<Imap::MessageSet> msg_set;
    std::vector<std::shared_ptr<Imap::UID>> uids;
  };

  // The journal entry's UIDs: these are moved (or, with `copied`, copied and awaiting their expunge).
  void journal_progress(const std::vector<int64_t>& uids, bool copied);

  std::shared_ptr<MinimalFolder> engine_;
  IdList to_move_;
  std::shared_ptr<FolderPath> destination_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::optional<std::vector<PendingSet>> pending_sets_;
  // UIDs of the sets copied and removed at the source.
  std::vector<int64_t> moved_uids_;
};

}  // namespace Mirel::ImapEngine
