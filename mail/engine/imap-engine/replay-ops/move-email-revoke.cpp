/*
 * Clears the removal marks of emails hidden for a move and announces the ids the store hands back
 * as inserted. It all happens in the local half, on a list that shrinks while the operation waits,
 * as ids reported gone from the server are taken out of it.
 */
#include "mail/engine/imap-engine/replay-ops/move-email-revoke.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

MoveEmailRevoke::MoveEmailRevoke(std::shared_ptr<MinimalFolder> engine, IdList to_revoke,
                                 Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("MoveEmailRevoke", only_local(), OnError::RETRY),
      engine_(std::move(engine)),
      to_revoke_(std::move(to_revoke)),
      cancellable_(std::move(cancellable)) {}

void MoveEmailRevoke::notify_remote_removed_ids(const IdList& ids) { remove_ids(to_revoke_, ids); }

Halcyra::Task<ReplayOperation::Status> MoveEmailRevoke::replay_local_async() {
  if (to_revoke_.empty()) co_return Status::COMPLETED;
  // The store's call takes an optional list of its own type. Copying the ids into it leaves
  // to_revoke_ whole for describe_state.
  std::optional<ImapDB::Folder::IdList> shown(std::in_place, to_revoke_.begin(), to_revoke_.end());
  auto revoked =
      co_await engine_->get_local_folder()->mark_removed_async(std::move(shown), false, cancellable_);
  // With no id handed back, neither signal is sent, so listeners see no insertion without emails.
  if (revoked && !revoked->empty()) {
    engine_->replay_notify_email_inserted(to_folder_ids(to_id_list(*revoked)));
    // The server never lost them: its count is the folder's again (adding them to it would count
    // them twice, and an unknown count of -1 is no base at all).
    engine_->replay_notify_email_count_changed(std::max(engine_->get_remote_counts(nullptr, nullptr), 0),
                                               FolderCountChangeReason::INSERTED);
  }
  co_return Status::COMPLETED;
}

std::string MoveEmailRevoke::describe_state() const {
  return Halcyra::format("%d email IDs", int(to_revoke_.size()));
}

}  // namespace Mirel::ImapEngine
