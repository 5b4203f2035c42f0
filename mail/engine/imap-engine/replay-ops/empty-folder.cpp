/*
 * Hides everything in the folder locally, then has the server expunge just the recorded list. The
 * local half fills removed_ids_, and the remote half, the removal notices and the back-out all
 * work from it, so the local half has to run first. Identifiers the server reports gone leave the
 * list, which shortens both the expunge and what a back-out brings back.
 */
#include "mail/engine/imap-engine/replay-ops/empty-folder.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

EmptyFolder::EmptyFolder(std::shared_ptr<MinimalFolder> engine, Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("EmptyFolder", OnError::RETRY),
      engine_(std::move(engine)),
      cancellable_(std::move(cancellable)) {}

void EmptyFolder::notify_remote_removed_ids(const IdList& ids) {
  // Gone from the server already: nothing to expunge, and nothing to show again on a back-out.
  if (removed_ids_) remove_ids(*removed_ids_, ids);
}

void EmptyFolder::get_ids_to_be_remote_removed(IdList& ids) {
  if (removed_ids_) ids.insert(ids.end(), removed_ids_->begin(), removed_ids_->end());
}

Halcyra::Task<ReplayOperation::Status> EmptyFolder::replay_local_async() {
  // Read before anything is hidden, since a back-out announces this number again; a negative count
  // is taken as 0.
  prior_count_ = std::max(engine_->get_remote_counts(nullptr, nullptr), 0);
  auto marked = co_await engine_->get_local_folder()->mark_removed_async(std::nullopt, true, cancellable_);
  removed_ids_ = marked ? to_id_list(*marked) : IdList{};
  // Recorded before it is shown: an Empty the server never heard of is carried out after a kill or a
  // quit, on exactly the messages hidden here.
  if (!removed_ids_->empty()) {
    ReplayJournal::Entry entry;
    entry.kind = ReplayJournal::Kind::REMOVE;
    set_journal_id(co_await engine_->journal_async(std::move(entry), *removed_ids_, cancellable_));
    engine_->replay_notify_email_removed(to_folder_ids(*removed_ids_));
  }
  // With a count of 10 and 12 messages hidden this stops at 0 rather than -2; with none hidden the
  // count is unchanged and not announced.
  int new_count = std::max(prior_count_ - int(removed_ids_->size()), 0);
  if (new_count != prior_count_)
    engine_->replay_notify_email_count_changed(new_count, FolderCountChangeReason::REMOVED);
  co_return Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> EmptyFolder::replay_remote_async() {
  // Removal notices may have emptied the list since the local half, and then no request goes out.
  if (!removed_ids_ || removed_ids_->empty()) co_return Status::COMPLETED;
  co_await expunge_on_server_async(engine_, *removed_ids_, cancellable_);
  co_return Status::COMPLETED;
}

Halcyra::Task<void> EmptyFolder::backout_local_async() {
  auto removed = removed_ids_.value_or(IdList{});
  co_await show_removed_again_async(engine_, std::move(removed), prior_count_, cancellable_);
}

std::string EmptyFolder::describe_state() const {
  return Halcyra::format("removed_ids.size=%d", removed_ids_ ? int(removed_ids_->size()) : 0);
}

}  // namespace Mirel::ImapEngine
