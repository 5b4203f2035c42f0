/*
 * Deletes emails in two halves that share removed_ids_. The local half journals the removal, marks
 * the emails and announces them; the remote half expunges what is still in the list, and the
 * back-out shows that same list again. Ids reported gone from the server in between are dropped
 * from it.
 */
#include "mail/engine/imap-engine/replay-ops/remove-email.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

RemoveEmail::RemoveEmail(std::shared_ptr<MinimalFolder> engine, IdList to_remove,
                         Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("RemoveEmail", OnError::RETRY),
      engine_(std::move(engine)),
      to_remove_(std::move(to_remove)),
      cancellable_(std::move(cancellable)) {}

void RemoveEmail::notify_remote_removed_ids(const IdList& ids) {
  if (removed_ids_) remove_ids(*removed_ids_, ids);
}

// Reports the marked emails rather than the requested ones, and adds nothing before the local half
// has run.
void RemoveEmail::get_ids_to_be_remote_removed(IdList& ids) {
  if (removed_ids_) ids.insert(ids.end(), removed_ids_->begin(), removed_ids_->end());
}

Halcyra::Task<ReplayOperation::Status> RemoveEmail::replay_local_async() {
  if (to_remove_.empty()) co_return Status::COMPLETED;
  // Kept in a member because the back-out needs the count from before the removal. With 10 on the
  // server and 3 marked, 7 is announced and 10 is handed to the back-out.
  count_before_ = engine_->get_remote_counts(nullptr, nullptr);
  if (count_before_ < 0) count_before_ = int(to_remove_.size());
  ReplayJournal::Entry entry;
  entry.kind = ReplayJournal::Kind::REMOVE;
  // Journaled before the marks are set, so no email is hidden without an entry recording why.
  set_journal_id(co_await engine_->journal_async(std::move(entry), to_remove_, cancellable_));
  std::optional<ImapDB::Folder::IdList> hidden(std::in_place, to_remove_.begin(), to_remove_.end());
  auto marked =
      co_await engine_->get_local_folder()->mark_removed_async(std::move(hidden), true, cancellable_);
  if (marked) removed_ids_ = to_id_list(*marked);
  if (!removed_ids_ || removed_ids_->empty()) co_return Status::COMPLETED;
  engine_->replay_notify_email_removed(to_folder_ids(*removed_ids_));
  engine_->replay_notify_email_count_changed(std::max(count_before_ - int(removed_ids_->size()), 0),
                                             FolderCountChangeReason::REMOVED);
  co_return Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> RemoveEmail::replay_remote_async() {
  // Checked again because notify_remote_removed_ids may have emptied the list since the local
  // half.
  if (!removed_ids_ || removed_ids_->empty()) co_return Status::COMPLETED;
  co_await expunge_on_server_async(engine_, *removed_ids_, cancellable_);
  co_return Status::COMPLETED;
}

Halcyra::Task<void> RemoveEmail::backout_local_async() {
  // An unset list, when no marks were recorded, becomes an empty one.
  auto removed = removed_ids_.value_or(IdList{});
  co_await show_removed_again_async(engine_, std::move(removed), count_before_, cancellable_);
}

std::string RemoveEmail::describe_state() const {
  return Halcyra::format("to_remove.size=%d removed_ids.size=%d", int(to_remove_.size()),
                         removed_ids_ ? int(removed_ids_->size()) : 0);
}

}  // namespace Mirel::ImapEngine
