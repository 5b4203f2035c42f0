#include "mail/engine/imap-engine/replay-ops/copy-email.h"

#include "common/printf.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

CopyEmail::CopyEmail(std::shared_ptr<MinimalFolder> engine, IdList to_copy,
                     std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("CopyEmail", OnError::RETRY),
      engine_(std::move(engine)),
      to_copy_(std::move(to_copy)),
      destination_(std::move(destination)),
      cancellable_(std::move(cancellable)) {}

void CopyEmail::notify_remote_removed_ids(const IdList& ids) { remove_ids(to_copy_, ids); }

Halcyra::Task<ReplayOperation::Status> CopyEmail::replay_local_async() {
  co_return to_copy_.empty() ? Status::COMPLETED : Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> CopyEmail::replay_remote_async() {
  if (to_copy_.empty()) co_return Status::COMPLETED;
  auto local = engine_->get_local_folder();
  auto uids = co_await uids_of(local, to_copy_, cancellable_);
  if (uids.empty()) co_return Status::COMPLETED;
  auto remote = engine_->require_remote_folder();
  // One set after another, so a failure leaves the earlier copies done and known.
  for (auto& msg_set : Imap::MessageSet::uid_sparse(uids)) {
    auto map = co_await remote->copy_email_async(msg_set, destination_, cancellable_);
    if (map)
      for (auto& [source, dest] : *map) destination_uids.push_back(dest);
  }
  co_return Status::COMPLETED;
}

std::string CopyEmail::describe_state() const {
  return Halcyra::format("%d email IDs to %s", int(to_copy_.size()), destination_->to_string().c_str());
}

}  // namespace Mirel::ImapEngine
