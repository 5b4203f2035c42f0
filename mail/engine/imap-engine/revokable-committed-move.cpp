/*
 * Undoes a finished move set by set, or lets it stand. The revoke reaches the account through a
 * weak reference, works on a detached destination folder and reports success once every set is
 * back. Revoke and commit both end with set_invalid, whatever the outcome.
 */
#include "mail/engine/imap-engine/revokable-committed-move.h"

#include <giomm/error.h>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

RevokableCommittedMove::RevokableCommittedMove(std::shared_ptr<GenericAccount> account,
                                               std::shared_ptr<FolderPath> source,
                                               std::shared_ptr<FolderPath> destination,
                                               std::vector<std::shared_ptr<Imap::UID>> destination_uids)
    : Revokable(0),
      account_(account),
      source_(std::move(source)),
      destination_(std::move(destination)),
      destination_uids_(std::move(destination_uids)) {}

Halcyra::Task<void> RevokableCommittedMove::internal_revoke_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps this object alive across the suspensions below.
  auto self = shared_from_this();
  std::shared_ptr<Imap::Folder> detached;
  std::exception_ptr failure;
  try {
    auto account = account_.lock();
    if (!account) raise_engine_error(EngineError::NOT_OPEN, "Account not available");
    detached = co_await account->fetch_detached_folder_async(destination_, cancellable);
    co_await detached->open_async(cancellable);
    for (auto& msg_set : Imap::MessageSet::uid_sparse(destination_uids_)) {
      // Copy comes before removal: a failed copy throws past the removal, so the mail stays in the
      // destination.
      co_await detached->copy_email_async(msg_set, source_);
      std::vector<std::shared_ptr<Imap::MessageSet>> sets{msg_set};
      co_await detached->remove_email_async(std::move(sets));
      // With three sets and a cancel during the first, that set is back in the source and the
      // others stay in the destination.
      if (cancellable && cancellable->is_cancelled())
        throw Gio::Error(Gio::Error::CANCELLED, "Revoke cancelled");
    }
    notify_revoked();
  } catch (...) {
    // A catch handler cannot co_await, so the error waits here until the folder is closed.
    failure = std::current_exception();
  }
  if (detached) {
    try {
      co_await detached->close_async(cancellable);
    } catch (const Glib::Error&) {
    }
  }
  set_invalid();
  if (failure) std::rethrow_exception(failure);
}

Halcyra::Task<void> RevokableCommittedMove::internal_commit_async(Glib::RefPtr<Gio::Cancellable>) {
  notify_committed(nullptr);
  set_invalid();
  co_return;
}

}  // namespace Mirel::ImapEngine
