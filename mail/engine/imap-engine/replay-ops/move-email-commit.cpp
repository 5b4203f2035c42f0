/*
 * Moves a folder's messages to another folder on the server, with no local half of its own. The
 * UIDs are cut into sets, and each set is moved, or copied and expunged, then noted in the journal
 * and taken off pending_sets_, so a further run goes on with the first unfinished set. moved_uids_
 * gathers what has left the source and tells the back-out which messages must stay hidden.
 */
#include "mail/engine/imap-engine/replay-ops/move-email-commit.h"

#include <giomm/error.h>

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

MoveEmailCommit::MoveEmailCommit(std::shared_ptr<MinimalFolder> engine, IdList to_move,
                                 std::shared_ptr<FolderPath> destination,
                                 Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("MoveEmailCommit", only_remote(), OnError::RETRY),
      engine_(std::move(engine)),
      to_move_(std::move(to_move)),
      destination_(std::move(destination)),
      cancellable_(std::move(cancellable)) {}

// Shortens what the sets are built from and what a back-out shows again; sets already built stay
// as they are.
void MoveEmailCommit::notify_remote_removed_ids(const IdList& ids) { remove_ids(to_move_, ids); }

void MoveEmailCommit::get_ids_to_be_remote_removed(IdList& ids) {
  ids.insert(ids.end(), to_move_.begin(), to_move_.end());
}

Halcyra::Task<ReplayOperation::Status> MoveEmailCommit::replay_remote_async() {
  if (to_move_.empty()) co_return Status::COMPLETED;
  // Built only once: a later run finds the list present and does not repeat the sets already
  // finished.
  if (!pending_sets_) {
    auto local = engine_->get_local_folder();
    auto uids = co_await uids_of(local, to_move_, cancellable_);
    pending_sets_.emplace();
    // One set at a time: what was copied and removed is known per set.
    for (size_t start = 0; start < uids.size(); start += Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET) {
      // Were the maximum 50, 120 UIDs would give chunks starting at 0, 50 and 100, the last one
      // holding 20. No chunk exceeds what one set may hold, which is why the first set below
      // stands for the whole chunk.
      std::vector<std::shared_ptr<Imap::UID>> chunk(
          uids.begin() + start,
          uids.begin() + std::min(uids.size(), start + Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET));
      auto sets = Imap::MessageSet::uid_sparse(chunk);
      if (!sets.empty()) pending_sets_->push_back({sets.front(), std::move(chunk)});
    }
  }
  while (!pending_sets_->empty()) {
    // Cancelling takes effect between sets, since the server calls below are not given the
    // cancellable; sets already finished stay recorded as moved.
    if (cancellable_ && cancellable_->is_cancelled())
      throw Gio::Error(Gio::Error::CANCELLED,
                       Halcyra::format("Move email to %s cancelled", destination_->to_string().c_str()));
    auto& pending = pending_sets_->front();
    auto remote = engine_->require_remote_folder();
    std::vector<int64_t> values;
    for (auto& uid : pending.uids) values.push_back(uid->get_value());
    std::optional<Imap::Folder::UIDMap> map;
    if (remote->supports_move()) {
      map = co_await remote->move_email_async(pending.msg_set, destination_);
    } else {
      // Copied, then expunged: the journal learns of the copy before the expunge, so a crash in between
      // ends with the expunge at the next start rather than with the messages in both folders.
      map = co_await remote->copy_email_async(pending.msg_set, destination_);
      journal_progress(values, true);
      std::vector<std::shared_ptr<Imap::MessageSet>> sets{pending.msg_set};
      co_await remote->remove_email_async(std::move(sets));
    }
    // The set is finished on either path, so its UIDs leave the journal entry altogether.
    journal_progress(values, false);
    // Without a mapping from the server the set still counts as moved, so destination_uids may
    // hold fewer entries than moved_uids_.
    if (map)
      for (auto& [source, dest] : *map) destination_uids.push_back(dest);
    moved_uids_.insert(moved_uids_.end(), values.begin(), values.end());
    // Comes last because `pending` refers to the element erased here.
    pending_sets_->erase(pending_sets_->begin());
  }
  co_return Status::COMPLETED;
}

// Does nothing without a journal entry. For an entry with UIDs 4, 5 and 6 and a set of 4 and 5, a
// call with `copied` true leaves 6 in uids and puts 4 and 5 in copied; the call with false then
// clears them from there. Dropping from both lists first keeps a repeated call from listing a UID
// twice.
void MoveEmailCommit::journal_progress(const std::vector<int64_t>& uids, bool copied) {
  if (get_journal_id() == 0) return;
  auto journal = engine_->get_replay_journal();
  const auto* found = journal ? journal->find(get_journal_id()) : nullptr;
  if (!found) return;
  auto entry = *found;
  auto drop = [&](std::vector<int64_t>& from) {
    std::erase_if(from, [&](int64_t uid) { return std::find(uids.begin(), uids.end(), uid) != uids.end(); });
  };
  drop(entry.uids);
  drop(entry.copied);
  if (copied) entry.copied.insert(entry.copied.end(), uids.begin(), uids.end());
  journal->update(entry);
}

Halcyra::Task<void> MoveEmailCommit::backout_local_async() {
  // What already left the source on the server stays hidden until the server reports it gone.
  IdList not_moved;
  for (auto& id : to_move_) {
    auto& uid = id->get_uid();
    // An identifier without a UID cannot be matched to a finished set and counts as not moved.
    // With 4, 5 and 6 to move and 4 and 5 done, only 6 is shown again.
    if (!uid || std::find(moved_uids_.begin(), moved_uids_.end(), uid->get_value()) == moved_uids_.end())
      not_moved.push_back(id);
  }
  if (not_moved.empty()) co_return;
  std::optional<ImapDB::Folder::IdList> shown(std::in_place, not_moved.begin(), not_moved.end());
  // Called without the operation's cancellable, so cancelling the move does not also stop its
  // messages from being shown again.
  co_await engine_->get_local_folder()->mark_removed_async(std::move(shown), false);
  engine_->replay_notify_email_inserted(to_folder_ids(not_moved));
  // The server still holds them and has reported what did leave: its count is the folder's again.
  engine_->replay_notify_email_count_changed(std::max(engine_->get_remote_counts(nullptr, nullptr), 0),
                                             FolderCountChangeReason::INSERTED);
}

std::string MoveEmailCommit::describe_state() const {
  return Halcyra::format("%d email IDs to %s", int(to_move_.size()), destination_->to_string().c_str());
}

}  // namespace Mirel::ImapEngine
