#pragma once
// Removes emails from a folder for good: hidden in the local store and announced at once, then flagged
// deleted and expunged on the server; a failure for good shows them again.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>

#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel::ImapEngine {

class MinimalFolder;

class RemoveEmail : public SendReplayOperation {
 public:
  RemoveEmail(std::shared_ptr<MinimalFolder> engine, IdList to_remove,
              Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList& ids) override;
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override;
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  IdList to_remove_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  // The emails whose marker this operation set; none until the local half ran.
  std::optional<IdList> removed_ids_;
  int count_before_ = 0;
};

}  // namespace Mirel::ImapEngine
