/*
 * Hides a set of emails in the source folder's local store and announces them as gone. The local
 * half reads the folder's count, journals the move if a destination was given, sets the removal
 * marks and then announces what was marked. The marked ids and the journal id stay in public
 * members for the later steps of the move.
 */
#include "mail/engine/imap-engine/replay-ops/move-email-prepare.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

MoveEmailPrepare::MoveEmailPrepare(std::shared_ptr<MinimalFolder> engine, IdList to_move,
                                   Glib::RefPtr<Gio::Cancellable> cancellable,
                                   std::shared_ptr<FolderPath> destination)
    : SendReplayOperation("MoveEmailPrepare", only_local(), OnError::RETRY),
      engine_(std::move(engine)),
      to_move_(std::move(to_move)),
      cancellable_(std::move(cancellable)),
      destination_(std::move(destination)) {}

// Trims the result, not the input: until the local half has set marked_for_move there is nothing
// to take out.
void MoveEmailPrepare::notify_remote_removed_ids(const IdList& ids) {
  if (marked_for_move) remove_ids(*marked_for_move, ids);
}

Halcyra::Task<ReplayOperation::Status> MoveEmailPrepare::replay_local_async() {
  if (to_move_.empty()) co_return Status::COMPLETED;
  // Read before anything is hidden, as the base of the new count: 10 on the server and 3 marked
  // announces 7. A negative count is unknown, so the list's size stands in, and 3 marked of 3
  // gives 0.
  int count = engine_->get_remote_counts(nullptr, nullptr);
  if (count < 0) count = int(to_move_.size());
  if (destination_) {
    ReplayJournal::Entry entry;
    entry.kind = ReplayJournal::Kind::MOVE;
    entry.destination = destination_->as_list();
    move_journal_id = co_await engine_->journal_async(std::move(entry), to_move_, cancellable_);
  }
  std::optional<ImapDB::Folder::IdList> hidden(std::in_place, to_move_.begin(), to_move_.end());
  auto marked =
      co_await engine_->get_local_folder()->mark_removed_async(std::move(hidden), true, cancellable_);
  if (marked && !marked->empty()) marked_for_move = to_id_list(*marked);
  // Nothing was hidden, so no move is left to settle: the entry goes, and the id returns to 0,
  // meaning none.
  if (!marked_for_move && move_journal_id != 0) {
    if (auto journal = engine_->get_replay_journal()) journal->remove(move_journal_id);
    move_journal_id = 0;
  }
  if (marked_for_move) {
    engine_->replay_notify_email_removed(to_folder_ids(*marked_for_move));
    engine_->replay_notify_email_count_changed(std::max(count - int(marked_for_move->size()), 0),
                                               FolderCountChangeReason::REMOVED);
  }
  co_return Status::COMPLETED;
}

std::string MoveEmailPrepare::describe_state() const {
  return Halcyra::format("%d email IDs", marked_for_move ? int(marked_for_move->size()) : 0);
}

}  // namespace Mirel::ImapEngine
