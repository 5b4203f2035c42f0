#pragma once
// Deletes every email of a folder: all hidden in the local store and announced at once, then exactly
// those expunged on the server, so mail that arrived after the user confirmed is kept.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel::ImapEngine {

class MinimalFolder;

class EmptyFolder : public SendReplayOperation {
 public:
  explicit EmptyFolder(std::shared_ptr<MinimalFolder> engine,
                       Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList& ids) override;
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override;
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::optional<IdList> removed_ids_;
  int prior_count_ = 0;
};

}  // namespace Mirel::ImapEngine
