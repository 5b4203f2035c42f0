/*
 * Carries a pending move to one of its ends: an explicit commit or revoke, the closing of the
 * source folder, release, or the loss of its emails or folders. The signal handlers and the
 * destructor test validity first, and each path that settles the move clears it, so a later one
 * finds nothing to do. The journal entry goes along: it passes to the commit operation, is removed
 * when the move is dropped, or is released to the journal if the source is already closed.
 */
#include "mail/engine/imap-engine/revokable-move.h"

#include <utility>

#include "common/log.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap-engine/replay-ops/move-email-commit.h"
#include "mail/engine/imap-engine/replay-ops/move-email-revoke.h"
#include "mail/engine/imap-engine/revokable-committed-move.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

RevokableMove::RevokableMove(std::shared_ptr<GenericAccount> account, std::shared_ptr<MinimalFolder> source,
                             std::shared_ptr<FolderPath> destination, ReplayOperation::IdList move_ids,
                             uint32_t commit_timeout_sec)
    // Released, the move commits at once, so its timer must not keep it alive until then.
    : Revokable(commit_timeout_sec, false),
      account_(account),
      source_(std::move(source)),
      destination_(std::move(destination)),
      move_ids_(std::move(move_ids)) {
  // The handlers capture a bare this, so they may run only as long as connections_ holds them.
  connections_ +=
      source_->signal_email_removed().connect([this](const Folder::IdList& ids) { on_removed(ids); });
  connections_ +=
      source_->signal_marked_email_removed().connect([this](const Folder::IdList& ids) { on_removed(ids); });
  // An orderly close commits the move with the folder's last operations.
  connections_ += source_->signal_closing().connect([this](MinimalFolder::FinalOps& final_ops) {
    if (!get_valid()) return;
    // The operation takes the journal id with it; clearing validity next keeps the destructor from
    // scheduling a second commit.
    final_ops.push_back(make_commit());
    set_invalid();
  });
  if (account)
    connections_ += account->signal_folders_available_unavailable().connect(
        [this](const std::optional<Account::FolderList>&,
               const std::optional<Account::FolderList>& unavailable) {
          // Losing either end of the move is enough to drop it. Paths are compared by value, and
          // the first match returns, so a list naming both folders is handled once.
          if (!get_valid() || !unavailable) return;
          for (auto& folder : *unavailable)
            if (*folder->get_path() == *source_->get_path() || *folder->get_path() == *destination_) {
              forget_journal_entry();
              set_invalid();
              return;
            }
        });
}

RevokableMove::~RevokableMove() {
  // Cut off first, so that no handler runs on a half-destroyed object.
  connections_.clear();
  if (!get_valid()) return;
  if (source_->get_open_state() != FolderOpenState::CLOSED) {
    HLOG_DEBUG("Freeing revokable, scheduling move %d emails from %s to %s", int(move_ids_.size()),
               source_->get_path()->to_string().c_str(), destination_->to_string().c_str());
    // An exception leaving a destructor would end the program, so a Glib error from scheduling is
    // only logged.
    try {
      // The bare operation is queued because internal_commit_async needs shared_from_this, which
      // no longer works once the last owner is gone.
      source_->schedule_op(make_commit());
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("Move from %s to %s failed: %s", source_->get_path()->to_string().c_str(),
                 destination_->to_string().c_str(), err.what().c_str());
    }
  } else {
    // Left to the journal's replay at the next open.
    if (journal_id_ != 0)
      if (auto journal = source_->get_replay_journal()) journal->release(journal_id_);
    HLOG_DEBUG("Not scheduling freed move revokable for %s, open_state=%d",
               source_->get_path()->to_string().c_str(), int(source_->get_open_state()));
  }
}

void RevokableMove::on_removed(const Folder::IdList& ids) {
  if (!get_valid()) return;
  // Ids outside the move are ignored. With 4, 7 and 9 to move, a removal of 7 and 12 leaves 4 and
  // 9; once those go too, the move ends without a commit.
  for (auto& id : ids) std::erase_if(move_ids_, [&](const auto& moved) { return moved->equal_to(*id); });
  if (move_ids_.empty()) {
    forget_journal_entry();
    set_invalid();
  }
}

std::shared_ptr<MoveEmailCommit> RevokableMove::make_commit(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto op = std::make_shared<MoveEmailCommit>(source_, move_ids_, destination_, std::move(cancellable));
  // Exchanging with 0 leaves the entry with one owner: a later forget_journal_entry here does
  // nothing.
  op->set_journal_id(std::exchange(journal_id_, 0));
  return op;
}

void RevokableMove::forget_journal_entry() {
  if (journal_id_ == 0) return;
  if (auto journal = source_->get_replay_journal()) journal->remove(journal_id_);
  journal_id_ = 0;
}

Halcyra::Task<void> RevokableMove::internal_commit_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  auto op = make_commit(cancellable);
  std::exception_ptr failure;
  try {
    // The base-class pointer is given away, while op stays to read destination_uids after the
    // replay.
    std::shared_ptr<ReplayOperation> replayed = op;
    co_await source_->exec_op_async(std::move(replayed), cancellable);
    // If the account is gone, lock gives null and a later revoke of the committed move raises
    // NOT_OPEN.
    notify_committed(Revokable::create<RevokableCommittedMove>(account_.lock(), source_->get_path(),
                                                               destination_, op->destination_uids));
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs after a failure too, so the destructor does not schedule the move again.
  set_invalid();
  if (failure) std::rethrow_exception(failure);
}

Halcyra::Task<void> RevokableMove::internal_revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  std::shared_ptr<ReplayOperation> op = std::make_shared<MoveEmailRevoke>(source_, move_ids_, cancellable);
  std::exception_ptr failure;
  try {
    co_await source_->exec_op_async(op, cancellable);
    // Reached only when the operation succeeded; if it throws, the entry stays in the journal.
    forget_journal_entry();
    notify_revoked();
  } catch (...) {
    failure = std::current_exception();
  }
  set_invalid();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Mirel::ImapEngine
