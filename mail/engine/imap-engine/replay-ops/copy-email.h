#pragma once
// Copies emails of a folder to another mailbox of the account on the server, in UID sets of at most 50
// sent one after another, and collects the UIDs the copies received there.
#include <giomm/cancellable.h>

#include <memory>
#include <vector>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class FolderPath;
}
namespace Mirel::Imap {
class UID;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class CopyEmail : public SendReplayOperation {
 public:
  CopyEmail(std::shared_ptr<MinimalFolder> engine, IdList to_copy, std::shared_ptr<FolderPath> destination,
            Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Filled by the remote half, in the order the server answered.
  std::vector<std::shared_ptr<Imap::UID>> destination_uids;

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  IdList to_copy_;
  std::shared_ptr<FolderPath> destination_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
};

}  // namespace Mirel::ImapEngine
