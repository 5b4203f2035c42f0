#pragma once
// A move that hid emails in the source folder and has not reached the server yet. Undone, the emails
// are shown again; committed (by the caller, 60 s after the move, when released while its source folder
// is open, or at an orderly close of that folder), they are copied to the destination and removed at
// the source.
#include <memory>

#include "common/connections.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class FolderPath;
}

namespace Mirel::ImapEngine {

class GenericAccount;
class MinimalFolder;
class MoveEmailCommit;

class RevokableMove : public Revokable {
 public:
  static constexpr uint32_t COMMIT_TIMEOUT_SEC = 60;

  RevokableMove(std::shared_ptr<GenericAccount> account, std::shared_ptr<MinimalFolder> source,
                std::shared_ptr<FolderPath> destination, ReplayOperation::IdList move_ids,
                uint32_t commit_timeout_sec = COMMIT_TIMEOUT_SEC);
  ~RevokableMove() override;
  // The move's replay journal entry, handed to the commit, dropped by a revoke.
  void set_journal_id(int64_t id) { journal_id_ = id; }

 protected:
  Halcyra::Task<void> internal_revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<void> internal_commit_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;

 private:
  void on_removed(const Folder::IdList& ids);
  std::shared_ptr<MoveEmailCommit> make_commit(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The move will not be made: its journal entry goes.
  void forget_journal_entry();

  std::weak_ptr<GenericAccount> account_;
  std::shared_ptr<MinimalFolder> source_;
  std::shared_ptr<FolderPath> destination_;
  ReplayOperation::IdList move_ids_;
  Halcyra::Connections connections_;
  int64_t journal_id_ = 0;
};

}  // namespace Mirel::ImapEngine
